// Page bytes to UTF-8 as they are read: every text that leaves the reader is valid UTF-8.
//
// The code is chosen once, from the first block of 2048 bytes:
//   1. a UTF-8 byte-order mark (dropped);
//   2. the declared charset (the HTTP Content-Type parameter), else a META charset in the block;
//   3. JIS (ISO-2022-JP) when the block scores as JIS: it is 7-bit, so it would pass as UTF-8;
//   4. UTF-8 when the block is valid UTF-8 (a sequence cut by the end of the block counts as valid);
//   5. EUC-JP or Shift-JIS when the block scores as one;
//   6. Windows-1252.
// The Japanese codes go through CTranslatingFile (to Shift-JIS), then from code page 932 to
// UTF-8. A byte that is not valid in the chosen code later in the page does not stop the
// reading: in UTF-8 text it is taken as Windows-1252, in other codes it becomes U+FFFD. A NUL
// becomes U+FFFD in every code.
//
// Use:
//     CUtf8PageFile page(body, CharsetOfContentType(contentTypeHeader));
//     while (size_t n = page.Read(buffer, size)) ...
//     size = page.GetRawCount();   // bytes taken from the source, as Content-Length counts them
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "backend/TranslatingFile.h"

namespace pernoly {

// The charset parameter of a Content-Type value ("text/html; charset=EUC-JP" gives "EUC-JP"),
// without quotes; empty when there is none.
std::string CharsetOfContentType(std::string_view contentType);

// The charset named by the first META element of an HTML block that names one
// (<meta charset=...> or the content of http-equiv="Content-Type"); empty when none does.
std::string FindMetaCharset(std::string_view block);

// True when the bytes are UTF-8 up to a sequence that the end of the bytes may have cut.
bool IsValidUtf8Prefix(std::string_view bytes);

class CUtf8PageFile : public CFile {
public:
    enum class Encoding { kUnset, kUtf8, kWindows1252, kJis, kShiftJis, kEucJp, kOther };

    // Wraps inner, which must outlive this object; declaredCharset may be empty.
    explicit CUtf8PageFile(CFile& inner, std::string declaredCharset = {});
    ~CUtf8PageFile() override;

    size_t Read(void* buffer, size_t count) override;
    // The raw length of the inner file, not the converted one.
    uint64_t GetLength() const override { return m_inner->GetLength(); }
    std::string GetFileName() const override { return m_inner->GetFileName(); }
    std::string GetFileTitle() const override { return m_inner->GetFileTitle(); }
    std::string GetFilePath() const override { return m_inner->GetFilePath(); }
    void Close() override { m_inner->Close(); }

    // Bytes taken from the inner file so far; after the last Read, the page's raw size.
    uint64_t GetRawCount() const;
    // The code chosen (kUnset before the first Read) and its name ("UTF-8", "SHIFT_JIS", ...).
    Encoding GetEncoding() const { return m_encoding; }
    std::string GetEncodingName() const;

private:
    class CReplaySource;
    class CIconv;

    void Start();
    void Choose(const std::string& block);
    bool UseLabel(const std::string& label, bool fromMeta);
    void Fill();
    void Convert(bool final);
    void ConvertCarry(bool final);

    CFile* m_inner;
    std::string m_declared;
    std::unique_ptr<CReplaySource> m_source;       // the first block again, then the rest
    std::unique_ptr<CTranslatingFile> m_japanese;  // for the Japanese codes
    std::unique_ptr<CIconv> m_iconv;               // code page 932 or another declared code
    std::string m_otherName;
    Encoding m_encoding = Encoding::kUnset;
    bool m_started = false;
    bool m_sourceDone = false;
    std::string m_carry;  // source bytes not yet converted (a sequence cut by a read)
    std::string m_out;    // converted bytes not yet handed out
    size_t m_outPos = 0;
};

}  // namespace pernoly
