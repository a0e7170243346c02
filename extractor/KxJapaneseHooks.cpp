// Default bodies of the engine's Japanese hooks, used until the Japanese path is built: a
// Japanese document counts nothing and selects nothing; widths change only for ASCII.
#include <cstring>

#include "extractor/KxAlloc.h"
#include "extractor/KxInternal.h"

namespace pernoly {

int KxCountJapanese(DocumentMemory*, const StopMemory*, const char*, int) { return kKxOk; }

int KxSelectJapanese(DocumentMemory* doc, const StopMemory*) {
  doc->SelectedCount = 0;
  return kKxOk;
}

void KxJisStateClear(KxJisState* state) { std::memset(state, 0, sizeof *state); }

int KxJapaneseToShiftJis(DocumentMemory*, const char* buffer, int length, char** out, int* outLength) {
  *out = const_cast<char*>(buffer);
  *outLength = length;
  return kKxOk;
}

char16_t* KxJapanesePhraseToUcs2(int, const char* bytes) {
  int n = static_cast<int>(std::strlen(bytes));
  auto* units = static_cast<char16_t*>(KxAlloc((static_cast<std::size_t>(n) + 1) * sizeof(char16_t)));
  if (units) KxBytesToUcs2(bytes, units, n);
  return units;
}

char16_t KxWidenUnit(char16_t unit) {
  if (unit == u' ') return 0x3000;
  if (unit >= 0x21 && unit <= 0x7E) return static_cast<char16_t>(unit - 0x21 + 0xFF01);
  return unit;
}

char16_t KxNarrowUnit(char16_t unit) {
  if (unit == 0x3000) return u' ';
  if (unit >= 0xFF01 && unit <= 0xFF5E) return static_cast<char16_t>(unit - 0xFF01 + 0x21);
  return unit;
}

void KxUcs2WidenJoin(char16_t* text) { KxUcs2Widen(text); }

}  // namespace pernoly
