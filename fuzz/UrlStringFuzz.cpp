// Fuzz target: a URL text (and, after the first zero byte, a reference) through the URL parser
// without and with a base. A text that parses composes to a text that parses back to itself;
// a serialised URL reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backend/Archive.h"
#include "backend/UrlString.h"

namespace {
void CheckRoundTrip(const pernoly::CUrlString& url, const pernoly::CUrlString* base) {
    if (url.HasError()) return;
    const std::string composed = url.GetUrl(true, true);
    pernoly::CUrlString again(composed, base);
    if (again.HasError() || again.GetUrl(true, true) != composed) std::abort();
    (void)url.GetRoot(true);
    (void)url.HasUnsafeCharacters();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string_view first = input.substr(0, split);
    const std::string_view second = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    pernoly::CUrlString base(first);
    CheckRoundTrip(base, nullptr);
    pernoly::CUrlString reference(second, &base);
    CheckRoundTrip(reference, &base);

    pernoly::CArchive out;
    reference.Serialize(out);
    pernoly::CArchive in(out.Bytes());
    pernoly::CUrlString back;
    back.Serialize(in);
    if (back.GetUrl(true, true) != reference.GetUrl(true, true) || back.HasError() != reference.HasError()) std::abort();
    // Damaged archives never read outside the table or crash.
    pernoly::CArchive damaged{std::string(input)};
    pernoly::CUrlString junk;
    junk.Serialize(damaged);
    (void)junk.GetUrl(true, true);
    return 0;
}
