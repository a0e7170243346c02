// A one-line please-wait window while files are uploaded. The core keeps the message; the
// desktop draws it through the view factory. Without one (scheduled runs, tests) nothing shows.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pernoly {

class IWaitMsgView {
public:
    virtual ~IWaitMsgView() = default;
    virtual void ShowMessage(const std::string& text) = 0;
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

private:
    std::string m_message;
    std::unique_ptr<IWaitMsgView> m_view;
};

}  // namespace pernoly
