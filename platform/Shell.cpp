/*
 * Gathers small platform services behind plain functions: locating folders and files, version
 * numbers, date conversion, message boxes, text and number handling, starting programs and Base64.
 * Most functions stand alone; the opening functions form a chain, in which ShellOpen and
 * ShellOpenInBrowser check the text, RunOpener starts the configured opener through Spawn, and a
 * failure becomes a numeric code that ShellErrorText turns into words for a box. Shared state is
 * small: the opener's name sits behind a mutex, and the main notify target is kept per thread.
 * Failures come back as false, an empty text or a default value, often after a box.
 */
#include "platform/Shell.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/RunState.h"
#include "platform/SafeFile.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

#ifndef PERNOLY_VERSION_MAJOR
// The check above looks at the major number alone, so a build that sets its own version has to
// define all three macros.
#define PERNOLY_VERSION_MAJOR 1
#define PERNOLY_VERSION_MINOR 0
#define PERNOLY_VERSION_PATCH 0
#endif

// The process's environment, handed unchanged to the programs that Spawn starts.
extern char** environ;

namespace pernoly {

std::string GetCurrentFolder() {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) {
        PlatformMessageBox("_getcwd error", "", MB_OK);
        return {};
    }
    return buf;
}

std::string GetProgramFolder() {
    char buf[PATH_MAX];
    // readlink writes no terminating zero and answers the length, so the path is built from the
    // buffer and that count.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return GetCurrentFolder();
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return GetCurrentFolder();
    // A program directly under the root, such as "/pernoly", has its slash at index 0; cutting
    // there would give an empty text, so "/" is answered instead.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool GetModuleVersion(const char* module, uint16_t* major, uint16_t* minor, uint16_t* build, uint16_t* revision) {
    uint16_t v[4];
    if (module == nullptr || *module == '\0') {
        v[0] = PERNOLY_VERSION_MAJOR;
        v[1] = PERNOLY_VERSION_MINOR;
        v[2] = PERNOLY_VERSION_PATCH;
        v[3] = 0;
    } else if (EqualsNoCase(module, kInternetModule)) {
        // The internet layer offers everything the newest library did.
        v[0] = 6;
        v[1] = v[2] = v[3] = 0;
    } else {
        // Leaves before the outputs are written, so the caller's variables keep their values for
        // an unknown module.
        return false;
    }
    if (major) *major = v[0];
    if (minor) *minor = v[1];
    if (build) *build = v[2];
    if (revision) *revision = v[3];
    return true;
}

bool GetProductVersion(const char* module, std::string* productName, uint16_t* major, uint16_t* minor,
                       char* releaseLetter, uint16_t* build, std::string* specialBuild) {
    // Only the program itself has a product version here; even kInternetModule, which
    // GetModuleVersion knows, is refused.
    if (module != nullptr && *module != '\0') return false;
    uint16_t v[4];
    if (!GetModuleVersion(nullptr, &v[0], &v[1], &v[2], &v[3])) return false;
    if (productName) *productName = "Pernoly";
    if (major) *major = v[0];
    if (minor) *minor = v[1];
    // The third version number becomes the letter: 0 gives a blank, 1 gives 'a', 26 gives 'z', and
    // 27 wraps round to 'a' again.
    if (releaseLetter) *releaseLetter = v[2] == 0 ? ' ' : static_cast<char>('a' + (v[2] - 1) % 26);
    // The build is the fourth number of GetModuleVersion, since the third is already spent on the
    // release letter.
    if (build) *build = v[3];
    if (specialBuild) specialBuild->clear();
    return true;
}

int ReadRegistryDword(RegistryRoot root, const std::string& subkey, const std::string& valueName, int defaultValue) {
    uint32_t value = 0;
    if (!CRegistryStore::ReadDword(root, subkey, valueName, value)) return defaultValue;
    return static_cast<int>(value);
}

// Checks every field it uses before it computes anything, and assigns out as the last step, so a
// refused record leaves out as it was.
bool SystemTimeToTime(const SYSTEMTIME& t, PlatformTime& out) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.wYear < 1970 || t.wYear > 2037) return false;
    // Has to come before the month length is looked up: a month of 0 or 13 would index outside
    // kDays.
    if (t.wMonth == 0 || t.wMonth > 12 || t.wDay == 0) return false;
    // Division by 4 is enough between 1970 and 2037, because 2000, the one century year in that
    // range, was a leap year.
    const bool leap = t.wYear % 4 == 0;
    int monthLength = kDays[t.wMonth - 1] + ((t.wMonth == 2 && leap) ? 1 : 0);
    if (t.wDay > monthLength) return false;
    if (t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59) return false;
    // The second term counts the leap days of the years already complete: 1972 adds 3 / 4 = 0,
    // 1973 adds 4 / 4 = 1. For 2000 the sum is 10950 + 7 = 10957 days.
    int64_t days = (t.wYear - 1970) * 365 + (t.wYear - 1969) / 4;
    for (int m = 0; m < t.wMonth - 1; ++m) days += kDays[m];
    // kDays holds 28 for February, so the current year's leap day is added once February is past.
    // March 1, 2000 gives 10957 + 31 + 28 + 1 = 11017 days, or 951868800 seconds at midnight.
    if (leap && t.wMonth > 2) ++days;
    days += t.wDay - 1;
    out = days * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
    return true;
}

void ServiceLog(const std::string& text, bool withDate) {
    // Loaded once into a local, so the null test and the call below use the same pointer even if
    // another thread changes the shared one in between.
    IEventLogWriter* service = RunState().service.load();
    if (!RunState().scheduledRun.load() || !service) return;
    std::string message = text;
    if (withDate) message += "   " + FormatLocalTime(CurrentTime(), "%B %d, %Y");
    service->LogEvent(107, LOG_INFO, message);
}

// The scheduled run is tested first, so no box is asked for there: the text goes to ServiceLog and
// the answer comes from UnattendedAnswer.
int ErrorMessageBox(const std::string& text, unsigned flags) {
    if (RunState().scheduledRun.load()) {
        ServiceLog(text, false);
        return UnattendedAnswer(text, flags, -1);
    }
    return PlatformMessageBox(text, "Error", flags);
}

int ErrorMessageBoxId(uint32_t stringId, unsigned flags) { return ErrorMessageBox(StringOf(stringId), flags); }

std::string SystemErrorText(int error) {
    // The answer is copied into the returned string before this buffer goes out of scope, so it
    // does not matter which of the two places the text was in.
    char buffer[256];
    // The GNU strerror_r answers a pointer that may or may not be the buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

namespace {

// The move across file systems: a synced copy beside the target renamed over it, so the
// target is either the old file or the whole new one, then the source goes.
bool CopyAcross(const std::string& source, const std::string& target) {
    // The source is unlinked after the copy has reported success; a failed copy returns first and
    // leaves the source where it was.
    if (CopyFileSafely(source, target, false, true, true) != 0) return false;
    unlink(source.c_str());
    return true;
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st;
    // stat follows links, so a link whose target is gone counts as missing here, unlike in
    // UniqueName.
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void DeleteFileIfExists(const std::string& path) {
    if (path.empty()) return;
    // The result is ignored, so a missing file is no error. On a link, unlink removes the link and
    // leaves its target.
    unlink(path.c_str());
}

// A folder that already exists makes mkdir fail, so the answer is false then too. The process's
// umask narrows the mode.
bool MakeFolder(const std::string& path) { return !path.empty() && mkdir(path.c_str(), 0777) == 0; }

bool MoveFileReplace(const std::string& source, const std::string& target) {
    struct stat st;
    // Comes before the comparison of the two texts, so a missing source answers false even when
    // source and target are equal. lstat looks at a link itself, as rename moves the link and not
    // what it points to.
    if (source.empty() || lstat(source.c_str(), &st) != 0) return false;
    if (source == target) return true;
    if (rename(source.c_str(), target.c_str()) == 0) return true;
    // Only EXDEV, a target on another file system, leads to the copy. Folders, links and other
    // special files are not copied, so for them the move fails.
    if (errno != EXDEV || !S_ISREG(st.st_mode)) return false;
    return CopyAcross(source, target);
}

std::string GetFullPath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error) return path;
    // Works on the text alone: "." and ".." are folded without resolving links. In /home/x,
    // "docs/../a.txt" becomes "/home/x/a.txt".
    return full.lexically_normal().string();
}

std::string GetPathTitle(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Kept at once, because building the message below may make calls that change errno.
        const int error = errno;
        PlatformMessageBox("Cannot open the file " + path + ".\n" + SystemErrorText(error), "", MB_OK | MB_ICONEXCLAMATION);
        return {};
    }
    close(fd);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StripExtension(const std::string& path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) return path;
    size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder, so "/a.b/c" stays whole, while
    // "/a/b.tar.gz" loses just ".gz".
    if (slash != std::string::npos && slash > dot) return path;
    return path.substr(0, dot);
}

namespace {

std::string UniqueName(const std::string& folder, const std::string& name, const std::string& ext,
                       bool bareNameTaken) {
    // An empty folder adds no slash; otherwise the name would land in the root instead of the
    // current folder.
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    auto exists = [](const std::string& path) {
        struct stat st;
        // lstat, so a dangling link counts as taken too.
        return lstat(path.c_str(), &st) == 0;
    };
    auto taken = [&](const std::string& stem) {
        return exists(stem + "." + ext) || (bareNameTaken && exists(stem));
    };
    std::string stem = prefix + name;
    for (unsigned n = 1; taken(stem); ++n) stem = prefix + name + std::to_string(n);
    return stem + "." + ext;
}

}  // namespace

std::string MakeUniqueFileName(const std::string& folder, const std::string& name, const std::string& ext) {
    return UniqueName(folder, name, ext, false);
}

std::string MakeUniqueDocumentName(const std::string& folder, const std::string& name, const std::string& ext) {
    return UniqueName(folder, name, ext, true);
}

namespace {

// A dotted IPv4 address or a bracketed IPv6 address.
bool IsIpAddress(const std::string& host) {
    // Sized for the larger IPv6 form, so it holds an IPv4 address as well. The bytes are not used;
    // the answer of inet_pton is what counts.
    unsigned char address[sizeof(in6_addr)];
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), address) == 1;
    return inet_pton(AF_INET, host.c_str(), address) == 1;
}

}  // namespace

std::string SiteNameFromUrl(const std::string& url) {
    std::string host = url;
    if (size_t scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
    // The path goes before the search for '@', so an '@' in a path or query cannot be mistaken for
    // the end of the user info.
    host = host.substr(0, host.find_first_of("/?#"));
    if (size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    // A port follows the last ':' outside an IPv6 literal's brackets.
    size_t portFrom = host.rfind(']');
    // Starting at the ']' skips the colons inside the brackets: "[::1]:80" is cut to "[::1]",
    // which is then named "__1".
    portFrom = portFrom == std::string::npos ? 0 : portFrom;
    if (size_t colon = host.find(':', portFrom); colon != std::string::npos) host.erase(colon);
    // "example.com." is the same host as "example.com".
    while (!host.empty() && host.back() == '.') host.pop_back();
    std::string name;
    if (IsIpAddress(host)) {
        // An address is named whole: its labels are numbers, and two sites on addresses
        // must not share a name.
        for (char c : host)
            if (c != '[' && c != ']') name += c == '.' || c == ':' ? '_' : c;
    } else if (host.empty()) {
        return "tmp";
    } else if (size_t first = host.find('.'); first == std::string::npos) {
        name = host;
    } else {
        size_t second = host.find('.', first + 1);
        name = second == std::string::npos ? host.substr(0, first) : host.substr(first + 1, second - first - 1);
    }
    std::string kept;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c > 127)
            kept += static_cast<char>(c);
    }
    // The filter may have dropped everything, and an empty name would be no use for a file.
    return kept.empty() ? "tmp" : kept;
}

std::string IntToString(int value) { return std::to_string(value); }

int StringToInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && IsAsciiSpace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    // The largest magnitude allowed: 2147483648 for a negative number, 2147483647 otherwise.
    // INT_MIN is widened before it is negated, as its positive value does not fit an int.
    const int64_t limit = negative ? -static_cast<int64_t>(INT_MIN) : INT_MAX;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping after every digit keeps the next multiplication by 10 far inside 64 bits,
        // however long the number is. "-3000000000" ends at 2147483648 and so gives INT_MIN.
        if (value > limit) value = limit;
    }
    return static_cast<int>(negative ? -value : value);
}

std::string TrimString(const std::string& text) { return TrimAscii(text); }

std::string TrimLeftString(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && IsAsciiSpace(static_cast<unsigned char>(text[i]))) ++i;
    return text.substr(i);
}

std::string TrimRightString(const std::string& text) {
    size_t n = text.size();
    while (n > 0 && IsAsciiSpace(static_cast<unsigned char>(text[n - 1]))) --n;
    return text.substr(0, n);
}

std::string RemoveChars(const std::string& text, const std::string& characters) {
    std::string out;
    // Trimming comes before the removal, so blanks that the removed characters had enclosed stay:
    // "( a )" without "()" gives " a ".
    for (char c : TrimAscii(text))
        if (characters.find(c) == std::string::npos) out += c;
    return out;
}

// Code 0 has a text here although RunOpener uses 0 for success, so callers test for success before
// they ask for a text.
std::string ShellErrorText(int code) {
    switch (code) {
        case 0: return "Out of memory or resources.";
        case 2: return "The specified file can not be found.";
        case 3: return "The specified path can not be found.";
        case 11: return "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).";
        case 5: return "The operating system denied access to the specified file.";
        case 27: return "The filename association is incomplete or invalid.";
        case 30: return "The DDE transaction could not be completed because other DDE transactions were being processed.";
        case 29: return "The DDE transaction failed.";
        case 28: return "The DDE transaction could not be completed because the request timed out.";
        case 32: return "The specified dynamic-link library was not found.";
        case 31: return "There is no application associated with the given filename extension.";
        case 8: return "There was not enough memory to complete the operation.";
        case 26: return "A sharing violation occurred.";
        default: return {};
    }
}

namespace {

// Not in the table of ShellErrorText, so an error without a code shows an empty reason.
constexpr int kNoCode = -1;

// Guards g_openProgram, which one thread may set while another is opening something.
std::mutex g_shellMutex;
std::string g_openProgram = "xdg-open";

// Answers a copy made under the lock, so the caller can use it after the lock is released.
std::string OpenProgram() {
    std::lock_guard<std::mutex> lock(g_shellMutex);
    return g_openProgram;
}

// The start table's code of a system error, kNoCode where it has none.
int CodeOfErrno(int error) {
    switch (error) {
        case ENOENT: return 2;
        case ENOTDIR: return 3;
        case EACCES:
        case EPERM: return 5;
        case ENOMEM:
        case EAGAIN: return 8;
        case ENOEXEC: return 11;
        default: return kNoCode;
    }
}

// Starts argv[0] (searched on PATH when it has no '/'); 0 or the system's error.
// The opener's exit status within its grace time, as a shell error code: an opener that finds
// no program for the address (xdg-open: 3, no tool; 4, the action failed) says so at once.
constexpr auto kOpenerGrace = std::chrono::milliseconds(1500);

int ShellCodeOfOpenerExit(int status) {
    // An opener ended by a signal has no exit status to read, and counts as having found no
    // program.
    if (!WIFEXITED(status)) return 31;
    switch (WEXITSTATUS(status)) {
        case 0: return 0;
        case 2: return 2;
        default: return 31;
    }
}

// Starts the program (the answer is its errno when it cannot start); with waitForAnswer, an exit
// within the grace time gives *shellCode. A program still running then is taken as started.
int Spawn(const std::vector<std::string>& arguments, bool waitForAnswer = false, int* shellCode = nullptr) {
    std::vector<char*> argv;
    // The pointers reach into the strings of arguments, which must stay unchanged until the
    // program has been started.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads an empty input instead of sharing the caller's; its output and error streams
    // stay inherited.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    // posix_spawnp answers the error number itself, so errno is not consulted. It searches PATH
    // when the name has no slash.
    int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return error;
    if (waitForAnswer) {
        const auto deadline = std::chrono::steady_clock::now() + kOpenerGrace;
        for (;;) {
            int status = 0;
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                // This waitpid has already reaped the child, so the function returns here without
                // starting the background thread.
                if (shellCode) *shellCode = ShellCodeOfOpenerExit(status);
                return 0;
            }
            // An interrupted wait is tried again until the deadline; another failure ends the
            // polling at once. *shellCode then keeps the caller's value, which RunOpener sets to
            // 0, meaning started.
            if ((done < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Reaped in the background, so the caller never waits and no zombie is left.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

bool IsOpenableUrl(const std::string& text) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other)) return false;
    }
    const std::string scheme = AsciiLower(text.substr(0, colon));
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "file";
}

// Shows the box and answers false, so a caller can report the failure and return in one statement.
bool ShellOpenFailedWith(const std::string& text, const std::string& reason) {
    PlatformMessageBox(FormatPercentS(StringOf(170), {text, reason}), "", MB_OK | MB_ICONSTOP);
    return false;
}

bool ShellOpenFailed(const std::string& text, int code) { return ShellOpenFailedWith(text, ShellErrorText(code)); }

// 0 when the opener took the text, else the start table's code of its failure: the opener answers
// whether it found a program for the address.
int RunOpener(const std::string& text) {
    int answer = 0;
    const int error = Spawn({OpenProgram(), text}, true, &answer);
    if (error == 0) return answer;
    // ENOENT here means that the opener itself was not found. Code 2 would blame the user's file,
    // so 31 is used instead.
    return error == ENOENT ? 31 : CodeOfErrno(error);
}

// One target per thread: it must be set on the thread that later calls CloseMainWindow, since
// other threads see their own value, at first kNoTarget.
thread_local HNOTIFY t_mainWindow = kNoTarget;

}  // namespace

void SetShellOpenProgram(const std::string& program) {
    std::lock_guard<std::mutex> lock(g_shellMutex);
    g_openProgram = program.empty() ? std::string("xdg-open") : program;
}

bool ShellOpen(const std::string& fileOrUrl) {
    // Only a local path or a web or file URL reaches the handler: texts from a site database
    // must not start whatever program another scheme is registered to.
    if (!fileOrUrl.empty() && fileOrUrl[0] == '/') {
        struct stat st;
        // A missing path is reported before the opener starts, with the reason taken from errno
        // straight after stat.
        if (stat(fileOrUrl.c_str(), &st) != 0) return ShellOpenFailed(fileOrUrl, CodeOfErrno(errno));
    } else if (!IsOpenableUrl(fileOrUrl)) {
        return ShellOpenFailed(fileOrUrl, 31);
    }
    const int code = RunOpener(fileOrUrl);
    return code == 0 || ShellOpenFailed(fileOrUrl, code);
}

bool ShellOpenInBrowser(const std::string& url) {
    // Stricter than ShellOpen: a plain local path has no scheme and is refused too.
    if (!IsOpenableUrl(url)) return ShellOpenFailed(url, 31);
    // A file association's text would say nothing to whoever only wants the page.
    return RunOpener(url) == 0 ||
           ShellOpenFailedWith(url, "The web browser could not be started; open the address in a browser by hand.");
}

bool ShellOpenWith(const std::string& program, const std::string& parameters) {
    const std::string trimmed = TrimAscii(program);
    // Stands for a blank program name, for which nothing is started: it becomes code 2, the file
    // that can not be found.
    int error = ENOENT;
    if (!trimmed.empty()) {
        std::vector<std::string> arguments{trimmed};
        // The parameters stay one argument, so "a b" reaches the program as a single entry, with
        // no splitting at blanks or quotes.
        if (!parameters.empty()) arguments.push_back(parameters);
        // Does not wait for an answer, so a program that starts and then fails still counts as
        // success.
        error = Spawn(arguments);
    }
    if (error == 0) return true;
    PlatformMessageBox(FormatPercentS(StringOf(171), {program, parameters, ShellErrorText(CodeOfErrno(error))}), "",
                       MB_OK | MB_ICONSTOP);
    return false;
}

HNOTIFY GetMainWindow() { return t_mainWindow; }
void SetMainWindow(HNOTIFY target) { t_mainWindow = target; }

void CloseMainWindow(const std::string& text) {
    // The box comes first, so its call has returned before the target is told to close.
    if (!text.empty()) PlatformMessageBox(text, "", MB_OK);
    if (t_mainWindow != kNoTarget) SendNotify(t_mainWindow, WM_CLOSE, 0, 0);
}

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet, 0 to 63; -1 marks a character that Base64Decode skips, such as a line
// feed.
int DecodeChar(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

void AppendBase64(std::string& out, std::string_view bytes) {
    const size_t n = bytes.size();
    const size_t start = out.size();
    // Rounds up to whole groups of four characters: 3 bytes need 4, and 4 bytes need 8. The write
    // pointer is taken afterwards, because growing the string may move its buffer.
    out.resize(start + (n + 2) / 3 * 4);
    char* o = out.data() + start;
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        // Three bytes form 24 bits, read back as four 6-bit indexes: "Man" gives "TWFu". The casts
        // stop bytes above 127 from being sign-extended into their neighbours.
        uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v & 63];
    }
    if (const size_t rest = n - i; rest > 0) {
        // One byte left over gives two characters and two pads, "M" to "TQ=="; two give three
        // characters and one pad, "Ma" to "TWE=".
        uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
}

std::string Base64Encode(const std::string& text) {
    // 54 bytes make a line of 72 characters.
    constexpr size_t kLineBytes = 54;
    const std::string_view bytes(text);
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4 + bytes.size() / kLineBytes + 1);
    size_t i = 0;
    // 54 is a multiple of 3, so whole lines carry no padding and the pieces join into one
    // continuous encoding.
    for (; i + kLineBytes <= bytes.size(); i += kLineBytes) {
        AppendBase64(out, bytes.substr(i, kLineBytes));
        out += '\n';
    }
    // A short last line ends in a line feed only when a padded group follows whole groups on it,
    // as passwords stored by earlier versions were written.
    if (const size_t rest = bytes.size() - i; rest > 0) {
        AppendBase64(out, bytes.substr(i));
        // A last line of 4 bytes gives 8 characters and a line feed; one of 6 bytes has no padding
        // and one of 1 byte has a single group, so neither gets a line feed.
        if (rest % 3 != 0 && rest > 3) out += '\n';
    }
    return out;
}

std::string Base64Decode(const std::string& text) {
    std::string out;
    uint32_t bits = 0;
    int pending = 0;
    bool sawPad = false;
    for (unsigned char c : text) {
        if (c == '=') {
            sawPad = true;
            break;
        }
        int v = DecodeChar(c);
        if (v < 0) continue;
        // Collects 6 bits per character; after four characters the 24 bits are written out as
        // three bytes.
        bits = (bits << 6) | static_cast<uint32_t>(v);
        if (++pending == 4) {
            out += static_cast<char>((bits >> 16) & 0xFF);
            out += static_cast<char>((bits >> 8) & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            pending = 0;
        }
    }
    // A partial group is used when a '=' ended it; without one, its bits add nothing to the
    // result.
    if (sawPad && pending > 0) {
        // One character carries 6 bits, too few for a byte, so a box is shown and the bytes
        // decoded so far are still answered.
        if (pending == 1) {
            PlatformMessageBox("Base64 encoding incomplete: at least 2 bits missing", "", MB_OK);
        } else if (pending == 2) {
            // Two characters hold 12 bits, the last 4 of them filler: "TQ==" collects 1232, and
            // 1232 >> 4 is 77, the letter 'M'.
            out += static_cast<char>((bits >> 4) & 0xFF);
        } else {
            // Three characters hold 18 bits, the last 2 of them filler, so the two bytes begin at
            // bits 10 and 2: "TWE=" gives "Ma".
            out += static_cast<char>((bits >> 10) & 0xFF);
            out += static_cast<char>((bits >> 2) & 0xFF);
        }
    }
    return out;
}

}  // namespace pernoly
