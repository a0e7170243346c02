// Unicode helpers on ICU for the texts a visitor reads or searches: case folding and the index
// letter of a phrase. Texts are UTF-8; bytes that are not valid UTF-8 pass through unchanged.
#pragma once

#include <string>
#include <string_view>

namespace pernoly {

// Simple case folding of every code point (one code point to one, as ICU's default folding
// gives it), so that two texts that differ only in case fold to the same bytes.
std::string FoldCase(std::string_view text);
// True when text starts with prefix once both are folded.
bool StartsWithFolded(std::string_view text, std::string_view prefix);

// The index letter of a text: 'A' to 'Z' for a first character that is a Latin letter, the
// letter with its marks taken off (é -> E, ü -> U, fullwidth Ａ -> A) or the letter it is
// written for (ß -> S, æ -> A, ø -> O, ł -> L); 0 for anything else (digits, punctuation,
// other scripts, an empty text).
char IndexLetterOf(std::string_view text);

// The same simple case folding for the page viewers: a script element whose function
// "foldCase(text)" is built from runs of code points. The checked-in copy in the viewer's template
// is this text; tools/make_case_fold_table prints it.
std::string CaseFoldScript();

}  // namespace pernoly
