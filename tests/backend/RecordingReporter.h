// A checker stand-in that writes every report as one line of text.
#pragma once

#include <string>
#include <vector>

#include "backend/RefReporter.h"

namespace pernoly::test {

// Tests compare plain strings: a short prefix names the call, and the arguments follow. Extractor
// text is the exception, going to fed instead of reports.
class CRecordingReporter : public CRefReporter {
public:
    std::vector<std::string> reports;
    std::string fed;
    bool stopping = false;
    int stopAfterFeeds = -1;  // >= 0: IsStopping turns true after that many blocks

    // AddLink("a.html", "A", 1, 0, -1, -1) is recorded as "L a.html | A | 1 0 -1 -1".
    void AddLink(const std::string& url, const std::string& text, int kind, int flags, int width,
                 int height) override {
        Add("L " + url + " | " + text + " | " + std::to_string(kind) + " " + std::to_string(flags) + " " +
            std::to_string(width) + " " + std::to_string(height));
    }
    void AddLinkWithBase(const std::string& codebase, const std::string& url, const std::string& text, int kind,
                         int flags, int width, int height) override {
        // Plain joining, with no URL resolution: "code/" and "x.class" give "code/x.class". The
        // report reads as an ordinary "L" line, so the two calls look alike in the list.
        AddLink(codebase + url, text, kind, flags, width, height);
    }
    void SetTitle(const std::string& title) override { Add("T " + title); }
    void AddAnchor(const std::string& name) override { Add("A " + name); }
    void SetBase(const std::string& href) override { Add("B " + href); }
    // The text and the three numbers are left out of the line, so a test cannot check them here.
    void AddObjectLink(const std::string& codebase, const std::string& name, const std::string&, int, int,
                       int) override {
        Add("O " + codebase + "/" + name);
    }
    void SetLastModified(PlatformTime time) override { Add("M " + std::to_string(time)); }
    void AddAuthor(const std::string& author) override { Add("W " + author); }
    void AddMetaKeyword(const std::string& keyword) override { Add("K " + keyword); }
    void SetDescription(const std::string& description) override { Add("D " + description); }
    void AddMeta(const std::string& name, const std::string& content, const char* scheme) override {
        // A null scheme leaves the suffix out; it must not reach the std::string constructor,
        // which needs a real pointer.
        Add("Meta " + name + "=" + content + (scheme ? " ;" + std::string(scheme) : ""));
    }
    void AddForm(const std::string& name, int32_t signature) override {
        Add("F " + name + " " + std::to_string(signature));
    }
    void AddMetaName(const std::string& name, const std::string& content, const char*) override {
        Add("N " + name + "=" + content);
    }
    void AddHttpEquiv(const std::string& name, const std::string& content) override {
        Add("E " + name + "=" + content);
    }
    void FeedExtract(const char* bytes, int count) override {
        // Appends by count, so a block needs no terminator and may hold NUL bytes.
        fed.append(bytes, static_cast<size_t>(count));
        // Starting from 2, the first block leaves 1 and the second reaches 0 and turns stopping
        // on. The block that triggers the stop is already in fed. The default of -1 never counts
        // down.
        if (stopAfterFeeds > 0 && --stopAfterFeeds == 0) stopping = true;
    }
    bool IsStopping() override { return stopping; }

private:
    void Add(std::string line) { reports.push_back(std::move(line)); }
};

}  // namespace pernoly::test
