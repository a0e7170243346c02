/*
 * Checks the files that generated pages depend on: the images a build puts in its bin folder, the
 * CMake script that compiles Java classes, and the template mechanism seen through a real browser.
 * The image test feeds raw bytes to a small GIF parser and compares its findings with a table of
 * sizes. The script test runs CMake as a child process and judges it by exit code, output and
 * files. The browser test generates a page into a temporary program folder, loads it headless and
 * inspects the resulting DOM and screenshot.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "generators/AppletFiles.h"
#include "generators/TextOutput.h"
#include "tests/support/GeneratorFixtures.h"
#include "tests/support/HeadlessBrowser.h"
#include "tests/support/PngCheck.h"
#include "tests/support/Process.h"

namespace pernoly {
namespace {

namespace fs = std::filesystem;

// What ReadGif learned before it stopped. Any early return leaves valid false while the other
// fields keep what was read so far, so sizes and counts mean something only together with valid.
struct GifInfo {
    bool valid = false;
    int width = 0, height = 0, frames = 0;
    bool loops = false;
};

// Walks a GIF's blocks: header, screen, colour tables, extensions and images up to the trailer.
GifInfo ReadGif(const std::string& bytes) {
    GifInfo info;
    // The cast keeps bytes from 0x80 up from turning negative where char is signed. u16 reads low
    // byte first: 0x96 0x00 gives 150.
    auto u8 = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
    auto u16 = [&](size_t at) { return u8(at) | (u8(at + 1) << 8); };
    // The signature and screen descriptor fill 13 bytes, so 14 guarantees that the fixed reads
    // below stay in range and that one block byte follows.
    if (bytes.size() < 14 || (bytes.compare(0, 6, "GIF89a") != 0 && bytes.compare(0, 6, "GIF87a") != 0)) return info;
    info.width = u16(6);
    info.height = u16(8);
    size_t at = 13;
    // The low three bits n mean 2^(n+1) colours of three bytes each: n = 0 skips 6 bytes, n = 7
    // skips 768.
    if (u8(10) & 0x80) at += 3u << ((u8(10) & 7) + 1);
    // Data comes as a length byte followed by that many bytes, ended by a zero length, which the
    // last step passes. In a truncated file the position runs beyond the end, the outer loop stops
    // and valid stays false.
    auto skipBlocks = [&]() {
        while (at < bytes.size() && u8(at) != 0) at += 1 + u8(at);
        ++at;
    };
    while (at < bytes.size()) {
        uint8_t b = u8(at);
        if (b == 0x3B) {
            // The trailer has to be the very last byte, so trailing data makes the file invalid,
            // as does a file with no image.
            info.valid = info.frames > 0 && at + 1 == bytes.size();
            return info;
        }
        if (b == 0x21) {
            // The bound on at + 2 also keeps compare from throwing, since its start at + 3 is then
            // at most the size.
            if (at + 2 < bytes.size() && u8(at + 1) == 0xFF && bytes.compare(at + 3, 11, "NETSCAPE2.0") == 0)
                info.loops = true;
            at += 2;
            skipBlocks();
        } else if (b == 0x2C) {
            if (at + 10 > bytes.size()) return info;
            // A frame smaller or larger than the screen ends the walk as invalid; partial-frame
            // animations are not accepted here.
            if (u16(at + 5) != info.width || u16(at + 7) != info.height) return info;
            uint8_t flags = u8(at + 9);
            at += 10;
            if (flags & 0x80) at += 3u << ((flags & 7) + 1);
            ++at;  // LZW minimum code size
            skipBlocks();
            ++info.frames;
        } else {
            return info;
        }
    }
    return info;
}

TEST(SupportFilesTest, HelpersHoldEveryImageAtItsSize) {
    const std::string helpers = test::BinaryDir() + "/bin/Helpers/";
    std::vector<std::tuple<std::string, int, int>> expected = {
        {"arrowrht.gif", 20, 19},    {"arrowup1.gif", 20, 19},     {"num.gif", 20, 19},
        {"closefolder.gif", 16, 16}, {"openfolder.gif", 16, 16},   {"page.gif", 16, 16},
        {"netscape-rdf.gif", 88, 31}, {"pernolylogo.gif", 150, 40}, {"cgi_index.gif", 88, 31},
        {"iechannel.gif", 138, 24}};
    // The 26 letter images join the ten named ones, which gives the 36 asserted next.
    for (char c = 'a'; c <= 'z'; ++c) expected.emplace_back(std::string(1, c) + ".gif", 20, 19);
    ASSERT_EQ(expected.size(), 36u);
    for (const auto& [name, w, h] : expected) {
        GifInfo gif = ReadGif(test::ReadFile(helpers + name));
        EXPECT_TRUE(gif.valid) << name;
        EXPECT_EQ(gif.width, w) << name;
        EXPECT_EQ(gif.height, h) << name;
        EXPECT_EQ(gif.frames, 1) << name;
    }
    GifInfo clip = ReadGif(test::ReadFile(test::BinaryDir() + "/bin/Resources/clip214.gif"));
    EXPECT_TRUE(clip.valid);
    EXPECT_GT(clip.frames, 3);
    EXPECT_TRUE(clip.loops);
}

// The Java rule on two small files: the right list passes and the class files are placed; a
// private inner class that its outer class instantiates makes javac add Outer$1 and fails it.
TEST(SupportFilesTest, JavaRuleChecksTheClassList) {
    test::TempDir dir;
    auto run = [&](const std::string& fixture, const std::string& classes) {
        // The definitions must come before -P, or the script does not see them. Semicolons make
        // CLASSES a CMake list.
        return test::RunProcess({PERNOLY_CMAKE_COMMAND, "-DJAVAC=" PERNOLY_JAVAC,
                                 "-DSOURCE_DIR=" + test::SourceDir() + "/tests/fixtures/java/" + fixture,
                                 "-DOUTPUT_DIR=" + dir.File("out"), "-DWORK_DIR=" + dir.File("work"),
                                 "-DCLASSES=" + classes, "-P", test::SourceDir() + "/cmake/JavaClasses.cmake"});
    };
    auto good = run("good", "Outer.class;Outer$Inner.class;Outer$1.class;Helper.class");
    EXPECT_EQ(good.exitCode, 0) << good.output;
    for (const char* name : {"Outer.class", "Outer$Inner.class", "Outer$1.class", "Helper.class"})
        EXPECT_TRUE(fs::exists(dir.File(std::string("out/") + name))) << name;
    // Same sources as the passing run, but with Outer$1.class left off the list: an incomplete
    // list must fail even when compilation succeeds.
    auto missing = run("good", "Outer.class;Outer$Inner.class;Helper.class");
    EXPECT_NE(missing.exitCode, 0);
    auto drift = run("synthetic", "Outer.class;Outer$Inner.class;Helper.class");
    EXPECT_NE(drift.exitCode, 0);
    EXPECT_NE(drift.output.find("written but not listed: Outer$1.class"), std::string::npos) << drift.output;
}

// A page made from a template runs its inline script in the headless browser.
TEST(HeadlessBrowserTest, LoadsATemplatePageAndRunsItsScript) {
    test::ProgramFolder program;
    // The smallest generator that uses the template: read it, write the part before the body, the
    // body, then the rest. The result path is set only once the output has been finished.
    struct Page : CAppletFiles {
        Page() : CAppletFiles(nullptr) {}
        void Generate(std::string& result, const std::string& path, bool) override {
            CGenerationScope scope(*this);
            ReadTemplate(ProgramFolder() + "/Templates/whatsnew_template.htm");
            CTextOutput out;
            if (!CreateOutput(out, path)) return;
            OutputTemplateHead(out);
            out.WriteLine("<p id=\"target\">waiting</p>");
            out.WriteLine("<script>document.getElementById('target').textContent = 'marker-' + (6 * 7);</script>");
            out.WriteLine("<img src=\"a.gif\" width=\"190\" height=\"180\">");
            OutputTemplateRest(out);
            if (FinishOutput(out)) result = path;
        }
        void GetDefaultFileName(std::string& path) override { path = m_dataFolder + "page.htm"; }
    } page;
    page.SetSiteName("site");
    fs::create_directories(program.File("Data/site"));
    // The page names a.gif by a relative address, so the image has to lie beside it.
    fs::copy_file(program.File("Helpers/a.gif"), program.File("Data/site/a.gif"));
    std::string result;
    page.Generate(result, program.File("Data/site/page.htm"), true);
    ASSERT_EQ(page.GetLastStatus(), EGenerateStatus::ok) << page.GetLastReason();

    test::HeadlessBrowser browser(program.File("Data/site"));
    ASSERT_TRUE(browser.Ready()) << browser.Error();
    test::BrowserPage loaded = browser.Load("page.htm", "headless-template-page");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    // The page source holds only the expression 6 * 7, so this text can appear in the DOM only if
    // the script ran.
    EXPECT_NE(loaded.dom.find(">marker-42<"), std::string::npos) << loaded.dom;
    EXPECT_NE(loaded.dom.find("Generated by Pernoly"), std::string::npos);
    test::ExpectNotBlank(loaded.screenshot);
}

}  // namespace
}  // namespace pernoly
