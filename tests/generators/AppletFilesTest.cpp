/*
 * Drives the shared base class of the page generators through a minimal subclass and checks what
 * it leaves on disk, in the log and in message boxes. A test names a site, runs a generation, and
 * then looks at the status, the list of generated files, the upload map or the staging folder.
 * Generation stages the helper files, wraps a body in a template, and writes one page and one data
 * file under the site's Data folder. Failures are provoked with real file system obstacles, such
 * as a folder standing where a file should go. The path and escaping functions are checked at the
 * end from tables of input and expected text.
 */
#include "generators/AppletFiles.h"

#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "generators/AppletIndex1DataFile.h"
#include "generators/Escape.h"
#include "generators/TextOutput.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/support/GeneratorFixtures.h"

namespace pernoly {
namespace {

namespace fs = std::filesystem;
using test::ProgramFolder;
using test::ScriptedBoxes;

// A generator of the smallest kind: one page from a template, plus one data file.
class CTestGenerator : public CAppletFiles {
public:
    // The null argument leaves the generator without a database, which this kind does not need.
    // The names in support are the files StageHelperFiles copies from Helpers into the site's Data
    // folder.
    explicit CTestGenerator(std::vector<std::string> support = {}) : CAppletFiles(nullptr) {
        m_supportFiles = std::move(support);
    }
    // The result is emptied at the start and set only in the last line, so an early return or an
    // exception leaves it empty. That is how a caller tells a failed run from a finished one. An
    // empty outputPath means the default name in the Data folder.
    void Generate(std::string& result, const std::string& outputPath, bool) override {
        CGenerationScope scope(*this);
        result.clear();
        StageHelperFiles();
        std::string path = outputPath;
        if (path.empty()) GetDefaultFileName(path);
        ReadTemplate(ProgramFolder() + "/Templates/html_index_template.htm");
        CTextOutput out;
        if (!CreateOutput(out, path)) return;
        // Registered before the data file, so the page is entry 0 of the generated files and the
        // data file is entry 1. DeleteGeneratedFilesIgnoresMissingOnes relies on that order.
        AddGeneratedFile(path);
        OutputTemplateHead(out);
        out.WriteLine("BODY");
        // The exception leaves while the page is half written and a progress box is open, so
        // unwinding has to close the box and the generation scope has to record the failure.
        if (throwInBody) {
            CProgressScope box(*this, "Working");
            throw std::runtime_error("aborted");
        }
        OutputTemplateRest(out);
        // The data file goes to the Data folder even when the caller gave another outputPath for
        // the page.
        std::string extra = m_dataFolder + m_siteName + "_extra.dat";
        CTextOutput data;
        if (!CreateOutput(data, extra)) return;
        AddGeneratedFile(extra);
        data.Write("x");
        FinishOutput(data);
        // The page's name is handed out only after the page has been finished successfully; a
        // failed finish leaves the empty result from the start.
        if (FinishOutput(out)) result = path;
    }
    void GetDefaultFileName(std::string& path) override { path = m_dataFolder + m_siteName + "_Test.htm"; }

    using CAppletFiles::CommitWithScriptForm;
    using CAppletFiles::DeleteGeneratedFiles;
    using CAppletFiles::FinishDataFile;
    using CAppletFiles::OutputTemplateHead;
    using CAppletFiles::OutputTemplateRest;
    using CAppletFiles::ReadTemplate;
    using CAppletFiles::StageHelperFiles;
    // Set by a test to make the next Generate throw after the head and the body line have been
    // written.
    bool throwInBody = false;
};

class AppletFilesTest : public testing::Test {
protected:
    // The sink captures this, so it must not outlive the fixture. TearDown takes it out while log
    // still exists; otherwise a later log line would be pushed into a destroyed vector.
    void SetUp() override {
        SetLogSink([this](int, const std::string& text) { log.push_back(text); });
    }
    void TearDown() override { SetLogSink(nullptr); }
    // Counts lines, not occurrences: a line that holds the part twice adds one. An empty part
    // would match every line.
    size_t LogLines(const std::string& part) const {
        size_t n = 0;
        for (const auto& l : log)
            if (l.find(part) != std::string::npos) ++n;
        return n;
    }
    ProgramFolder program;
    std::vector<std::string> log;
};

// Head, a body line and the rest of a template, written twice in a row from one reading.
std::string TwoPages(CTestGenerator& gen, const std::string& templateText, bool& read) {
    // Setting the site name makes no folder, so it has to be made here before the template can be
    // written into it.
    fs::create_directories(gen.GetDataFolder());
    test::WriteFile(gen.GetDataFolder() + "t.htm", templateText);
    read = gen.ReadTemplate(gen.GetDataFolder() + "t.htm") == 1;
    CTextOutput out;
    // The second page comes from the same reading, so writing the first one must not use up or
    // change the stored template lines. No path was given to out, and Text() answers what both
    // pages wrote.
    for (int page = 0; page < 2; ++page) {
        gen.OutputTemplateHead(out);
        out.WriteLine("BODY");
        gen.OutputTemplateRest(out);
    }
    return out.Text();
}

TEST_F(AppletFilesTest, TemplatesWrapTheBody) {
    // Far longer than a usual fixed line buffer, so a reader that works in pieces would show up as
    // an extra line break inside the run of w's.
    const std::string longLine(5000, 'w');
    struct Case {
        const char* name;
        std::string templ;
        std::string page;
    };
    // The body takes the place of the opening marker. A line with a marker is dropped whole, along
    // with its other text, such as "cell" in the third case; the lines between the markers stay
    // and follow the body. Without markers the body comes after the whole template. Each line ends
    // in CR LF on output, even a last line that had no line end, as "b" in "a\nb" shows.
    const std::vector<Case> cases = {
        {"markers enclosing samples", "h1\nh2\n<Pernoly>\nsample\n</Pernoly>\nt1\n",
         "h1\r\nh2\r\nBODY\r\nsample\r\nt1\r\n"},
        {"no marker", "a\nb", "a\r\nb\r\nBODY\r\n"},
        {"marker inside a longer line", "x\n<td><Pernoly>cell</td>\n<b></Pernoly></b>\ny\n", "x\r\nBODY\r\ny\r\n"},
        {"CR LF template", "a\r\n<Pernoly>\r\n</Pernoly>\r\nb\r\n", "a\r\nBODY\r\nb\r\n"},
        {"long line kept whole", longLine + "\n<Pernoly>\n</Pernoly>\n", longLine + "\r\nBODY\r\n"},
        {"empty template", "", "BODY\r\n"},
    };
    CTestGenerator gen;
    gen.SetSiteName("site");
    for (const Case& c : cases) {
        bool read = false;
        std::string text = TwoPages(gen, c.templ, read);
        EXPECT_TRUE(read) << c.name;
        EXPECT_EQ(text, c.page + c.page) << c.name;
        // A CR kept from a CR LF template would meet the CR LF added on output and give two CRs in
        // a row.
        EXPECT_EQ(text.find("\r\r\n"), std::string::npos) << c.name;
    }
    // A missing template is not an error: the body alone.
    EXPECT_EQ(gen.ReadTemplate(gen.GetDataFolder() + "none.htm"), 0);
    // With no lines held, the head and the rest add nothing, which is why the output below is the
    // body line by itself.
    EXPECT_TRUE(gen.GetTemplateLines().empty());
    CTextOutput out;
    gen.OutputTemplateHead(out);
    out.WriteLine("BODY");
    gen.OutputTemplateRest(out);
    EXPECT_EQ(out.Text(), "BODY\r\n");
}

// TemplatesWrapTheBody shows what the markers do; here the real templates must have them in the
// right order, with a single opening one that stands after the head.
TEST_F(AppletFilesTest, ShippedTemplatesObeyTheMarkerRuleAndDeclareUtf8) {
    for (const char* name : {"html_index_template.htm", "htmlsitemap-template.htm", "java_index_template.htm",
                             "java_sitemap_template.htm", "whatsnew_template.htm"}) {
        std::string text = test::ReadFile(program.File(std::string("Templates/") + name));
        size_t open = text.find("<Pernoly>"), close = text.find("</Pernoly>");
        ASSERT_NE(open, std::string::npos) << name;
        ASSERT_NE(close, std::string::npos) << name;
        EXPECT_LT(open, close) << name;
        EXPECT_EQ(text.find("<Pernoly>", open + 1), std::string::npos) << name;
        size_t head = text.find("</head>");
        size_t charset = text.find("<meta charset=\"utf-8\">");
        // A find without a match gives npos, the largest value, so no separate check is needed. A
        // missing charset cannot be less than head, and a missing head cannot be less than open in
        // the next line.
        EXPECT_LT(charset, head) << name;
        EXPECT_LT(head, open) << name;
    }
}

// Set up and asked for its paths, a generator makes no folder: an empty one would take the site's
// name from the next new document. The first output written makes the Data folder, then the
// site's; one made meanwhile by another run is read through.
TEST_F(AppletFilesTest, TheFoldersAreMadeWhenTheFirstOutputIsWritten) {
    // The Data folder has to be gone first, or the check that setting up made none would prove
    // nothing.
    fs::remove_all(program.File("Data"));
    CTestGenerator gen;
    gen.SetSiteName("example");
    std::string path;
    gen.GetDefaultFileName(path);
    EXPECT_EQ(gen.GetDataFolder(), program.File("Data/example/"));
    EXPECT_EQ(gen.GetHelpersFolder(), program.File("Helpers/"));
    EXPECT_FALSE(fs::exists(program.File("Data")));
    std::string result;
    gen.Generate(result, "", true);
    EXPECT_EQ(gen.GetLastStatus(), EGenerateStatus::ok);
    EXPECT_EQ(result, program.File("Data/example/example_Test.htm"));
    EXPECT_TRUE(fs::is_regular_file(result));

    // This generator has its name before the folder exists. The folder then appears from
    // elsewhere, and Publish must still find the page in it, so the generator may not hold on to
    // an earlier answer that the folder was absent.
    CTestGenerator other;
    other.SetSiteName("other");
    EXPECT_FALSE(fs::exists(program.File("Data/other")));
    fs::create_directories(program.File("Data/other"));
    test::WriteFile(program.File("Data/other/page.htm"), "made by another run");
    const std::string out = program.File("published.htm");
    EXPECT_TRUE(other.Publish(program.File("Data/other/page.htm"), out)) << other.GetLastReason();
    EXPECT_EQ(test::ReadFile(out), "made by another run");

    // A Data folder that cannot be made is logged once, at the first write (the site's folder
    // below it goes with it), and the generation fails on its file.
    fs::remove_all(program.File("Data"));
    // A plain file in the folder's place stops it from being made even for root, whom permission
    // bits would not stop.
    test::WriteFile(program.File("Data"), "a file in the way");
    CTestGenerator blocked;
    blocked.SetSiteName("example");
    EXPECT_EQ(LogLines("Cannot create the output folder"), 0u);
    // A value that is not empty, so the later check proves that Generate cleared it.
    result = "x";
    blocked.Generate(result, "", true);
    // The colon after the path keeps this from matching a line about Data/example. The next check
    // counts lines for any folder, so together they prove one line, and that it names the upper
    // folder.
    EXPECT_EQ(LogLines("Cannot create the output folder " + program.File("Data") + ":"), 1u);
    EXPECT_EQ(LogLines("Cannot create the output folder"), 1u);
    EXPECT_EQ(result, "");
    EXPECT_EQ(blocked.GetLastStatus(), EGenerateStatus::failed);
    EXPECT_NE(blocked.GetLastReason().find("cannot create"), std::string::npos);
}

// The check that a run can write its outputs makes no folder at any moment, as an inotify watch
// of the Data folder sees it: a run killed in mid-check left an empty site folder that took the
// site's name from the next new document. A missing folder is checked through its Data folder,
// an existing one through itself.
TEST_F(AppletFilesTest, TheCheckOfTheOutputsFolderMakesNoFolder) {
    const std::string data = program.File("Data");
    // Made before the watch is added, so its own creation is not among the events read below.
    fs::create_directories(data + "/there");
    // Non-blocking, so that the read loop ends with an error once the queue is empty instead of
    // waiting for an event that never comes.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch reports each entry made directly in the Data folder, even one removed again before
    // the check returns. Looking at the folder afterwards would miss that.
    ASSERT_GE(inotify_add_watch(watch, data.c_str(), IN_CREATE), 0);
    EXPECT_EQ(CAppletFiles::CheckOutputFolder(data, "example"), "");
    EXPECT_EQ(CAppletFiles::CheckOutputFolder(data, "there"), "");
    // The buffer is read through inotify_event pointers, so it needs that type's alignment and not
    // just that of char.
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            // Making a file in the Data folder is allowed, since a check may try a write there.
            // The directory bit in the mask tells the two apart.
            EXPECT_FALSE(event->mask & IN_ISDIR) << "made the folder " << event->name;
            // Records vary in length: a fixed header, then len bytes that hold the name and its
            // padding. Stepping by the header alone would land inside a name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    close(watch);
    EXPECT_FALSE(fs::exists(data + "/example"));
    // Whatever the check may have put in an existing folder must be gone when it returns.
    EXPECT_TRUE(fs::is_empty(data + "/there"));
}

TEST_F(AppletFilesTest, GenerationStatusOkFailedAndInterrupted) {
    CTestGenerator gen;
    gen.SetSiteName("site");
    std::string result;
    gen.Generate(result, "", true);
    EXPECT_EQ(result, program.File("Data/site/site_Test.htm"));
    EXPECT_EQ(gen.GetLastStatus(), EGenerateStatus::ok);
    // The page and its data file.
    EXPECT_EQ(gen.GetGeneratedFiles().size(), 2u);

    // Folders are made for the site's own outputs, not for a path the caller chose, so creating
    // the page fails and Generate returns before anything else is written.
    gen.Generate(result, program.File("no/such/folder/x.htm"), true);
    EXPECT_EQ(result, "");
    EXPECT_EQ(gen.GetLastStatus(), EGenerateStatus::failed);
    EXPECT_EQ(LogLines("Generation failed for site: cannot create"), 1u);

    // A database abort unwinds the generation: the box is closed and the status is failed.
    test::RecordingProgressViews views;
    // The exception must reach the caller, and still leave the status failed. One create and one
    // destroy among the recorded views show that the box opened in Generate was closed during
    // unwinding.
    gen.throwInBody = true;
    EXPECT_THROW(gen.Generate(result, "", true), std::runtime_error);
    EXPECT_EQ(gen.GetLastStatus(), EGenerateStatus::failed);
    EXPECT_EQ(views.Count("create"), 1u);
    EXPECT_EQ(views.Count("destroy"), 1u);

    // A new generation starts ok again.
    gen.throwInBody = false;
    gen.Generate(result, "", true);
    EXPECT_EQ(gen.GetLastStatus(), EGenerateStatus::ok);
}

TEST_F(AppletFilesTest, FailedDataFileWriteFailsTheGeneration) {
    ScriptedBoxes boxes;
    CTestGenerator gen;
    gen.SetSiteName("site");
    CAppletIndex1DataFile file;
    // The Linux device /dev/full can be opened like a file but answers writes with "no space
    // left", which gives a write error without filling a disk.
    ASSERT_TRUE(file.Create("/dev/full"));
    // The addresses and titles come to about 319,000 characters, so there is plenty to write by
    // the time FinishDataFile asks for the outcome.
    for (int i = 0; i < 10000; ++i) file.AddUrl("http://example.com/page" + std::to_string(i), "title");
    EXPECT_FALSE(gen.FinishDataFile(file));
    EXPECT_EQ(gen.GetLastStatus(), EGenerateStatus::failed);
    // One failure is to be told once: a single box for the user and a single line in the log,
    // however many writes went wrong.
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(LogLines("Generation failed"), 1u);
}

TEST_F(AppletFilesTest, ScriptFormHoldsTheWholeDataFileAcrossReadPieces) {
    // The expected script is built by encoding all bytes at once, while the generator works
    // through the file in pieces. Equal text therefore means that no piece boundary shows in the
    // output.
    CTestGenerator gen;
    gen.SetSiteName("site");
    fs::create_directories(gen.GetDataFolder());
    const std::string path = gen.GetDataFolder() + "site_keys.dat";
    // Sizes about the encoder's read piece of 48 KB, and every byte value.
    for (size_t size : {0u, 1u, 49151u, 49152u, 49153u, 3u * 49152u + 2u}) {
        std::string bytes(size, '\0');
        // Since 7 is odd, i * 7 runs through all 256 byte values in each 256 steps. Alone it would
        // repeat every 256 bytes, and 49152 is 192 times 256, so all pieces would be equal and a
        // repeated or swapped one would go unnoticed. The i / 251 term shifts the pattern from
        // piece to piece.
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
        CSafeFile data;
        ASSERT_TRUE(data.Create(path) && data.Write(bytes));
        ASSERT_TRUE(gen.CommitWithScriptForm(data, path)) << size;
        std::string base64 = Base64Encode(bytes);
        // The script form holds the text in one string literal, which in JavaScript cannot run
        // over a line break, so the encoder's line ends are taken out of the expected text.
        std::erase(base64, '\n');
        EXPECT_EQ(test::ReadFile(path), bytes) << size;
        // The call carries the bare file name without its folder, then the data, and ends with a
        // line feed alone.
        EXPECT_EQ(test::ReadFile(path + ".js"), "pernolyDataFile(\"site_keys.dat\", \"" + base64 + "\");\n")
            << size;
    }
}

// A script form that cannot be written keeps the new data file out too: both previous forms stay.
TEST_F(AppletFilesTest, ADataFileTakesItsPlaceOnlyWithItsScriptForm) {
    CTestGenerator gen;
    gen.SetSiteName("site");
    fs::create_directories(gen.GetDataFolder());
    const std::string path = gen.GetDataFolder() + "site_tree.dat";
    test::WriteFile(path, "previous");
    // A folder with the script's name cannot be replaced by a file, so the commit fails at the
    // script form while the data file by itself could have been put in place.
    fs::create_directory(path + ".js");
    CSafeFile data;
    ASSERT_TRUE(data.Create(path) && data.Write("new bytes"));
    EXPECT_FALSE(gen.CommitWithScriptForm(data, path));
    EXPECT_EQ(gen.GetLastStatus(), EGenerateStatus::failed);
    EXPECT_NE(gen.GetLastReason().find(path + ".js"), std::string::npos) << gen.GetLastReason();
    // Create and Write on the same path left the old bytes alone; a commit that succeeds is what
    // replaces them.
    EXPECT_EQ(test::ReadFile(path), "previous");
    size_t names = 0;
    for (const auto& entry : fs::directory_iterator(gen.GetDataFolder()))
        names += entry.path().filename().string()[0] == '.';
    EXPECT_EQ(names, 0u) << "a new file was left beside its target";
}

TEST_F(AppletFilesTest, UploadMapPairByPair) {
    const std::vector<std::string> support = {"s1.gif", "s2.class"};
    // The helpers must exist, since a support file that cannot be staged is reported as an error.
    for (const std::string name : {"s1.gif", "s2.class"}) test::WriteFile(program.File("Helpers/" + name), name);
    struct Case {
        std::string remote;
        bool support;
        bool regenerate;
        UploadMap expected;
    };
    const std::string data = program.File("Data/site/");
    // A regenerated page is staged in the run's own folder, named here by this placeholder.
    const std::string publish = "STAGED/";
    // The map comes in by value, so the shared base maps stay as they are. Support files are taken
    // from the Data folder whether or not the page was regenerated.
    auto withSupport = [&](UploadMap map, const std::string& folder) {
        map[data + "s1.gif"] = folder + "s1.gif";
        map[data + "s2.class"] = folder + "s2.class";
        return map;
    };
    // Without regeneration only the folder of the remote path is used, and the files keep their
    // local names: "/a/b/name.htm" sends the page to "/a/b/site_Test.htm". A bare name means the
    // root, "/".
    const UploadMap plainRoot = {{data + "site_Test.htm", "/site_Test.htm"}, {data + "site_extra.dat", "/site_extra.dat"}};
    const UploadMap plainDeep = {{data + "site_Test.htm", "/a/b/site_Test.htm"},
                                 {data + "site_extra.dat", "/a/b/site_extra.dat"}};
    const UploadMap plainA = {{data + "site_Test.htm", "a/site_Test.htm"}, {data + "site_extra.dat", "a/site_extra.dat"}};
    // A regenerated page takes the last part of the remote path as its name, while the data file
    // keeps its own name and its place in the Data folder.
    const UploadMap regenRoot = {{publish + "name.htm", "/name.htm"}, {data + "site_extra.dat", "/site_extra.dat"}};
    const UploadMap regenDeep = {{publish + "name.htm", "/a/b/name.htm"}, {data + "site_extra.dat", "/a/b/site_extra.dat"}};
    // The last part counts as the page's name even without an extension: "a/b" is page "b" in
    // folder "a". A relative folder stays relative and gets no leading slash.
    const UploadMap regenA = {{publish + "b", "a/b"}, {data + "site_extra.dat", "a/site_extra.dat"}};
    const std::vector<Case> cases = {
        {"name.htm", false, false, plainRoot},
        {"name.htm", true, false, withSupport(plainRoot, "/")},
        {"name.htm", false, true, regenRoot},
        {"name.htm", true, true, withSupport(regenRoot, "/")},
        {"/a/b/name.htm", false, false, plainDeep},
        {"/a/b/name.htm", true, false, withSupport(plainDeep, "/a/b/")},
        {"/a/b/name.htm", false, true, regenDeep},
        {"/a/b/name.htm", true, true, withSupport(regenDeep, "/a/b/")},
        {"a/b", false, false, plainA},
        {"a/b", true, false, withSupport(plainA, "a/")},
        {"a/b", false, true, regenA},
        {"a/b", true, true, withSupport(regenA, "a/")},
    };
    for (const Case& c : cases) {
        // A new generator for each case, so that no staging folder or file list is carried over
        // from the case before.
        CTestGenerator gen(support);
        gen.SetSiteName("site");
        std::string result;
        gen.Generate(result, "", true);
        const std::vector<std::string> dataPages = gen.GetGeneratedFiles();
        UploadMap map;
        // Filled beforehand to prove that BuildUploadMap empties it.
        std::string temp = "stale";
        EXPECT_TRUE(gen.BuildUploadMap(temp, c.remote, map, c.support, c.regenerate)) << c.remote;
        EXPECT_EQ(temp, "");
        UploadMap expected;
        // The staging folder's name is known only after the map was built, so the placeholder is
        // replaced here: "STAGED/name.htm" becomes the folder, a slash and "name.htm". Other
        // entries are taken as they are.
        for (const auto& [local, remote] : c.expected)
            expected[local.rfind(publish, 0) == 0
                         ? gen.GetPublishFolder() + "/" + local.substr(publish.size())
                         : local] = remote;
        EXPECT_EQ(map, expected) << c.remote << " support " << c.support << " regenerate " << c.regenerate;
        // The list of the Data folder's files stays what the next generation replaces.
        EXPECT_EQ(gen.GetGeneratedFiles(), dataPages);
        EXPECT_EQ(gen.GetPublishFolder().empty(), !c.regenerate);
    }
    EXPECT_FALSE(fs::exists(program.File("Publish")));
}

// The folder an upload is staged in: made for that upload alone (0700, in the temporary folder,
// never in the program's folder), a new one for the next, and gone with all it held when the
// generator removes it or ends; a failure to make it or to stage in it fails the map.
TEST_F(AppletFilesTest, EachUploadStagesInAPrivateFolderOfItsOwn) {
    test::StagingRoot tmp;
    std::string first;
    {
        // Lives in an inner block, so its destructor has run by the time the folder is looked for
        // below.
        CTestGenerator gen;
        gen.SetSiteName("site");
        UploadMap map;
        std::string temp;
        ASSERT_TRUE(gen.BuildUploadMap(temp, "/x/page.htm", map, false, true));
        first = gen.GetPublishFolder();
        EXPECT_EQ(fs::path(first).parent_path(), fs::path(tmp.Path()));
        struct stat info {};
        ASSERT_EQ(stat(first.c_str(), &info), 0);
        // The mask leaves out the file type and keeps the permission bits: full access for the
        // owner and none for anyone else.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // Whatever was staged goes with the folder, a link without what it names.
        test::WriteFile(first + "/d.txt", "x");
        test::WriteFile(program.File("kept.htm"), "kept");
        fs::create_symlink(program.File("kept.htm"), first + "/link.htm");
        // The second upload replaces the first one's folder. Removal must take the link itself and
        // not follow it, or kept.htm in the program folder would be lost.
        ASSERT_TRUE(gen.BuildUploadMap(temp, "/x/page.htm", map, false, true));
        EXPECT_NE(gen.GetPublishFolder(), first);
        EXPECT_FALSE(fs::exists(first));
        EXPECT_EQ(test::ReadFile(program.File("kept.htm")), "kept");
        EXPECT_TRUE(gen.RemoveStaging());
        EXPECT_EQ(gen.GetPublishFolder(), "");
        // RemoveStaging left nothing behind, so one more folder is staged to give the destructor
        // something to remove.
        ASSERT_TRUE(gen.BuildUploadMap(temp, "/x/page.htm", map, false, true));
        first = gen.GetPublishFolder();
    }
    EXPECT_FALSE(fs::exists(first)) << "the generator's end left its staging folder";
    EXPECT_EQ(tmp.Leftovers(), std::vector<std::string>{});

    struct Failure {
        const char* tmpdir;
        std::string remote;
        const char* reason;
    };
    // With the extension the first name has 304 characters, over the 255 that Linux file systems
    // commonly allow, so the folder is made but the page in it is not. In the second case
    // /proc/self exists, yet no folder can be made there, even by root.
    const Failure failures[] = {
        // A page name no file system takes.
        {nullptr, "/x/" + std::string(300, 'n') + ".htm", "File name too long"},
        // No folder can be made where the temporary folder points.
        {"/proc/self", "/x/page.htm", "no staging folder could be made in /proc/self"},
    };
    for (const Failure& f : failures) {
        // TMPDIR is set before the generator exists. A null entry points it at this test's own
        // root, so leftovers of that failure would be found there.
        setenv("TMPDIR", f.tmpdir ? f.tmpdir : tmp.Path().c_str(), 1);
        CTestGenerator gen;
        gen.SetSiteName("site");
        UploadMap map;
        std::string temp;
        EXPECT_FALSE(gen.BuildUploadMap(temp, f.remote, map, false, true)) << f.reason;
        EXPECT_EQ(gen.GetLastStatus(), EGenerateStatus::failed);
        EXPECT_NE(gen.GetLastReason().find(f.reason), std::string::npos) << gen.GetLastReason();
        // Having nothing left to remove counts as success, so a caller may clean up after any
        // failure without checking first.
        EXPECT_TRUE(gen.RemoveStaging());
    }
    EXPECT_EQ(tmp.Leftovers(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(program.File("Publish")));
}

TEST_F(AppletFilesTest, StagingCopiesOnlyMissingFilesAndNamesBothPathsOnce) {
    test::WriteFile(program.File("Helpers/here.gif"), "new helper copy");
    CTestGenerator gen({"here.gif", "missing.gif", "fresh.gif"});
    test::WriteFile(program.File("Helpers/fresh.gif"), "fresh");
    gen.SetSiteName("site");
    fs::create_directories(program.File("Data/site"));
    test::WriteFile(program.File("Data/site/here.gif"), "older data copy");
    // A day older than the helper, so a rule that copies newer files would replace it. The rule is
    // that an existing file stays, whatever its age.
    fs::last_write_time(program.File("Data/site/here.gif"), fs::file_time_type::clock::now() - std::chrono::hours(24));
    ScriptedBoxes boxes;
    // One file that cannot be copied makes the whole answer false, but the loop goes on: fresh.gif
    // stands after missing.gif and still arrives.
    EXPECT_FALSE(gen.StageHelperFiles());
    ASSERT_EQ(boxes.Count(), 1u);
    const std::string& text = boxes.Texts()[0];
    EXPECT_NE(text.find("Error copying \"" + program.File("Helpers/missing.gif") + "\" to \"" +
                        program.File("Data/site/missing.gif") + "\"\n\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("This may be due to  a damaged installation. Try re-installing  Pernoly."), std::string::npos);
    EXPECT_EQ(test::ReadFile(program.File("Data/site/here.gif")), "older data copy");
    EXPECT_EQ(test::ReadFile(program.File("Data/site/fresh.gif")), "fresh");
    // Staged once, nothing more to copy.
    EXPECT_FALSE(gen.StageHelperFiles());
    // missing.gif is still absent, so the second call tries it again and shows a second box; the
    // files that are in place add none.
    EXPECT_EQ(boxes.Count(), 2u);
}

TEST_F(AppletFilesTest, CopyOneFileMessagesAndOverwrite) {
    ScriptedBoxes boxes;
    test::WriteFile(program.File("a.txt"), "a");
    test::WriteFile(program.File("b.txt"), "b");
    // Overwriting is allowed without the flag; with it, an existing target is string 182.
    EXPECT_EQ(CAppletFiles::CopyOneFile(program.File("a.txt"), program.File("b.txt"), false), 1);
    EXPECT_EQ(test::ReadFile(program.File("b.txt")), "a");
    // With the flag set an existing target is refused and a box is shown. The advice about a
    // damaged installation belongs to a source that is missing, so it must not appear here.
    EXPECT_EQ(CAppletFiles::CopyOneFile(program.File("a.txt"), program.File("b.txt"), true), 0);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Texts()[0].find("This may be due"), std::string::npos);
    EXPECT_EQ(boxes.Texts()[0].back(), '\n');
    // Without the flag a failure shows nothing.
    EXPECT_EQ(CAppletFiles::CopyOneFile(program.File("none.txt"), program.File("c.txt"), false), 0);
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_FALSE(fs::exists(program.File("c.txt")));
    // The base publish is that copy.
    CTestGenerator gen;
    EXPECT_TRUE(gen.Publish(program.File("a.txt"), program.File("published.txt")));
    // Publish answers false for a missing source and also for a missing target folder, which it
    // does not make.
    EXPECT_FALSE(gen.Publish(program.File("none.txt"), program.File("published2.txt")));
    EXPECT_FALSE(gen.Publish(program.File("a.txt"), program.File("no/folder/p.txt")));
    // Neither the failed copies nor the good ones may leave a partly written file beside their
    // target.
    for (const auto& entry : fs::directory_iterator(program.Path()))
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
}

TEST_F(AppletFilesTest, PathFunctions) {
    std::string cwd = GetCurrentFolder();
    struct Case {
        std::string got, expected;
    };
    // A dot counts as an extension only after the last slash, so "my.site/index" is left whole.
    // Directory parts have no trailing slash, except the root, and relative paths are completed
    // with the current folder. Full paths resolve ".." and "." in paths that need not exist.
    const std::vector<Case> cases = {
        {CAppletFiles::StripExtension("/x/a.b.htm"), "/x/a.b"},
        {CAppletFiles::StripExtension("/x/my.site/index"), "/x/my.site/index"},
        {CAppletFiles::StripExtension("name"), "name"},
        {CAppletFiles::GetFileNamePart("/x/my.site/index"), "index"},
        {CAppletFiles::GetFileNamePart("name.htm"), "name.htm"},
        {CAppletFiles::GetFileNamePart("/x/dir/"), ""},
        {CAppletFiles::GetDirectoryPart("/x/my.site/index"), "/x/my.site"},
        {CAppletFiles::GetDirectoryPart("rel/a.htm"), cwd + "/rel"},
        {CAppletFiles::GetDirectoryPart("/top"), "/"},
        {CAppletFiles::GetFullPath("/a/b/../c/./d"), "/a/c/d"},
        {CAppletFiles::GetFullPath("x/y"), cwd + "/x/y"},
        {CAppletFiles::GetCurrentDir(), cwd},
    };
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
    EXPECT_TRUE(CAppletFiles::MakeDirectory(program.File("one")));
    // One level at a time: the parent "two" does not exist, so the call fails instead of making
    // both.
    EXPECT_FALSE(CAppletFiles::MakeDirectory(program.File("two/levels")));
    EXPECT_TRUE(CAppletFiles::IsDirectory(program.File("one")));
    test::WriteFile(program.File("f"), "");
    EXPECT_TRUE(CAppletFiles::FileExists(program.File("f")));
    EXPECT_FALSE(CAppletFiles::IsDirectory(program.File("f")));
    // FileExists answers for any entry, folders included; IsDirectory is the one that tells them
    // apart.
    EXPECT_TRUE(CAppletFiles::FileExists(program.File("one")));
    EXPECT_FALSE(CAppletFiles::FileExists(program.File("none")));
}

// Makes a file that cannot be deleted: immutable for root, a read-only folder otherwise.
class Undeletable {
public:
    // The file is written first, because afterwards the read-only folder would refuse it. Deleting
    // a file takes write permission on its folder, so 0555 there is enough for an ordinary user.
    // Root passes over permission bits, hence the immutable flag, which not every file system
    // supports; Ok() tells whether it worked.
    explicit Undeletable(const std::string& path) : m_path(path), m_folder(fs::path(path).parent_path()) {
        test::WriteFile(path, "stays");
        if (geteuid() != 0) {
            m_ok = chmod(m_folder.c_str(), 0555) == 0;
            return;
        }
        int fd = open(path.c_str(), O_RDONLY);
        int flags = 0;
        // The present flags are read first and the immutable one is added, since setting replaces
        // the whole set. The comma expression does the adding only after the read succeeded.
        m_ok = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
               (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (fd >= 0) close(fd);
    }
    // Undoes the constructor's change by the same test of the user. Without this the folder and
    // the file could not be cleaned up afterwards.
    ~Undeletable() {
        if (geteuid() != 0) {
            chmod(m_folder.c_str(), 0755);
            return;
        }
        int fd = open(m_path.c_str(), O_RDONLY);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) close(fd);
    }
    bool Ok() const { return m_ok; }

private:
    std::string m_path;
    std::string m_folder;
    bool m_ok = false;
};

TEST_F(AppletFilesTest, RemoveStagingSaysWhenSomethingStayedAndNeverThrows) {
    CTestGenerator gen;
    gen.SetSiteName("site");
    UploadMap map;
    std::string temp;
    ASSERT_TRUE(gen.BuildUploadMap(temp, "page.htm", map, false, true));
    const std::string staged = gen.GetPublishFolder();
    // Starts as true, so the later check fails unless RemoveStaging really answered false.
    bool answer = true;
    {
        // The obstacle lies one level down, so removal has to fail inside a subfolder and not at
        // the staging folder itself.
        fs::create_directories(staged + "/sub");
        Undeletable stuck(staged + "/sub/stuck.htm");
        // Skipping returns from the test here; the destructor of stuck still runs and undoes
        // whatever was set.
        if (!stuck.Ok()) GTEST_SKIP() << "this file system cannot keep a file from being deleted";
        EXPECT_NO_THROW(answer = gen.RemoveStaging());
        EXPECT_TRUE(fs::exists(staged + "/sub/stuck.htm"));
    }
    EXPECT_FALSE(answer);
    EXPECT_EQ(LogLines("The staging folder " + staged + " could not be removed"), 1u);
    // The file can be deleted again since stuck went out of scope, so the test clears away what
    // RemoveStaging had to leave.
    fs::remove_all(staged);
}

TEST_F(AppletFilesTest, DeleteGeneratedFilesIgnoresMissingOnes) {
    CTestGenerator gen;
    gen.SetSiteName("site");
    std::string result;
    gen.Generate(result, "", true);
    ASSERT_EQ(gen.GetGeneratedFiles().size(), 2u);
    // Entry 1 is the data file, so the page is still there for GetOutputPath, and the deletion
    // that follows meets one name without a file.
    fs::remove(gen.GetGeneratedFiles()[1]);
    gen.GetOutputPath(result);
    EXPECT_EQ(result, program.File("Data/site/site_Test.htm"));
    gen.DeleteGeneratedFiles();
    EXPECT_TRUE(gen.GetGeneratedFiles().empty());
    EXPECT_FALSE(fs::exists(program.File("Data/site/site_Test.htm")));
    // The default file is made on demand.
    gen.GetOutputPath(result);
    EXPECT_TRUE(fs::exists(result));
}

TEST(EscapeTest, OneWayForEveryOutput) {
    struct Case {
        std::string got, expected;
    };
    // Escaping is not repeatable: "&lt;" becomes "&amp;lt;". Control characters are dropped, tab
    // and line ends stay, and so does a single quote. The lengths 16 and 10 are given because a
    // text with a zero byte inside would otherwise end there. The bytes EF BF BE are U+FFFE, which
    // XML does not allow. A slash becomes %2F, so a path has to be encoded one segment at a time.
    const std::vector<Case> cases = {
        {EscapeHtml("a<3 & \"q\" > 'x'"), "a&lt;3 &amp; &quot;q&quot; &gt; 'x'"},
        {EscapeHtml("&lt;script&gt;"), "&amp;lt;script&amp;gt;"},
        {EscapeHtml("caf\xC3\xA9"), "caf\xC3\xA9"},
        {EscapeHtml(std::string("Bell\x07 \x00zero\ttab\x1B", 16)), "Bell zero\ttab"},
        {EscapeXml(std::string("a\x01\tb\nc\rd\x1F&", 10) + "\xEF\xBF\xBE" + "e"), "a\tb\nc\rd&amp;e"},
        {EscapeXml("http://h/?a=1&b=2"), "http://h/?a=1&amp;b=2"},
        {EncodePathSegment("my site#1%/x \xC3\xA9.htm"), "my%20site%231%25%2Fx%20%C3%A9.htm"},
        {EscapeHtml(EncodePathSegment("a&b.htm")), "a%26b.htm"},
    };
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

}  // namespace
}  // namespace pernoly
