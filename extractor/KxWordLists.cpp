// The built-in word lists: the data files compiled into the engine.
#include "extractor/KxInternal.h"

namespace pernoly {

// Declared without a bound, so sizeof gives no length here. The extern is needed: a const at
// namespace scope is otherwise private to its file and would have to be initialised.
extern const char kKxList_en_stopwords[];
extern const char kKxList_en_stopphrases[];
extern const char kKxList_en_verbs[];
extern const char kKxList_fr_stopwords[];
extern const char kKxList_fr_stopphrases[];
extern const char kKxList_fr_verbs[];
extern const char kKxList_de_stopwords[];
extern const char kKxList_de_stopphrases[];
extern const char kKxList_de_verbs[];
extern const char kKxList_de_adjective_endings[];
extern const char kKxList_ja_stopphrases[];
extern const char kKxList_ja_timewords[];
extern const char kKxList_ja_counters[];

// The lists are matched to the members of KxStopLists by position, and a swapped pair still
// compiles because the arrays share one type. The static is built on the first call.
const KxStopLists& KxBuiltinLists() {
    static const KxStopLists kLists = {
        kKxList_en_stopwords,         kKxList_en_stopphrases, kKxList_en_verbs,
        kKxList_fr_stopwords,         kKxList_fr_stopphrases, kKxList_fr_verbs,
        kKxList_de_stopwords,         kKxList_de_stopphrases, kKxList_de_verbs,
        kKxList_de_adjective_endings, kKxList_ja_stopphrases, kKxList_ja_timewords,
        kKxList_ja_counters};
    return kLists;
}

}  // namespace pernoly
