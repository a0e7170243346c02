// Stands in for the scheduled run that the service starts: appends what it was given (argv,
// blocked signals, open descriptors) to $PERNOLY_STUB_REPORT, then behaves as
// $PERNOLY_STUB_MODE says: "wait" lives until the file $PERNOLY_STUB_RELEASE exists (two
// minutes at most), so the test decides when the run ends; "hang" ignores SIGTERM and waits to
// be killed; anything else exits at once.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    std::ostringstream report;
    report << "child " << getpid() << "\n";
    for (int i = 0; i < argc; ++i) report << "argv " << argv[i] << "\n";
    {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigBlk:", 0) == 0)
                report << "sigblk " << line.substr(line.find_first_not_of(" \t", 7)) << "\n";
    }
    int dirFd = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fdopendir(dirFd);
    report << "fds";
    while (dirent* e = dir ? readdir(dir) : nullptr) {
        if (e->d_name[0] == '.' || std::atoi(e->d_name) == dirFd) continue;
        report << " " << e->d_name;
    }
    if (dir) closedir(dir);
    report << "\nend\n";
    const char* file = getenv("PERNOLY_STUB_REPORT");
    if (file) {
        int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        std::string text = report.str();
        if (fd >= 0 && write(fd, text.data(), text.size()) < 0) return 3;
        if (fd >= 0) close(fd);
    }
    const char* mode = getenv("PERNOLY_STUB_MODE");
    const char* release = getenv("PERNOLY_STUB_RELEASE");
    if (mode && std::strcmp(mode, "wait") == 0) {
        for (int i = 0; i < 6000 && release && access(release, F_OK) != 0; ++i) usleep(20 * 1000);
    } else if (mode && std::strcmp(mode, "hang") == 0) {
        signal(SIGTERM, SIG_IGN);
        for (;;) pause();
    } else if (mode && std::strcmp(mode, "fail") == 0) {
        return 4;
    }
    return 0;
}
