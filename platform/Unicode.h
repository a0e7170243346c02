// Unicode helpers on ICU for the texts a visitor reads or searches: case folding, alphabetical
// order and the index letter of a phrase. Texts are UTF-8; bytes that are not valid UTF-8 pass
// through unchanged.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pernoly {

// Full case folding of every code point (ICU's default folding, where one code point may fold
// to several: ß and ẞ to "ss"), so that two texts that differ only in case, in any script, fold
// to the same bytes. Key phrases are one phrase when their folded texts are equal.
std::string FoldCase(std::string_view text);
// True when text starts with prefix once both are folded.
bool StartsWithFolded(std::string_view text, std::string_view prefix);

// The index letter of a text: 'A' to 'Z' for a first character that is a Latin letter, the
// letter with its marks taken off (é -> E, ü -> U, fullwidth Ａ -> A) or the letter it is
// written for (ß -> S, æ -> A, ø -> O, ł -> L); 0 for anything else (digits, punctuation,
// other scripts, an empty text).
char IndexLetterOf(std::string_view text);

// The sort key of a text in the root collation (base letters first, accents second, case last):
// two keys compared as bytes order their texts alphabetically. Invalid UTF-8 sorts as U+FFFD.
std::string CollationKey(std::string_view text);

// The order of two texts in the same collation (negative, 0, positive), without making keys: for
// a few comparisons of each text.
int CollationCompare(std::string_view a, std::string_view b);

// The positions of texts in alphabetical order; texts the collation holds equal keep their
// order.
template <class Range, class TextOf>
std::vector<uint32_t> CollationOrder(const Range& items, TextOf textOf);

// The same full case folding for the page viewers: a script element whose function
// "foldCase(text)" is built from runs of code points. The checked-in copy in the viewer's template
// is this text; tools/make_case_fold_table prints it.
std::string CaseFoldScript();

template <class Range, class TextOf>
std::vector<uint32_t> CollationOrder(const Range& items, TextOf textOf) {
    std::vector<std::string> keys;
    for (const auto& item : items) keys.push_back(CollationKey(textOf(item)));
    std::vector<uint32_t> order(keys.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    return order;
}

}  // namespace pernoly
