#include "tests/support/GeneratorFixtures.h"

#include <filesystem>

#include "platform/PleaseWaitBox.h"
#include "platform/RunState.h"

namespace pernoly::test {

namespace fs = std::filesystem;

std::string BinaryDir() {
    return PERNOLY_BINARY_DIR;
}

ProgramFolder::ProgramFolder() : m_oldFolder(RunState().programFolder) {
    // The shipped files, then those the build makes (images, applet classes).
    fs::create_directories(m_dir.File("Helpers"));
    fs::copy(SourceDir() + "/resources/Helpers", m_dir.File("Helpers"), fs::copy_options::recursive);
    fs::copy(BinaryDir() + "/bin/Helpers", m_dir.File("Helpers"),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy(BinaryDir() + "/bin/Templates", m_dir.File("Templates"), fs::copy_options::recursive);
    fs::copy_file(SourceDir() + "/resources/database.ini", m_dir.File("database.ini"));
    fs::create_directories(m_dir.File("Data"));
    fs::create_directories(m_dir.File("Publish"));
    RunState().programFolder = m_dir.Path();
}

ProgramFolder::~ProgramFolder() {
    RunState().programFolder = m_oldFolder;
}

namespace {

class RecordingView : public IPleaseWaitView {
public:
    explicit RecordingView(std::shared_ptr<std::vector<std::string>> events) : m_events(std::move(events)) {}
    bool Create(bool, bool) override {
        m_events->push_back("create");
        return true;
    }
    void ShowText(const std::string& text) override { m_events->push_back("text " + text); }
    void ShowPosition(int position, int maximum) override {
        m_events->push_back("pos " + std::to_string(position) + "/" + std::to_string(maximum));
    }
    bool CancelPressed() override { return false; }
    void Destroy() override { m_events->push_back("destroy"); }

private:
    std::shared_ptr<std::vector<std::string>> m_events;
};

}  // namespace

RecordingProgressViews::RecordingProgressViews() : m_events(std::make_shared<std::vector<std::string>>()) {
    auto events = m_events;
    SetPleaseWaitViewFactory([events](void*) { return std::make_unique<RecordingView>(events); });
}

RecordingProgressViews::~RecordingProgressViews() {
    SetPleaseWaitViewFactory(nullptr);
}

size_t RecordingProgressViews::Count(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& e : *m_events)
        if (e.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

}  // namespace pernoly::test
