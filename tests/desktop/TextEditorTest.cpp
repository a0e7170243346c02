// The text editor of Edit Template: the desktop's default application for text/plain, found
// through a desktop entry in this test's own XDG folders, started with the template path as
// its one argument.
#include "desktop/TextEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/Shell.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/TestSupport.h"

namespace pernoly {
namespace {

namespace fs = std::filesystem;

TEST(TextEditorTest, TheDefaultTextApplicationGetsThePathAsItsOneArgument) {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(data && config) << "run under run-under-xvfb.sh, which gives the test its own XDG folders";
    test::TempDir work;
    const std::string record = work.File("argv.txt");
    const std::string editor = work.File("fake-editor");
    test::WriteFile(editor, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record + ".part'\nmv '" + record +
                                ".part' '" + record + "'\n");
    fs::permissions(editor, fs::perms::owner_all);
    fs::create_directories(std::string(data) + "/applications");
    test::WriteFile(std::string(data) + "/applications/pernoly-fake-editor.desktop",
                    "[Desktop Entry]\nType=Application\nName=Fake Editor\nExec=" + editor +
                        " %f\nMimeType=text/plain;\n");
    test::WriteFile(std::string(config) + "/mimeapps.list",
                    "[Default Applications]\ntext/plain=pernoly-fake-editor.desktop\n");

    const std::string program = DefaultTextEditor();
    EXPECT_EQ(program, editor);

    // A program folder whose path holds blanks and quotes.
    const std::string folder = work.File("Pernoly \"2\" it's");
    fs::create_directories(folder + "/Templates");
    const std::string path = folder + "/Templates/whatsnew_template.htm";
    test::WriteFile(path, "<Pernoly></Pernoly>");
    ASSERT_TRUE(ShellOpenWith(program, path));
    ASSERT_TRUE(test::RunLoopUntil([&] { return fs::exists(record); }, 10000)) << "the editor did not start";
    EXPECT_EQ(test::ReadFile(record), "1\n" + path + "\n");
}

}  // namespace
}  // namespace pernoly
