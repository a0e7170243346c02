// Fixtures of the generator tests: a program folder (Data, Helpers, Templates, Publish) that the
// run state points at, and a recording view for the progress box.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace pernoly::test {

// The build folder (where bin/Helpers and the other built support files are).
std::string BinaryDir();

// A temporary program folder: Helpers and Templates copied from the build, database.ini from the
// sources, empty Data and Publish folders. The run state's program folder points at it for its lifetime.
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
