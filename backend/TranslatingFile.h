// The read-only file family through which page bytes are read, and the Japanese transcoding
// filter: text in JIS (ISO-2022-JP) or EUC-JP comes out as Shift-JIS, any other text unchanged.
//
// Use: wrap an open source, read it to the end, drop the filter.
//     CMemoryFile raw(body);              // or any CFile of the caller's (an HTTP body, a local file)
//     CTranslatingFile japanese(raw);     // Shift-JIS out
//     CUtf8PageFile page(raw, charset);   // UTF-8 out (Utf8PageFile.h): what the parser wants
//     char buffer[4096];
//     while (size_t n = page.Read(buffer, sizeof buffer)) ...
// The filters neither open, close nor own the file they wrap. A source that fails may throw
// from Read; the filters let the exception pass to their caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pernoly {

// A read-only byte source. Only Read must be written by a subclass; everything else has a
// harmless default, so a source for an HTTP body needs one function.
class CFile {
public:
    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile() = default;

    virtual uint64_t GetPosition() const { return 0; }
    virtual std::string GetFileName() const { return {}; }
    virtual std::string GetFileTitle() const { return {}; }
    virtual std::string GetFilePath() const { return {}; }
    virtual void SetFilePath(const std::string&) {}
    virtual bool Open(const std::string&) { return false; }
    virtual std::unique_ptr<CFile> Duplicate() const { return nullptr; }
    virtual uint64_t Seek(int64_t, int) { return 0; }
    virtual void SetLength(uint64_t) {}
    // The length of the underlying data when known, else 0.
    virtual uint64_t GetLength() const { return 0; }
    // Up to count bytes into buffer; the number delivered, 0 only at the end.
    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual void Write(const void*, size_t) {}
    virtual void LockRange(uint64_t, uint64_t) {}
    virtual void UnlockRange(uint64_t, uint64_t) {}
    virtual void Abort() {}
    virtual void Flush() {}
    virtual void Close() {}
};

// A CFile over bytes held in memory (a response body already received, a test fixture).
class CMemoryFile : public CFile {
public:
    explicit CMemoryFile(std::string bytes, std::string path = {})
        : m_bytes(std::move(bytes)), m_path(std::move(path)) {}
    uint64_t GetPosition() const override { return m_pos; }
    std::string GetFilePath() const override { return m_path; }
    void SetFilePath(const std::string& path) override { m_path = path; }
    uint64_t GetLength() const override { return m_bytes.size(); }
    size_t Read(void* buffer, size_t count) override;

private:
    std::string m_bytes;
    std::string m_path;
    size_t m_pos = 0;
};

// A ring of 256 bytes holding decoded bytes until the caller's buffer takes them. Its users
// hold only a few bytes at a time; a push into a full ring is refused.
class CPendingQueue {
public:
    bool Push(unsigned char byte);
    void Unpush(int n);         // removes the last n bytes pushed
    int Pop();                  // the byte at the head, -1 when empty
    int PopBack();              // removes and returns the last byte pushed, -1 when empty
    int PeekBack(int i) const;  // the i-th byte from the tail (0: the last pushed), -1 past the start
    int Drain(unsigned char* buffer, int n);  // pops into buffer up to n bytes; the number moved
    bool IsEmpty() const { return m_count == 0; }
    bool IsFull() const { return m_count == kSize; }
    int GetCount() const { return m_count; }

private:
    static constexpr int kSize = 256;
    unsigned char m_bytes[kSize] = {};
    int m_tail = 0;  // where the next byte goes
    int m_head = 0;  // the next byte to pop
    int m_count = 0;
};

// Scores of a block as each Japanese code, 0 (impossible) to 4 (certain).
int ScoreJis(const unsigned char* block, int length);
int ScoreEuc(const unsigned char* block, int length);
int ScoreShiftJis(const unsigned char* block, int length);

// The system's 8-bit code page; UTF-8 here, which is not the Japanese 932.
inline constexpr unsigned kSystemAnsiCodePage = 65001;
inline constexpr unsigned kJapaneseAnsiCodePage = 932;

class CTranslatingFile : public CFile {
public:
    // Decodings; Shift-JIS and none both read the bytes unchanged.
    enum Code { kCodeUnset = 0, kCodeNone = 1, kCodeJis = 2, kCodeShiftJis = 3, kCodeEuc = 4 };
    static constexpr int kBlockSize = 2048;

    // Wraps inner, which must outlive this object. The decoding is chosen at the first Read.
    explicit CTranslatingFile(CFile& inner);
    // Wraps nothing: for the class-by-name machinery. It reads as an empty file and its
    // forwarded operations answer as a file of no name and no length would.
    CTranslatingFile();
    ~CTranslatingFile() override = default;

    // The code page whose text counts as "unchanged" in detection (932 makes Japanese win
    // fewer ties); the system's unless set before the first Read.
    void SetAnsiCodePage(unsigned codePage) { m_ansiCodePage = codePage; }
    // Skips detection: a caller that already knows the code (a declared charset) sets it
    // before the first Read.
    void SetCode(Code code);
    // The decoding in use: kCodeUnset until the first Read has chosen it.
    int GetCode() const { return m_code; }

    // 1 none, 2 JIS, 3 Shift-JIS or 4 EUC-JP for a first block of text.
    int DetectCode(const unsigned char* block, int length) const;
    static int DetectCode(const unsigned char* block, int length, unsigned ansiCodePage);

    uint64_t GetPosition() const override { return 0; }
    std::string GetFileName() const override { return m_inner ? m_inner->GetFileName() : std::string(); }
    std::string GetFileTitle() const override { return m_inner ? m_inner->GetFileTitle() : std::string(); }
    std::string GetFilePath() const override { return m_inner ? m_inner->GetFilePath() : std::string(); }
    void SetFilePath(const std::string& path) override {
        if (m_inner) m_inner->SetFilePath(path);
    }
    bool Open(const std::string&) override { return false; }
    std::unique_ptr<CFile> Duplicate() const override { return m_inner ? m_inner->Duplicate() : nullptr; }
    uint64_t Seek(int64_t, int) override { return 0; }
    void SetLength(uint64_t) override {}
    // The raw length of the inner file, not the decoded one.
    uint64_t GetLength() const override { return m_inner ? m_inner->GetLength() : 0; }
    size_t Read(void* buffer, size_t count) override;
    void Write(const void*, size_t) override {}
    void LockRange(uint64_t, uint64_t) override {}
    void UnlockRange(uint64_t, uint64_t) override {}
    void Abort() override {
        if (m_inner) m_inner->Abort();
    }
    void Flush() override {
        if (m_inner) m_inner->Flush();
    }
    void Close() override {
        if (m_inner) m_inner->Close();
    }

private:
    int ReadByte();
    size_t ReadPlain(unsigned char* out, size_t count);
    size_t ReadJis(unsigned char* out, size_t count);
    size_t ReadEuc(unsigned char* out, size_t count);
    size_t Decode(unsigned char* out, size_t count, void (CTranslatingFile::*step)(int));
    void StepJis(int c);
    void StepEuc(int c);
    int HeldBytes() const;
    size_t DrainReady(unsigned char* out, size_t room);

    int m_state = 0;  // decoder state; -1 once the inner file is exhausted
    CPendingQueue m_queue;
    unsigned char m_block[kBlockSize];
    int m_blockLength = 0;
    int m_blockPos = 0;
    int m_atEnd = 0;
    CFile* m_inner = nullptr;
    int m_code = kCodeUnset;
    int m_firstRead = 1;
    unsigned m_ansiCodePage = kSystemAnsiCodePage;
};

}  // namespace pernoly
