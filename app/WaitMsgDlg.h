// A one-line please-wait window while files are uploaded. The core keeps the message; the
// desktop draws it through the view factory. Without one (scheduled runs, tests) nothing shows.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace pernoly {

class IWaitMsgView {
public:
    virtual ~IWaitMsgView() = default;
    virtual void ShowMessage(const std::string& text) = 0;
    // Shows the window modal, with a Cancel that sets cancel, until work (run on a thread of
    // its own) has returned; rethrows what work threw.
    virtual void RunModal(const std::function<void()>& work, std::atomic<bool>& cancel) = 0;
    // ShowMessage from the thread of RunModal's work.
    virtual void PostMessage(const std::string& text) = 0;
};

using WaitMsgViewFactory = std::function<std::unique_ptr<IWaitMsgView>(void* parent)>;
void SetWaitMsgViewFactory(WaitMsgViewFactory factory);

class CWaitMsgDlg {
public:
    // The window exists from here until the object is deleted.
    CWaitMsgDlg(const std::string& message, void* parent);
    ~CWaitMsgDlg();
    CWaitMsgDlg(const CWaitMsgDlg&) = delete;
    CWaitMsgDlg& operator=(const CWaitMsgDlg&) = delete;

    void SetMessage(const std::string& text);
    const std::string& GetMessage() const { return m_message; }

    // Runs work while the window stays drawn and takes a click on its Cancel: on a thread of
    // its own under the window, here without one. work heeds Cancelled() and tells its
    // progress through Progress.
    void RunCancellable(const std::function<void()>& work);
    bool Cancelled() const { return m_cancel.load(); }
    // SetMessage from RunCancellable's work, whatever its thread.
    void Progress(const std::string& text);

private:
    std::string m_message;
    std::unique_ptr<IWaitMsgView> m_view;
    std::atomic<bool> m_cancel{false};
    bool m_running = false;
};

}  // namespace pernoly
