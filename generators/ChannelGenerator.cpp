/*
 * Writes the channel file and, in a local run, the instructions page that links to it. Generate
 * and BuildUploadMap both go through WriteChannelFile, which reloads the settings record, collects
 * the new pages and writes them as items. An upload differs by putting the remote path into m_self
 * beforehand, which SelfUrl turns into a published URL instead of a file URL. WriteChannelFile
 * clears m_self again, so that a later local run does not inherit it.
 */
#include "generators/ChannelGenerator.h"

#include <syslog.h>

#include <filesystem>

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "generators/ChannelText.h"
#include "generators/Escape.h"
#include "generators/NewPages.h"
#include "generators/NoNewPagesWarning.h"
#include "generators/TextOutput.h"
#include "platform/MessageBox.h"
#include "settings/Options.h"

namespace pernoly {

namespace {
constexpr size_t kFlushBytes = 64 * 1024;
}  // namespace

CChannelGenerator::CChannelGenerator(CQDB* db) : CAppletFiles(db) { m_supportFiles.push_back("iechannel.gif"); }

void CChannelGenerator::GetDefaultFileName(std::string& path) { path = m_dataFolder + m_siteName + "_Channel.htm"; }

void CChannelGenerator::GetChannelFileName(std::string& path) { path = m_dataFolder + m_siteName + ".cdf"; }

std::string CChannelGenerator::GetStartPageUrl(std::string& title) { return pernoly::GetStartPageUrl(*m_pDB, title); }

void CChannelGenerator::WriteItem(std::string& out, const std::string& title, const std::string& url) {
    AppendChannelItem(out, title, url);
}

void CChannelGenerator::Generate(std::string& result, const std::string& outputPath, bool interactive) {
    CGenerationScope scope(*this);
    m_interactive = interactive;
    // A missing button image is reported; the pages are written all the same.
    if (!StageHelperFiles()) RecordFailure("cannot copy the support file iechannel.gif");
    std::string channelFile;
    // The channel file goes to the data folder even when the caller names a page elsewhere, which
    // is why the link is computed from both paths.
    GetChannelFileName(channelFile);
    WriteChannelFile(channelFile);

    std::string path = outputPath;
    if (path.empty()) GetDefaultFileName(path);
    result = path;
    CTextOutput out;
    if (!CreateOutput(out, path)) return;
    AddGeneratedFile(path);
    out.Write(ChannelInstructionsPage(RelativeLink(channelFile, path)));
    FinishOutput(out);
}

std::string CChannelGenerator::RelativeLink(const std::string& file, const std::string& page) {
    // Relative to the page, so the link lives on when both are published or served together.
    namespace fs = std::filesystem;
    // lexically_relative works on the path text alone, so both sides go through GetFullPath first.
    // For /d/S.cdf and the page /d/out/p.htm it gives ../S.cdf.
    const fs::path relative =
        fs::path(GetFullPath(file)).lexically_relative(fs::path(GetFullPath(page)).parent_path());
    std::string link;
    for (const fs::path& segment : relative) {
        if (!link.empty()) link += '/';
        link += EncodePathSegment(segment.string());
    }
    // Between different roots there is no relative path; the link then falls back to the bare file
    // name.
    return link.empty() ? EncodePathSegment(GetFileNamePart(file)) : link;
}

std::string CChannelGenerator::SelfUrl(const std::string& path) {
    if (m_self.empty()) {
        std::string url = path;
        MakeFileUrl(url);
        return url;
    }
    if (m_baseUrl.empty()) {
        SystemLog(LOG_WARNING, "The channel of " + m_siteName + " has no base URL; SELF is the remote path " + m_self);
        return m_self;
    }
    std::string url = m_baseUrl;
    if (url.back() != '/') url += '/';
    // Leading slashes of the remote path go, as the base already ends in one: base B and path
    // /x/S.cdf give B/x/S.cdf. A path of slashes only yields the base itself.
    const size_t start = m_self.find_first_not_of('/');
    if (start != std::string::npos) url += m_self.substr(start);
    return url;
}

bool CChannelGenerator::WriteChannelFile(const std::string& path) {
    CQDBParameterStore store(*m_pDB);
    m_option.LoadFromDatabase(store);
    const std::string self = SelfUrl(path);
    m_self.clear();  // SELF serves this write only
    std::string title = m_option.GetTitle() ? m_option.GetTitle() : "";
    if (title.empty()) GetStartPageUrl(title);

    CTextOutput out;
    if (!CreateOutput(out, path)) return false;
    AddGeneratedFile(path);
    const PlatformTime now = CurrentTime();
    CNewPageList list = SelectNewPages(*m_pDB, m_option.GetDays(), now);
    if (list.failed) RecordFailure("the query for the new pages failed");

    std::string text;
    AppendChannelHeader(text, title, self, m_option.GetIntervalHour());
    for (const CNewPage& page : list.pages) {
        WriteItem(text, page.title, page.url);
        // Items go out in blocks, so the buffer holds about 64 KiB plus one item at most, however
        // many pages there are.
        if (text.size() >= kFlushBytes) {
            out.Write(text);
            text.clear();
        }
    }
    AppendChannelEnd(text);
    out.Write(text);
    const bool written = FinishOutput(out);

    // No row at all is a site without pages: nothing to warn about.
    if (list.rowsRead > 0) {
        COptions& options = GetGlobalOptions();
        options.SetChannel(ApplyNoNewPagesWarning(options.GetChannel(), list.pages.size(), m_interactive));
    }
    // After a failed query the file is still finished with the pages in the list, but the call
    // counts as failed.
    return written && !list.failed;
}

bool CChannelGenerator::BuildUploadMap(std::string& tempFile, const std::string& remotePath, UploadMap& map,
                                       bool /*includeSupportFiles*/, bool /*regenerate*/) {
    tempFile.clear();
    m_generatedFiles.clear();
    ResetStatus();
    const size_t slash = remotePath.rfind('/');
    const std::string remoteName = slash == std::string::npos ? remotePath : remotePath.substr(slash + 1);
    m_self = remotePath;
    if (!MakeStagingFolder()) {
        // WriteChannelFile, which otherwise clears m_self, is not reached on this way out.
        m_self.clear();
        return false;
    }
    m_interactive = false;
    const bool written = WriteChannelFile(GetPublishFolder() + "/" + remoteName);
    std::string none;
    // The base call stands first so that it runs even when the write failed; the result is true
    // only if both succeeded.
    return CAppletFiles::BuildUploadMap(none, remotePath, map, false, false) && written;
}

}  // namespace pernoly
