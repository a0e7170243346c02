// Fixtures of the generator tests: a program folder (Data, Helpers, Templates) that the run state
// points at, a temporary folder that catches the staging folders of publishes, and a recording
// view for the progress box.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace pernoly::test {

// The build folder (where bin/Helpers and the other built support files are).
std::string BinaryDir();

// A temporary program folder: Helpers and Templates copied from the build, database.ini from the
// sources, an empty Data folder. The run state's program folder points at it for its lifetime.
class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;
    const std::string& Path() const { return m_dir.Path(); }
    std::string File(const std::string& relative) const { return m_dir.File(relative); }

private:
    TempDir m_dir;
    std::string m_oldFolder;
};

// Every file below folder by its path relative to it, with its size and a digest of its bytes (a
// link as "-> " and what it names, a folder as "/"): two readings are equal when nothing below
// changed.
std::map<std::string, std::string> FolderContents(const std::string& folder);

// The pages the letter bar of an HTML keyword index page links to, in order.
std::vector<std::string> IndexBarTargets(const std::string& html);

// A fresh folder as the system's temporary folder ($TMPDIR) for its lifetime, where publishes
// make their staging folders; Leftovers names what is in it.
class StagingRoot {
public:
    StagingRoot();
    ~StagingRoot();
    StagingRoot(const StagingRoot&) = delete;
    StagingRoot& operator=(const StagingRoot&) = delete;
    const std::string& Path() const { return m_dir.Path(); }
    // Every path below the folder, sorted; empty when nothing was left.
    std::vector<std::string> Leftovers() const;

private:
    TempDir m_dir;
    bool m_hadOld = false;
    std::string m_old;
};

// Every call the progress boxes made while installed, one line each ("create", "text <t>",
// "pos <p>/<max>", "destroy").
class RecordingProgressViews {
public:
    RecordingProgressViews();
    ~RecordingProgressViews();
    const std::vector<std::string>& Events() const { return *m_events; }
    size_t Count(const std::string& prefix) const;

private:
    std::shared_ptr<std::vector<std::string>> m_events;
};

}  // namespace pernoly::test
