// Files written beside their target and renamed into place: whatever someone planted at the
// target (a link to a file elsewhere, a link to nothing, a folder), nothing outside changes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/SafeFile.h"
#include "platform/Shell.h"
#include "tests/support/TestSupport.h"

using namespace pernoly;
using pernoly::test::ReadFile;
using pernoly::test::TempDir;
using pernoly::test::WriteFile;

namespace {

class SafeFileTest : public testing::Test {
protected:
    void SetUp() override {
        SetLogSink([this](int, const std::string& text) { logged.push_back(text); });
        ASSERT_EQ(mkdir(data.c_str(), 0777), 0);
        WriteFile(victim, "victim");
        oldMask = umask(022);
    }
    void TearDown() override {
        umask(oldMask);
        SetLogSink(nullptr);
    }
    // The names in the Data folder: a new file left beside a target would show here.
    std::vector<std::string> DataNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(data)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    bool Logged(const std::string& part) const {
        for (const std::string& line : logged)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    TempDir dir;
    const std::string data = dir.File("data"), victim = dir.File("victim.txt"), nowhere = dir.File("nowhere");
    const std::string target = data + "/page.htm";
    std::vector<std::string> logged;
    mode_t oldMask = 0;
};

// What is at the target beforehand, and whether the log tells of a replaced link.
TEST_F(SafeFileTest, WhateverIsAtTheTargetTheFileTakesItsPlaceAndNothingOutsideChanges) {
    const struct {
        const char* name;
        std::function<void(const std::string& target)> plant;
        bool link;
    } cases[] = {
        {"nothing", [](const std::string&) {}, false},
        {"an older file", [](const std::string& t) { WriteFile(t, "older"); }, false},
        {"a link to a file outside", [this](const std::string& t) { ASSERT_EQ(symlink(victim.c_str(), t.c_str()), 0); },
         true},
        {"a link to nothing", [this](const std::string& t) { ASSERT_EQ(symlink(nowhere.c_str(), t.c_str()), 0); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(target.c_str());
        logged.clear();
        c.plant(target);
        ASSERT_TRUE(WriteFileSafely(target, "new page")) << SystemErrorText(errno);
        struct stat st {};
        ASSERT_EQ(lstat(target.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // A new file as a plain create makes it: readable by others under the usual umask.
        EXPECT_EQ(st.st_mode & 0777, 0644u);
        EXPECT_EQ(ReadFile(target), "new page");
        EXPECT_EQ(ReadFile(victim), "victim");
        EXPECT_NE(access(nowhere.c_str(), F_OK), 0);
        EXPECT_EQ(Logged("symbolic link " + target), c.link);
        EXPECT_EQ(DataNames(), std::vector<std::string>{"page.htm"});
    }
}

TEST_F(SafeFileTest, AFolderAtTheTargetIsAClearErrorAndAFailedFileLeavesThePreviousOne) {
    ASSERT_EQ(mkdir(target.c_str(), 0777), 0);
    errno = 0;
    EXPECT_FALSE(WriteFileSafely(target, "x"));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(DataNames(), std::vector<std::string>{"page.htm"});
    rmdir(target.c_str());

    // A file abandoned before its commit (a failed write) leaves the previous file and nothing beside it.
    WriteFile(target, "previous");
    {
        CSafeFile file;
        ASSERT_TRUE(file.Create(target));
        ASSERT_TRUE(file.Write("half"));
    }
    EXPECT_EQ(ReadFile(target), "previous");
    EXPECT_EQ(DataNames(), std::vector<std::string>{"page.htm"});

    // A device is written as it is, never replaced: the write error is the device's own.
    errno = 0;
    EXPECT_FALSE(WriteFileSafely("/dev/full", "x"));
    EXPECT_EQ(errno, ENOSPC);
    struct stat st {};
    ASSERT_EQ(lstat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(SafeFileTest, ExactModeAndCopies) {
    umask(077);
    ASSERT_TRUE(WriteFileSafely(target, "secret", 0640, true));
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A copy that keeps an existing file keeps it, but replaces a link planted at its place.
    const std::string source = dir.File("source.gif"), support = data + "/a.gif";
    WriteFile(source, "gif");
    WriteFile(support, "staged");
    EXPECT_EQ(CopyFileSafely(source, support, true), EEXIST);
    EXPECT_EQ(ReadFile(support), "staged");
    unlink(support.c_str());
    ASSERT_EQ(symlink(victim.c_str(), support.c_str()), 0);
    EXPECT_EQ(CopyFileSafely(source, support, true), 0);
    EXPECT_EQ(ReadFile(support), "gif");
    EXPECT_EQ(ReadFile(victim), "victim");
    EXPECT_EQ(CopyFileSafely(dir.File("missing"), support, false), ENOENT);
}

TEST_F(SafeFileTest, ALockFileIsNeverOpenedThroughALink) {
    const std::string lock = data + "/run.lock";
    for (const std::string& to : {victim, nowhere}) {
        SCOPED_TRACE(to);
        unlink(lock.c_str());
        ASSERT_EQ(symlink(to.c_str(), lock.c_str()), 0);
        const int fd = OpenNoFollow(lock, O_RDWR | O_CREAT, 0660);
        ASSERT_GE(fd, 0) << SystemErrorText(errno);
        ASSERT_EQ(write(fd, "lock", 4), 4);
        close(fd);
        EXPECT_FALSE(IsSymbolicLink(lock));
        EXPECT_EQ(ReadFile(lock), "lock");
        EXPECT_EQ(ReadFile(victim), "victim");
        EXPECT_NE(access(nowhere.c_str(), F_OK), 0);
        EXPECT_TRUE(Logged("symbolic link " + lock));
    }
    // Without O_CREAT a link is removed and the file reads as missing.
    unlink(lock.c_str());
    ASSERT_EQ(symlink(victim.c_str(), lock.c_str()), 0);
    EXPECT_LT(OpenNoFollow(lock, O_RDONLY), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_NE(access(lock.c_str(), F_OK), 0);
}

// A tree written through folder handles (the Data folder, the site's folder, a folder below it)
// while someone who may write in it plants links at each level or swaps a folder for a link
// between the opening and the write: no write leaves the tree, the step is refused with a clear
// reason, and the file at the target is the previous one or the new one, whole.
TEST_F(SafeFileTest, AGuardedTreeIsNeverLeftThroughALinkAtAnyLevel) {
    const std::string outside = dir.File("outside");
    using Folder = std::shared_ptr<const CFolderHandle>;
    const struct {
        const char* name;
        std::function<void()> before;        // before the folders are opened
        std::function<void()> between;       // after they are opened, before the file is made
        std::function<void()> beforeCommit;  // after the file is made, before it is committed
        int createError, commitError;        // 0: succeeds
        const char* logged;
    } cases[] = {
        {"nothing planted", [] {}, [] {}, [] {}, 0, 0, nullptr},
        {"the Data folder is a link",
         [&] {
             std::filesystem::rename(data, dir.File("moved"));
             ASSERT_EQ(symlink(outside.c_str(), data.c_str()), 0);
         },
         [] {}, [] {}, ELOOP, 0, nullptr},
        {"the site folder is a link",
         [&] {
             std::filesystem::rename(data + "/site", data + "/away");
             ASSERT_EQ(symlink(outside.c_str(), (data + "/site").c_str()), 0);
         },
         [] {}, [] {}, ELOOP, 0, nullptr},
        {"a folder below the site folder is a link",
         [&] {
             std::filesystem::rename(data + "/site/sub", data + "/site/away");
             ASSERT_EQ(symlink(outside.c_str(), (data + "/site/sub").c_str()), 0);
         },
         [] {}, [] {}, ELOOP, 0, nullptr},
        {"the target is a link",
         [&] {
             ASSERT_EQ(unlink((data + "/site/sub/page.htm").c_str()), 0);
             ASSERT_EQ(symlink(victim.c_str(), (data + "/site/sub/page.htm").c_str()), 0);
         },
         [] {}, [] {}, 0, 0, "was replaced by a file of its own"},
        {"the site folder swapped for a link before the write", [] {},
         [&] {
             std::filesystem::rename(data + "/site", data + "/away");
             ASSERT_EQ(symlink(outside.c_str(), (data + "/site").c_str()), 0);
         },
         [] {}, ESTALE, 0, "was replaced while this run wrote into it (it is now a symbolic link to "},
        {"the Data folder swapped for a link before the write", [] {},
         [&] {
             std::filesystem::rename(data, dir.File("moved"));
             ASSERT_EQ(symlink(outside.c_str(), data.c_str()), 0);
         },
         [] {}, ESTALE, 0, "was replaced while this run wrote into it"},
        {"the site folder swapped for another folder before the commit", [] {}, [] {},
         [&] {
             std::filesystem::rename(data + "/site", data + "/away");
             ASSERT_EQ(mkdir((data + "/site").c_str(), 0777), 0);
         },
         0, ESTALE, "another file or folder has taken its place"},
        {"the folder below swapped for a link before the commit", [] {}, [] {},
         [&] {
             std::filesystem::rename(data + "/site/sub", data + "/site/away");
             ASSERT_EQ(symlink(outside.c_str(), (data + "/site/sub").c_str()), 0);
         },
         0, ESTALE, "it is now a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(data);
        std::filesystem::remove_all(dir.File("moved"));
        std::filesystem::remove_all(outside);
        ASSERT_EQ(mkdir(outside.c_str(), 0777), 0);
        WriteFile(outside + "/page.htm", "outside");
        ASSERT_EQ(mkdir(data.c_str(), 0777), 0);
        ASSERT_EQ(mkdir((data + "/site").c_str(), 0777), 0);
        ASSERT_EQ(mkdir((data + "/site/sub").c_str(), 0777), 0);
        const std::string page = data + "/site/sub/page.htm";
        WriteFile(page, "previous");
        const auto outsideBefore = test::FolderState(outside);
        const auto victimBefore = test::FolderState(victim);
        logged.clear();

        c.before();
        const Folder top = CFolderHandle::OpenTop(data, false);
        const Folder site = top->Child("site", false);
        CSafeFile file;
        c.between();
        errno = 0;
        const bool made = file.Create(page, 0666, false, site.get());
        EXPECT_EQ(made ? 0 : errno, c.createError) << SystemErrorText(errno);
        if (made) {
            ASSERT_TRUE(file.Write("new"));
            c.beforeCommit();
            errno = 0;
            const bool committed = file.Commit();
            EXPECT_EQ(committed ? 0 : errno, c.commitError) << SystemErrorText(errno);
            if (committed) {
                EXPECT_EQ(ReadFile(page), "new");
                EXPECT_FALSE(IsSymbolicLink(page));
            }
        }
        EXPECT_EQ(test::FolderState(outside), outsideBefore);
        EXPECT_EQ(test::FolderState(victim), victimBefore);
        EXPECT_EQ(ReadFile(victim), "victim");
        // Nothing is left beside the file wherever its folder went: the previous file, whole.
        for (const std::string& folder :
             {data + "/site/sub", data + "/away/sub", data + "/site/away", dir.File("moved") + "/site/sub"}) {
            if (!IsDirectory(folder) || IsSymbolicLink(folder)) continue;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                EXPECT_EQ(entry.path().filename(), "page.htm") << folder;
        }
        if (c.logged) {
            EXPECT_TRUE(Logged(c.logged)) << (logged.empty() ? "nothing logged" : logged.back());
        }
        // A swapped folder is told of once, however many writes it refuses.
        if (c.createError == ESTALE) {
            const size_t told = logged.size();
            CSafeFile again;
            EXPECT_FALSE(again.Create(data + "/site/sub/other.htm", 0666, false, site.get()));
            EXPECT_EQ(logged.size(), told);
        }
    }
}

// The other ways into a guarded tree: removing, reading back, making the site's folder, a path
// outside it, which is written as any path.
TEST_F(SafeFileTest, RemovalsReadsAndTheFolderItselfGoThroughTheHandles) {
    const std::string outside = dir.File("outside");
    ASSERT_EQ(mkdir(outside.c_str(), 0777), 0);
    WriteFile(outside + "/old.htm", "outside");
    // A link planted at the site's folder before the run is replaced by the folder.
    ASSERT_EQ(symlink(outside.c_str(), (data + "/site").c_str()), 0);
    const auto top = CFolderHandle::OpenTop(data, true);
    const auto site = top->Child("site", true, true);
    ASSERT_GE(site->Fd(), 0) << SystemErrorText(site->Error());
    EXPECT_TRUE(IsDirectory(data + "/site") && !IsSymbolicLink(data + "/site"));
    EXPECT_TRUE(Logged("symbolic link " + data + "/site"));

    WriteFile(data + "/site/old.htm", "previous");
    ASSERT_EQ(symlink((outside + "/old.htm").c_str(), (data + "/site/linked.htm").c_str()), 0);
    const int fd = site->OpenForReading("linked.htm");
    EXPECT_LT(fd, 0);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_TRUE(RemoveFile(data + "/site/linked.htm", site.get()));
    EXPECT_FALSE(IsSymbolicLink(data + "/site/linked.htm"));

    std::filesystem::rename(data + "/site", data + "/away");
    ASSERT_EQ(symlink(outside.c_str(), (data + "/site").c_str()), 0);
    EXPECT_FALSE(RemoveFile(data + "/site/old.htm", site.get()));
    EXPECT_EQ(errno, ESTALE);
    EXPECT_LT(site->OpenForReading("old.htm"), 0);
    EXPECT_FALSE(site->Child("sub", true)->Fd() >= 0);
    EXPECT_EQ(ReadFile(outside + "/old.htm"), "outside");
    EXPECT_EQ(ReadFile(data + "/away/old.htm"), "previous");
    EXPECT_FALSE(FileExists(outside + "/sub"));

    // A path outside the tree is no business of the tree's.
    EXPECT_TRUE(WriteFileSafely(dir.File("elsewhere.htm"), "x"));
    CSafeFile file;
    ASSERT_TRUE(file.Create(dir.File("beside.htm"), 0666, false, site.get())) << SystemErrorText(errno);
    ASSERT_TRUE(file.Commit());
    EXPECT_TRUE(FileExists(dir.File("beside.htm")));
}

// Files committed together: all take their places, or, when one cannot, every target keeps
// what it held (a previous file, nothing, a link to elsewhere) and no new file stays beside it.
TEST_F(SafeFileTest, FilesCommittedTogetherAllTakeTheirPlacesOrNone) {
    const std::string dat = data + "/map.dat", js = data + "/map.dat.js";
    const struct {
        const char* name;
        std::function<void()> before;  // what the first target holds
        bool secondBlocked;            // a folder with a file in it at the second target
    } cases[] = {
        {"both replaced", [&] { WriteFile(dat, "old dat"); }, false},
        {"a previous file comes back", [&] { WriteFile(dat, "old dat"); }, true},
        {"nothing stays nothing", [] {}, true},
        {"a link stays a link", [&] { ASSERT_EQ(symlink(victim.c_str(), dat.c_str()), 0); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(data);
        ASSERT_EQ(mkdir(data.c_str(), 0777), 0);
        c.before();
        struct stat was {};
        const bool had = lstat(dat.c_str(), &was) == 0;
        CSafeFile first, second;
        ASSERT_TRUE(first.Create(dat) && first.Write("new dat"));
        ASSERT_TRUE(second.Create(js) && second.Write("new js"));
        if (c.secondBlocked) {
            ASSERT_EQ(mkdir(js.c_str(), 0777), 0);
            WriteFile(js + "/x", "x");
        }
        CSafeFile* both[] = {&first, &second};
        const bool committed = CSafeFile::CommitTogether(both);
        EXPECT_EQ(committed, !c.secondBlocked);
        if (committed) {
            EXPECT_EQ(ReadFile(dat), "new dat");
            EXPECT_EQ(ReadFile(js), "new js");
            EXPECT_EQ(DataNames(), (std::vector<std::string>{"map.dat", "map.dat.js"}));
            continue;
        }
        struct stat now {};
        EXPECT_EQ(lstat(dat.c_str(), &now) == 0, had);
        if (had) {
            EXPECT_EQ(now.st_ino, was.st_ino);
            EXPECT_EQ(now.st_mode, was.st_mode);
        }
        EXPECT_EQ(ReadFile(victim), "victim");
        EXPECT_EQ(ReadFile(js + "/x"), "x");
        EXPECT_EQ(DataNames().size(), had ? 2u : 1u) << "a new file was left beside its target";
    }
}

// A run's files committed under a hold wait whole beside their targets (one at a time, or a
// pair together) until the hold commits them all, or go with it, the targets as they were.
// What lies outside the hold's folder, and a copy that keeps an existing file, take their
// places at once. A commit also removes what a killed run left under the hidden names of the
// files it put in place, and nothing else. A removal left to the hold goes with its commit
// only, and never takes a file that commit puts in place.
TEST_F(SafeFileTest, FilesCommittedUnderAHoldWaitForItsCommit) {
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "discarded");
        std::filesystem::remove_all(data);
        ASSERT_EQ(mkdir(data.c_str(), 0777), 0);
        const std::string site = data + "/site";
        ASSERT_EQ(mkdir(site.c_str(), 0777), 0);
        WriteFile(site + "/a.htm", "old a");
        WriteFile(site + "/.a.htm.AbCdEfGh", "");      // a killed run's new file of a.htm
        WriteFile(site + "/.other.htm.AbCdEfGh", "");  // of a file this run does not write
        WriteFile(site + "/gone.htm", "gone");
        WriteFile(data + "/stale.txt", "stale");
        const std::shared_ptr<const CFolderHandle> folder =
            CFolderHandle::OpenTop(data, false)->Child("site", false);
        ASSERT_GE(folder->Fd(), 0);
        {
            CCommitHold hold(folder);
            {
                CCommitHold::CScope held(&hold);
                CSafeFile a, dat, js, outside, kept;
                ASSERT_TRUE(a.Create(site + "/a.htm", 0666, false, folder.get()) && a.Write("new a"));
                EXPECT_TRUE(a.Commit());
                ASSERT_TRUE(dat.Create(folder, "b.dat") && dat.Write("dat"));
                ASSERT_TRUE(js.Create(folder, "b.dat.js") && js.Write("js"));
                CSafeFile* pair[] = {&dat, &js};
                EXPECT_TRUE(CSafeFile::CommitTogether(pair));
                ASSERT_TRUE(outside.Create(data + "/outside.txt") && outside.Write("outside"));
                EXPECT_TRUE(outside.Commit());
                ASSERT_TRUE(kept.Create(folder, "c.gif") && kept.Write("gif"));
                EXPECT_TRUE(kept.Commit(false, true));
                EXPECT_TRUE(RemoveFileAfterCommit(site + "/gone.htm", folder.get()));
                EXPECT_TRUE(RemoveFileAfterCommit(site + "/a.htm", folder.get()));
                EXPECT_TRUE(RemoveFileAfterCommit(data + "/stale.txt", folder.get()));
            }
            EXPECT_EQ(hold.Count(), 3u);
            EXPECT_EQ(ReadFile(site + "/gone.htm"), "gone");
            EXPECT_FALSE(FileExists(data + "/stale.txt"));
            EXPECT_EQ(ReadFile(site + "/a.htm"), "old a");
            EXPECT_FALSE(FileExists(site + "/b.dat"));
            EXPECT_EQ(ReadFile(data + "/outside.txt"), "outside");
            EXPECT_EQ(ReadFile(site + "/c.gif"), "gif");
            if (commit) {
                EXPECT_TRUE(hold.Commit());
            }
        }
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(site))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        if (commit) {
            EXPECT_EQ(ReadFile(site + "/a.htm"), "new a");
            EXPECT_EQ(ReadFile(site + "/b.dat") + ReadFile(site + "/b.dat.js"), "datjs");
            EXPECT_EQ(names, (std::vector<std::string>{".other.htm.AbCdEfGh", "a.htm", "b.dat", "b.dat.js",
                                                       "c.gif"}));
        } else {
            EXPECT_EQ(ReadFile(site + "/a.htm"), "old a");
            EXPECT_EQ(names, (std::vector<std::string>{".a.htm.AbCdEfGh", ".other.htm.AbCdEfGh", "a.htm",
                                                       "c.gif", "gone.htm"}));
        }
    }
}

}  // namespace
