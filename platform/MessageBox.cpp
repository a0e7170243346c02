/*
 * Routes message boxes and log lines to a window handler, a test sink, standard error or the
 * system log, depending on what is installed. A box asked for off the GUI thread becomes a shared
 * BoxRequest in g_queue; ServeQueuedBoxes answers it on the GUI thread and wakes the asker through
 * g_answered. g_mutex guards the handler, sink and echo state, g_queueMutex the queue, wake
 * function and guard depth. The two are never held together, and handlers, sinks and the wake
 * function are called with neither held.
 */
#include "platform/MessageBox.h"

#include "platform/RunState.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pernoly {

namespace {

std::mutex g_mutex;
MessageBoxHandler g_handler;
LogSink g_sink;
std::string g_echoProgram;
int g_echoedErrors = 0;
std::string g_firstError;
std::atomic<bool> g_silenced{false};

void Echo(const std::string& shown, bool error) {
    // Checked before any lock is taken, so silenced threads leave at once.
    if (g_silenced.load()) return;
    const std::string text = MaskUrlPasswords(shown);
    std::string program;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_echoProgram.empty()) return;
        program = g_echoProgram;
        // Only errors really echoed are counted, since an empty program name has returned above.
        // The text is stored while the count is still 0, so later errors leave the first one in
        // place.
        if (error && g_echoedErrors++ == 0) g_firstError = text;
    }
    std::fprintf(stderr, "%s: %s\n", program.c_str(), text.c_str());
}

// The log line itself: the sink of a test, else syslog.
void LogLine(int priority, const std::string& shown) {
    if (g_silenced.load()) return;
    const std::string text = MaskUrlPasswords(shown);
    LogSink sink;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The sink is copied and called after the lock is released, so it may itself log or
        // replace the sink without a deadlock.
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
        // Escaping line ends keeps one entry on one line: priority 3 with a two-line text still
        // yields a single line that starts with "3 ".
        for (char c : text) line += c == '\n' ? std::string("\\n") : std::string(1, c);
        line += '\n';
        // O_APPEND puts each write at the current end of the file, so several processes can share
        // it. If the file can't be opened, the entry goes to the system log below.
        int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ssize_t written = write(fd, line.data(), line.size());
            (void)written;
            close(fd);
            return;
        }
    }
#endif
    WriteSystemLog(priority, text);
}

// A box asked for on another thread, waiting for the GUI thread's answer.
struct BoxRequest {
    // The answer counts only once answered is true. Both the asking thread and the queue hold the
    // request by shared_ptr, so it outlives its removal from the queue.
    std::string text, caption;
    unsigned flags = 0;
    int answer = 0;
    bool answered = false;
};

std::mutex g_queueMutex;
std::condition_variable g_answered;
std::deque<std::shared_ptr<BoxRequest>> g_queue;
std::function<void()> g_wake;
std::thread::id g_guiThread;
std::atomic<bool> g_haveGuiThread{false};
int g_guardDepth = 0;  // guarded waits of the GUI thread, under g_queueMutex

void LogUnanswered(const std::string& text, const std::string& caption, unsigned flags) {
    // The mask picks the icon out of the flags: 0x10 (MB_ICONERROR, also MB_ICONSTOP) counts as an
    // error, 0x30 does not. The log line below is LOG_INFO whatever the icon.
    Echo(text, (flags & 0xF0) == MB_ICONERROR);
    LogLine(LOG_INFO, caption.empty() ? text : caption + ": " + text);
}

// Under g_queueMutex: answers every queued box -1, logged.
void AnswerQueuedUnattended(std::unique_lock<std::mutex>& lock) {
    // The caller must already have closed the queue, by raising g_guardDepth or clearing
    // g_haveGuiThread. The lock is dropped for logging, and a request queued in that gap would be
    // missed by this sweep.
    std::deque<std::shared_ptr<BoxRequest>> queued;
    queued.swap(g_queue);
    lock.unlock();
    std::vector<int> answers;
    for (auto& request : queued) {
        LogUnanswered(request->text, request->caption, request->flags);
        answers.push_back(UnattendedAnswer(request->text, request->flags, -1));
    }
    // Waiters read their request under this lock, so the answers worked out without it are stored
    // only now. All waiters share one condition variable, hence notify_all; each one checks its
    // own request.
    lock.lock();
    for (size_t i = 0; i < queued.size(); ++i) {
        queued[i]->answer = answers[i];
        queued[i]->answered = true;
    }
    g_answered.notify_all();
}

bool OnGuiThread() {
    return g_haveGuiThread.load(std::memory_order_acquire) && std::this_thread::get_id() == g_guiThread;
}

}  // namespace

void SetMessageBoxGuiThread(std::function<void()> wake) {
    std::unique_lock<std::mutex> lock(g_queueMutex);
    if (wake) {
        // The thread id and wake function are set before the release store, so a thread that sees
        // the flag through an acquire load also sees the id.
        g_guiThread = std::this_thread::get_id();
        g_wake = std::move(wake);
        g_haveGuiThread.store(true, std::memory_order_release);
        return;
    }
    g_haveGuiThread.store(false, std::memory_order_release);
    g_wake = nullptr;
    g_guiThread = std::thread::id();
    // Nobody is left to answer what is queued.
    AnswerQueuedUnattended(lock);
}

bool IsMessageBoxGuiThread() { return OnGuiThread(); }

// Takes one request at a time and holds no lock while its box is open, so other threads can go on
// queuing; the loop ends only when the queue is found empty. On this thread PlatformMessageBox
// calls the handler directly, so the request isn't queued again.
void ServeQueuedBoxes() {
    if (!OnGuiThread()) return;
    for (;;) {
        std::shared_ptr<BoxRequest> request;
        {
            std::lock_guard<std::mutex> lock(g_queueMutex);
            if (g_queue.empty()) return;
            request = g_queue.front();
            g_queue.pop_front();
        }
        const int answer = PlatformMessageBox(request->text, request->caption, request->flags);
        std::lock_guard<std::mutex> lock(g_queueMutex);
        request->answer = answer;
        request->answered = true;
        g_answered.notify_all();
    }
}

CGuiWaitGuard::CGuiWaitGuard() {
    if (!OnGuiThread()) return;
    // Remembers that this guard was counted, so the destructor lowers the depth only for a guard
    // that raised it.
    m_active = true;
    std::unique_lock<std::mutex> lock(g_queueMutex);
    // A depth rather than a flag, because guards can nest: after the inner of two ends, the depth
    // is 1 and boxes are still refused. It is raised before the sweep so that nothing new can be
    // queued while the sweep has the lock released.
    ++g_guardDepth;
    AnswerQueuedUnattended(lock);
}

CGuiWaitGuard::~CGuiWaitGuard() {
    if (!m_active) return;
    std::lock_guard<std::mutex> lock(g_queueMutex);
    --g_guardDepth;
}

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

// There is no way back: nothing resets the flag.
void SilenceMessagesForExit() {
    g_silenced.store(true);
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_handler = std::move(handler);
}

bool HasMessageBoxHandler() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return static_cast<bool>(g_handler);
}

// Low four bits choose the row, bits 8 to 11 the button. MB_YESNO with MB_DEFBUTTON2 is 0x104: row
// 4, column 1, so IDNO. Rows with fewer than three buttons repeat their last one, an unknown set
// is treated as MB_OK, and a button number above 2 as the first button.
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

int SafeAnswer(unsigned flags) {
    switch (flags & 0xF) {
        case MB_OKCANCEL:
        case MB_YESNOCANCEL:
        case MB_RETRYCANCEL:
            return IDCANCEL;
        case MB_YESNO:
            return IDNO;
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        // A box with only OK has no other choice to give; unknown button sets end here too.
        default:
            return IDOK;
    }
}

int UnattendedAnswer(const std::string& text, unsigned flags, int otherwise) {
    // A destructive OK/Cancel box answers IDCANCEL even when its default button is OK and whatever
    // the caller passed as otherwise; other boxes return otherwise without a log entry here.
    if (!(flags & MB_DESTRUCTIVE)) return otherwise;
    const int answer = SafeAnswer(flags);
    const char* name = answer == IDCANCEL ? "Cancel" : answer == IDNO ? "No" : answer == IDABORT ? "Abort" : "OK";
    LogLine(LOG_NOTICE, std::string("Nobody was there to confirm a change that destroys data; answered ") + name +
                            ": " + text);
    return answer;
}

// PlatformMessageBox doesn't ask this: it looks only at the handler, so an installed handler is
// called even in a scheduled run.
bool NobodyToAnswer() { return RunState().scheduledRun.load() != 0 || !HasMessageBoxHandler(); }

int PlatformMessageBox(const std::string& shownText, const std::string& shownCaption, unsigned flags) {
    // Whoever reads a box, on screen or in the log, sees no password of a URL in it.
    const std::string text = MaskUrlPasswords(shownText), caption = MaskUrlPasswords(shownCaption);
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Calling a copy keeps g_mutex free while a box stays open; otherwise every thread that
        // logs would wait for the user.
        handler = g_handler;
    }
    if (!handler) {
        LogUnanswered(text, caption, flags);
        return UnattendedAnswer(text, flags, DefaultButtonAnswer(flags));
    }
    // Without a GUI thread the handler runs on whichever thread asks.
    if (!g_haveGuiThread.load(std::memory_order_acquire) || OnGuiThread()) return handler(text, caption, flags);

    // Another thread: the GUI thread shows the box, unless it is waiting (perhaps on us).
    auto request = std::make_shared<BoxRequest>();
    request->text = text;
    request->caption = caption;
    request->flags = flags;
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        // Checked again under the lock, since the GUI thread may have been cleared or begun a
        // guarded wait since the test above. Checking and queuing under one lock means a request
        // is either refused here or seen by the sweep in AnswerQueuedUnattended.
        if (!g_haveGuiThread.load() || g_guardDepth > 0) {
            request->answered = true;
            request->answer = -1;
        } else {
            g_queue.push_back(request);
            wake = g_wake;
        }
    }
    if (request->answered) {
        LogUnanswered(text, caption, flags);
        return UnattendedAnswer(text, flags, -1);
    }
    // Called after g_queueMutex is released, because the woken thread needs that mutex in
    // ServeQueuedBoxes.
    if (wake) wake();
    std::unique_lock<std::mutex> lock(g_queueMutex);
    g_answered.wait(lock, [&] { return request->answered; });
    return request->answer;
}

void SetLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sink = std::move(sink);
}

void SystemLog(int priority, const std::string& text) {
    // Syslog priorities grow less urgent as they rise: LOG_ERR (3) is echoed and counted,
    // LOG_WARNING (4) only echoed, LOG_NOTICE (5) only logged.
    if (priority <= LOG_WARNING) Echo(text, priority <= LOG_ERR);
    LogLine(priority, text);
}

}  // namespace pernoly
