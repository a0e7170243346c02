/*
 * Produces the tree site map: an HTML page with an applet tag, and the data file which that tag
 * names. Generate hands the template, the data-file naming rule, the data-file builder and the tag
 * writer to the shared applet-page code of the base class. Publishing and uploading start from the
 * Data folder's data file, built first when it does not exist, and send it under a name that fits
 * the page's new name. The suffix "_tree.dat" ties these paths together, so DataFileOf,
 * WriteAppletBlock and BuildUploadMap must agree on it.
 */
#include "generators/TreeGenerator.h"

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "generators/AppletTree1DataFile.h"
#include "generators/Escape.h"
#include "generators/SiteMapRows.h"
#include "generators/TextOutput.h"
#include "platform/PleaseWaitBox.h"
#include "platform/StringTable.h"

namespace pernoly {

namespace {

constexpr uint32_t kGeneratingTreeDataFile = 61456;

// The remote folder (up to and including the last "/") and file name of an upload target.
void SplitRemotePath(const std::string& remotePath, std::string& folder, std::string& name) {
    // For example, "/www/map.htm" splits into "/www/" and "map.htm"; a bare "map.htm" gets the
    // folder "/", so joining folder and name needs no extra separator.
    size_t slash = remotePath.rfind('/');
    folder = slash == std::string::npos ? std::string("/") : remotePath.substr(0, slash + 1);
    name = slash == std::string::npos ? remotePath : remotePath.substr(slash + 1);
}

}  // namespace

CTreeGenerator::CTreeGenerator(CQDB* db) : CAppletFiles(db) {
    // Java looks for a nested class in a file of its own under the exact name with the "$", so a
    // missing or renamed entry shows up only when the applet runs.
    m_supportFiles = {"Beans.class",
                      "InvalidTreeNodeException.class",
                      "TreeApplet.class",
                      "TreeApplet$TreeEventHandler.class",
                      "TreeData.class",
                      "TreeDataManager.class",
                      "TreeNode.class",
                      "TreeView.class",
                      "TreeView$1.class",
                      "TreeView$2.class",
                      "TreeView$ScrollbarListener.class",
                      "closefolder.gif",
                      "openfolder.gif",
                      "page.gif"};
}

void CTreeGenerator::GetDefaultFileName(std::string& path) {
    // No separator is added, so m_dataFolder must already end with one. With the folder "/d/" and
    // the site "Shop" the page is "/d/Shop_TreeApplet.htm" and its data file
    // "/d/Shop_TreeApplet_tree.dat".
    path = m_dataFolder + m_siteName + "_TreeApplet.htm";
}

std::string CTreeGenerator::DataFileOf(const std::string& page) {
    return StripExtension(page) + "_tree.dat";
}

void CTreeGenerator::Generate(std::string& result, const std::string& outputPath, bool interactive) {
    GenerateAppletPage(result, outputPath, interactive,
                       {"java_sitemap_template.htm", &DataFileOf, [this](const std::string& data) { BuildTreeDataFile(data); },
                        [this](CTextOutput& out, const std::string& baseName) { WriteAppletBlock(out, baseName); }});
}

void CTreeGenerator::WriteAppletBlock(CTextOutput& out, const std::string& baseName) {
    CQDBParameterStore store(*m_pDB);
    m_colors.LoadFromDatabase(store);
    // A null text becomes an empty attribute value, since a std::string must not be built from a
    // null pointer.
    auto text = [](const char* value) { return EscapeHtml(value ? value : ""); };
    const CTreeAppletColors& c = m_colors;
    // The pieces as the applet pages have always had them; the values that come from the site
    // name and the settings are quoted and escaped so that no name can break the tag.
    out.WriteLine();
    out.WriteLine("<APPLET CODE=\"TreeApplet.class\" WIDTH=" + std::to_string(c.GetHSize()) +
                  " HEIGHT=" + std::to_string(c.GetVSize()) + ">");
    out.WriteLine("<PARAM NAME=\"datafile\" VALUE=\"" + EscapeHtml(baseName + "_tree.dat") + "\">");
    out.WriteLine("<param name=openfolder value=\"" + text(c.GetOpenIm()) + "\">");
    out.WriteLine("<param name=closefolder value=\"" + text(c.GetClosedIm()) + "\">");
    out.WriteLine("<param name=page value=\"" + text(c.GetNodeIm()) + "\">");
    // The colour texts go in without quotes or escaping, so they must hold no blank and no ">".
    out.WriteLine("<PARAM NAME=\"BACKGROUND\" VALUE=" + c.GetBckgText() + ">");
    out.WriteLine("<PARAM NAME=\"FOREGROUND\" VALUE=" + c.GetForeBckgText() + ">");
    out.WriteLine(c.GetDisplay() ? "<PARAM NAME=DISPLAY_BUTTON VALUE=\"Yes\">" : "<PARAM NAME=DISPLAY_BUTTON VALUE=\"No\">");
    out.WriteLine(c.GetClick() ? "<PARAM NAME=CLICK VALUE=\"double\">" : "<PARAM NAME=CLICK VALUE=\"single\">");
    out.WriteLine("<PARAM NAME=\"TARGET\" VALUE=\"" + text(c.GetTargetFrame()) + "\">");
    out.WriteLine();
    WriteAppletEnd(out);
}

int CTreeGenerator::BuildTreeDataFile(const std::string& path, CFileException* error) {
    // The rows are read before the file is touched, so a failed query keeps the last good file.
    auto set = m_pDB->GetAppletTree();
    std::vector<CSiteMapRow> rows = ReadSiteMapRows(*set);
    if (QueryFailed(*set, "the site-map rows")) return 0;
    set.reset();
    CAppletTree1DataFile file;
    // A local exception object keeps the reason for DataFileNotCreated even when the caller passed
    // no error pointer.
    CFileException createError;
    if (!file.Create(path, &createError, FolderForWriting(path))) {
        if (error) *error = createError;
        DataFileNotCreated(path, createError);
        return 0;
    }
    file.CommitLater();  // with its script form
    CProgressScope progress(*this, StringOf(kGeneratingTreeDataFile));
    progress->StepIt();
    for (const CSiteMapRow& row : rows) {
        file.AddNode(static_cast<uint32_t>(row.depth), row.url, row.title);
        progress->StepIt();
    }
    bool ok = FinishDataFile(file);
    if (!ok && error) *error = file.Error();
    // Runs only after FinishDataFile succeeded, so a file with a failed write is not committed
    // here.
    if (ok) ok = CommitWithScriptForm(file.File(), path);
    progress.Close();
    return ok ? 1 : 0;
}

bool CTreeGenerator::EnsureDefaultDataFile(std::string& path) {
    std::string defaultPage;
    GetDefaultFileName(defaultPage);
    path = DataFileOf(defaultPage);
    // Only existence is tested: a data file already there is used as it is, not refreshed from the
    // site-map table. path is set before the build, so the caller has it on failure too.
    return FileExists(path) || BuildTreeDataFile(path) == 1;
}

bool CTreeGenerator::StagePublish(const std::string&, const std::string& name,
                                  std::vector<CPublishedFile>& files) {
    std::string data;
    EnsureDefaultDataFile(data);
    return StageAppletPage(name, data, DataFileOf(name), files);
}

bool CTreeGenerator::BuildUploadMap(std::string& tempFile, const std::string& remotePath, UploadMap& map,
                                    bool includeSupportFiles, bool regenerate) {
    bool ok = CAppletFiles::BuildUploadMap(tempFile, remotePath, map, includeSupportFiles, regenerate);
    std::string data;
    if (!EnsureDefaultDataFile(data)) ok = false;
    std::string remoteFolder, remoteName;
    SplitRemotePath(remotePath, remoteFolder, remoteName);
    // The map leads from local path to remote path, and the base call above must come first
    // because it fills it. For "/www/map.htm" the data file's entry becomes "/www/map_tree.dat".
    auto entry = map.find(data);
    if (entry != map.end()) entry->second = remoteFolder + StripExtension(remoteName) + "_tree.dat";
    return ok;
}

}  // namespace pernoly
