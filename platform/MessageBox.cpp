#include "platform/MessageBox.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace pernoly {

namespace {

std::mutex g_mutex;
MessageBoxHandler g_handler;
LogSink g_sink;
std::string g_echoProgram;
int g_echoedErrors = 0;
std::string g_firstError;

void Echo(const std::string& text, bool error) {
    std::string program;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_echoProgram.empty()) return;
        program = g_echoProgram;
        if (error && g_echoedErrors++ == 0) g_firstError = text;
    }
    std::fprintf(stderr, "%s: %s\n", program.c_str(), text.c_str());
}

// The log line itself: the sink of a test, else syslog.
void LogLine(int priority, const std::string& text) {
    LogSink sink;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        sink = g_sink;
    }
    if (sink) {
        sink(priority, text);
        return;
    }
#ifdef PERNOLY_TEST_HOOKS
    // Test builds: a process under test (the service, a scheduled run) logs into a file, one
    // line per entry: the priority, a blank, the text with line ends escaped.
    if (const char* file = getenv("PERNOLY_TEST_LOG_FILE"); file && *file) {
        std::string line = std::to_string(priority) + " ";
        for (char c : text) line += c == '\n' ? std::string("\\n") : std::string(1, c);
        line += '\n';
        int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ssize_t written = write(fd, line.data(), line.size());
            (void)written;
            close(fd);
            return;
        }
    }
#endif
    static std::once_flag opened;
    std::call_once(opened, [] { openlog("Pernoly", LOG_PID, LOG_USER); });
    syslog(priority, "%s", text.c_str());
}

}  // namespace

void EchoToStandardError(const std::string& program) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_echoProgram = program;
}

int EchoedErrorCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_echoedErrors;
}

std::string FirstEchoedError() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_firstError;
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_handler = std::move(handler);
}

bool HasMessageBoxHandler() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return static_cast<bool>(g_handler);
}

int DefaultButtonAnswer(unsigned flags) {
    static const int kButtons[6][3] = {
        {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    unsigned set = flags & 0xF;
    unsigned def = (flags >> 8) & 0xF;
    if (set > 5) set = 0;
    if (def > 2) def = 0;
    return kButtons[set][def];
}

int PlatformMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = g_handler;
    }
    if (handler) return handler(text, caption, flags);
    Echo(text, (flags & 0xF0) == MB_ICONERROR);
    LogLine(LOG_INFO, caption.empty() ? text : caption + ": " + text);
    return DefaultButtonAnswer(flags);
}

void SetLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sink = std::move(sink);
}

void SystemLog(int priority, const std::string& text) {
    if (priority <= LOG_WARNING) Echo(text, priority <= LOG_ERR);
    LogLine(priority, text);
}

}  // namespace pernoly
