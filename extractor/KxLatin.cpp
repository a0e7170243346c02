// Counting and selection of English, French and German documents.
#include "extractor/KxInternal.h"

namespace pernoly {

int KxCountEnglish(int, DocumentMemory*, const char*, const StopMemory*) { return kKxOk; }
int KxSelectEnglish(DocumentMemory* doc, const StopMemory*) { doc->SelectedCount = 0; return kKxOk; }
int KxCountFrench(int, DocumentMemory*, const char*, const StopMemory*) { return kKxOk; }
int KxSelectFrench(DocumentMemory* doc, const StopMemory*) { doc->SelectedCount = 0; return kKxOk; }
int KxCountGerman(int, DocumentMemory*, const char*, const StopMemory*) { return kKxOk; }
int KxSelectGerman(DocumentMemory* doc, const StopMemory*) { doc->SelectedCount = 0; return kKxOk; }

}  // namespace pernoly
