/*
 * Sets up surroundings for generator tests and puts them back afterwards. Three of the classes
 * change state of the whole process (the program folder, TMPDIR and the progress view factory) in
 * their constructors and undo it in their destructors, so objects of one class must be nested and
 * not overlap. The free functions turn generated output into plain values that a test can compare.
 */
#include "tests/support/GeneratorFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>

#include "platform/PleaseWaitBox.h"
#include "platform/RunState.h"

namespace pernoly::test {

namespace fs = std::filesystem;

std::string BinaryDir() {
    return PERNOLY_BINARY_DIR;
}

// The old folder is saved before the body runs. The run state is changed last, so a copy that
// throws leaves it as it was.
ProgramFolder::ProgramFolder() : m_oldFolder(RunState().programFolder) {
    // The shipped files, then those the build makes (images, applet classes).
    fs::create_directories(m_dir.File("Helpers"));
    fs::copy(SourceDir() + "/resources/Helpers", m_dir.File("Helpers"), fs::copy_options::recursive);
    // Overwriting is allowed because a built file may have the name of a shipped one; the built
    // file then wins.
    fs::copy(BinaryDir() + "/bin/Helpers", m_dir.File("Helpers"),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy(BinaryDir() + "/bin/Templates", m_dir.File("Templates"), fs::copy_options::recursive);
    fs::copy_file(SourceDir() + "/resources/database.ini", m_dir.File("database.ini"));
    fs::create_directories(m_dir.File("Data"));
    RunState().programFolder = m_dir.Path();
}

ProgramFolder::~ProgramFolder() {
    RunState().programFolder = m_oldFolder;
}

std::vector<std::string> IndexBarTargets(const std::string& html) {
    std::vector<std::string> targets;
    // The pattern depends on the exact letter case and on an image following directly. The
    // expression is a named variable because the iterators refer to it while they run.
    std::regex re("<a HREF=\"([^\"]+)\"><img");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it)
        targets.push_back((*it)[1]);
    return targets;
}

std::map<std::string, std::string> FolderContents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    std::error_code ec;
    // With the error code, a missing folder gives an empty map instead of an exception, and an
    // error on the way ends the walk.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string relative = fs::relative(it->path(), folder).string();
        std::error_code typeError;
        // Links are tested first because is_directory follows them and would report a link to a
        // folder as a folder.
        if (it->is_symlink(typeError))
            contents[relative] = "-> " + fs::read_symlink(it->path(), typeError).string();
        else if (it->is_directory(typeError))
            contents[relative] = "/";
        else {
            const std::string bytes = ReadFile(it->path().string());
            // std::hash is only sure to repeat its values within one run of the program, so
            // digests must not be stored for later runs.
            contents[relative] = std::to_string(bytes.size()) + " bytes, digest " +
                                 std::to_string(std::hash<std::string>{}(bytes));
        }
    }
    return contents;
}

StagingRoot::StagingRoot() {
    // An unset variable is told apart from an empty one, so that the destructor can restore
    // either. The value is copied because setenv may invalidate the pointer.
    if (const char* old = std::getenv("TMPDIR")) {
        m_hadOld = true;
        m_old = old;
    }
    setenv("TMPDIR", m_dir.Path().c_str(), 1);
}

StagingRoot::~StagingRoot() {
    if (m_hadOld)
        setenv("TMPDIR", m_old.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

std::vector<std::string> StagingRoot::Leftovers() const {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(m_dir.Path(), ec), end; !ec && it != end; it.increment(ec))
        found.push_back(it->path().string());
    // Directory order is unspecified; sorting makes the result comparable.
    std::sort(found.begin(), found.end());
    return found;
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
    // Never cancels, so the recorded work is not interrupted from here.
    bool CancelPressed() override { return false; }
    void Destroy() override { m_events->push_back("destroy"); }

private:
    std::shared_ptr<std::vector<std::string>> m_events;
};

}  // namespace

RecordingProgressViews::RecordingProgressViews() : m_events(std::make_shared<std::vector<std::string>>()) {
    // The factory and each view hold their own share of the list, so it stays valid however long
    // they live.
    auto events = m_events;
    SetPleaseWaitViewFactory([events](void*) { return std::make_unique<RecordingView>(events); });
}

RecordingProgressViews::~RecordingProgressViews() {
    SetPleaseWaitViewFactory(nullptr);
}

size_t RecordingProgressViews::Count(const std::string& prefix) const {
    size_t n = 0;
    // An entry shorter than the prefix simply does not match. "pos " counts "pos 3/10" and every
    // other position.
    for (const auto& e : *m_events)
        if (e.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

}  // namespace pernoly::test
