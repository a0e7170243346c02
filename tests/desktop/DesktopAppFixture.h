// The fixture of the desktop program's window tests: a program folder with the dialogs, a fake
// box handler that records every box and answers as told, and the application object started
// with a command line, closed and torn down at the end.
#pragma once

#include <gtest/gtest.h>
#include <wx/gdicmn.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "desktop/TavrellAppWx.h"
#include "settings/CategoryOption.h"
#include "tests/support/GeneratorFixtures.h"

namespace pernoly::test {

// The screen's pixels in the rectangle, read afresh from the X server each time (wx's screen DC
// keeps answering its first picture within a process), saved as <screenshots>/<name>.png.
std::string SaveScreenRect(const wxRect& rect, const std::string& name);

class DesktopAppTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Starts the application object (splash only when withSplash and its bitmap is there).
    bool Start(const std::vector<std::string>& args = {}, bool withSplash = false);
    // Closes the main frame without questions and waits until it is gone.
    void CloseAll();
    // Records boxes; answers pop from the queue, else the box's default button.
    void InstallFakeBoxes();

    CTavrellAppWx* App() const { return m_app.get(); }
    CMainFrame* Frame() const;
    CDocManagerWx* Docs() const;

    // A site database at the path, empty, with the category switches given (nullptr: none stored).
    static void MakeSiteDocument(const std::string& path, const CCategoryOption* categories = nullptr);

    std::unique_ptr<ProgramFolder> m_program;
    std::vector<std::string> m_boxes;
    std::deque<int> m_answers;
    std::unique_ptr<CTavrellAppWx> m_app;
};

}  // namespace pernoly::test
