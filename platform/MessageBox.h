// Message boxes and the system log. Every box of the program goes through PlatformMessageBox,
// which knows the run mode: the desktop program installs a handler that shows a window; with
// no handler (scheduled runs, the service, tests) nothing is shown, the text is logged and the
// box's default button answers at once, so no thread ever blocks on a box.
#pragma once

#include <functional>
#include <string>

namespace pernoly {

// Button sets, icons and answers of the platform's message box.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONSTOP = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON1 = 0x0,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_SYSTEMMODAL = 0x1000,
    // Yes (or OK) deletes, overwrites or regenerates the user's data. With nobody to answer,
    // such a box takes its safe choice (SafeAnswer) instead of its default button or -1.
    MB_DESTRUCTIVE = 0x10000000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

using MessageBoxHandler = std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;

// Installs the window implementation (the desktop program); an empty handler removes it.
void SetMessageBoxHandler(MessageBoxHandler handler);
bool HasMessageBoxHandler();

// Shows a box through the handler, or logs the text and answers the default button. With a
// GUI thread set, a box asked for on another thread is queued for the GUI thread, and the
// asking thread waits for the answer; while the GUI thread is in a guarded wait such a box
// is logged and answers -1 at once, as in an unattended run.
int PlatformMessageBox(const std::string& text, const std::string& caption, unsigned flags);

// The desktop program makes the calling thread the GUI thread: the one that shows boxes. The
// wake function must make that thread call ServeQueuedBoxes soon (it is called on the asking
// thread). An empty wake function clears the GUI thread.
void SetMessageBoxGuiThread(std::function<void()> wake);
bool IsMessageBoxGuiThread();
// On the GUI thread: shows every queued box and hands its answer back.
void ServeQueuedBoxes();

// Entered by every blocking wait of the GUI thread on another thread (a server request, a
// thread join, a scan's stop): the thread waited on may ask for a box, which the GUI thread
// cannot show while it waits. So every queued box, and every box asked for while the guard
// lasts, is logged and answers -1. Does nothing on any other thread.
class CGuiWaitGuard {
public:
    CGuiWaitGuard();
    ~CGuiWaitGuard();
    CGuiWaitGuard(const CGuiWaitGuard&) = delete;
    CGuiWaitGuard& operator=(const CGuiWaitGuard&) = delete;

private:
    bool m_active = false;
};
// The answer of a box's default button for these flags.
int DefaultButtonAnswer(unsigned flags);
// The choice that keeps the data: Cancel where the box has one, else No, Abort or OK.
int SafeAnswer(unsigned flags);
// What a box answers when nobody can: the safe choice of a destructive box, else `otherwise`
// (the default button of a tool's box, -1 in a scheduled run or a guarded wait). The
// destructive question is logged with the answer taken.
int UnattendedAnswer(const std::string& text, unsigned flags, int otherwise);
// True where a box would be answered without a person: no window handler (tools, the service,
// tests) or a scheduled run.
bool NobodyToAnswer();

// The system log (SystemLog.h: as syslog(3) writes it, ident "Pernoly", without its waits),
// unless a sink is installed (tests).
using LogSink = std::function<void(int priority, const std::string& text)>;
void SetLogSink(LogSink sink);
void SystemLog(int priority, const std::string& text);

// For a program run in a terminal, where the log may have no reader: every box shown without a
// window and every log line of LOG_WARNING or more urgent also goes to standard error, after
// "program: ". Error boxes and LOG_ERR lines are counted. An empty name turns it off.
void EchoToStandardError(const std::string& program);
int EchoedErrorCount();
// The first error box or LOG_ERR line echoed, empty when none was.
std::string FirstEchoedError();
// From now on no log line or echo goes anywhere: the process is about to end on a stop
// that says why itself, and what its other threads find meanwhile (the files the stop removes
// gone) is the stop's own doing, no fault to report.
void SilenceMessagesForExit();

}  // namespace pernoly
