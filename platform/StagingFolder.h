// A private folder for one run that stages files before they go to their targets (a publish, an
// upload): made fresh for the run with mode 0700 in the system's temporary folder, so nobody else
// can put, read or swap anything in it, and removed with everything staged in it when the run
// ends, pass or fail. Nothing is ever staged in a folder the user's files live in.
#pragma once

#include <string>

namespace pernoly {

class CStagingFolder {
public:
    CStagingFolder() = default;
    ~CStagingFolder() { Remove(); }
    CStagingFolder(const CStagingFolder&) = delete;
    CStagingFolder& operator=(const CStagingFolder&) = delete;

    // Makes a new folder, removing the one this object held; false with errno set.
    bool Make();
    // The folder, empty when none is made.
    const std::string& Path() const { return m_path; }
    // True when path names something inside the folder.
    bool Holds(const std::string& path) const;
    // Removes the folder and everything in it; false, logged, when something stayed.
    bool Remove();

    // Where the folders are made: $TMPDIR when it names a folder, else /tmp.
    static std::string Parent();

    // For a run that is being stopped and ends at once: removes every folder the process holds
    // now, and no folder is made after it (Make fails with ECANCELED). Safe on any thread.
    static void RemoveAllForStop();

private:
    std::string m_path;
};

}  // namespace pernoly
