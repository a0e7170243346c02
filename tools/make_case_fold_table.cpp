// Prints the viewers' case-folding table (resources/Templates/parts/case_fold.htm), made from the
// ICU that the search program folds with:
//   make_case_fold_table > resources/Templates/parts/case_fold.htm
#include <cstdio>

#include "platform/Unicode.h"

int main() {
    std::fputs(pernoly::CaseFoldScript().c_str(), stdout);
    return 0;
}
