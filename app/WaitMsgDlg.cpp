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

}  // namespace pernoly
