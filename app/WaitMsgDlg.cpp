#include "app/WaitMsgDlg.h"

namespace pernoly {

namespace {
WaitMsgViewFactory& Factory() {
    static WaitMsgViewFactory factory;
    return factory;
}
}  // namespace

void SetWaitMsgViewFactory(WaitMsgViewFactory factory) { Factory() = std::move(factory); }

CWaitMsgDlg::CWaitMsgDlg(const std::string& message, void* parent) : m_message(message) {
    if (Factory()) m_view = Factory()(parent);
    if (m_view) m_view->ShowMessage(m_message);
}

// The view's destructor destroys the window.
CWaitMsgDlg::~CWaitMsgDlg() = default;

void CWaitMsgDlg::SetMessage(const std::string& text) {
    m_message = text;
    if (m_view) m_view->ShowMessage(m_message);
}

void CWaitMsgDlg::RunCancellable(const std::function<void()>& work) {
    if (!m_view) {
        work();
        return;
    }
    m_running = true;
    try {
        m_view->RunModal(work, m_cancel);
    } catch (...) {
        m_running = false;
        throw;
    }
    m_running = false;
}

void CWaitMsgDlg::Progress(const std::string& text) {
    // The window belongs to the thread that made it; the work's thread only posts to it.
    if (m_running)
        m_view->PostMessage(text);
    else
        SetMessage(text);
}

}  // namespace pernoly
