/*
 * Builds small dialogs from XML resources and connects two of them, scan progress and wait
 * message, to core code through installed factories. A dialog's constructor may fail to load its
 * resource, so IsOk has to be asked before the window is used. Scan progress flows from the core's
 * redraw handler through one queued call into Apply, while Stop flows back through OnCancel. The
 * wait message can keep a modal loop alive on the GUI thread while a worker does the job, and the
 * two meet only through queued calls, the cancel flag and the final join.
 */
#include "desktop/ShellWindows.h"

#include <wx/animate.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/mdi.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <thread>

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "app/BusyDlg.h"
#include "app/TavrellDoc.h"
#include "app/WaitMsgDlg.h"
#include "desktop/DesktopIds.h"
#include "desktop/GtkNative.h"
#include "desktop/WxText.h"
#include "platform/AppProfile.h"

namespace pernoly {

namespace {

// Built on first use. The pointers do not own their windows: the constructor adds a window once
// its resource has loaded and the destructor takes it out.
std::vector<CBusyDlgWx*>& LiveBusyWindows() {
    static std::vector<CBusyDlgWx*> windows;
    return windows;
}

// The wait message's view for the core.
class CWaitMsgView : public IWaitMsgView {
public:
    explicit CWaitMsgView(wxWindow* parent) : m_dialog(new CWaitMsgDlgWx(parent)) {
        if (!m_dialog->IsOk()) return;
        m_dialog->Show();
    }
    // Destroy rather than delete, because wxWidgets defers the deletion of a top-level window
    // until its pending events are handled.
    ~CWaitMsgView() override { m_dialog->Destroy(); }
    void ShowMessage(const std::string& text) override { m_dialog->SetMessage(text); }
    // Runs work on a second thread while the modal loop keeps the window alive, and returns only
    // when both have ended. The lambda may hold work and failure by reference because the join
    // comes before they leave scope.
    void RunModal(const std::function<void()>& work, std::atomic<bool>& cancel) override {
        // Without a window there is no loop to run, so the work runs on the calling thread and its
        // exceptions pass straight through.
        if (!m_dialog->IsOk()) {
            work();
            return;
        }
        m_dialog->OfferCancel(cancel);
        std::exception_ptr failure;
        CWaitMsgDlgWx* dialog = m_dialog;
        std::thread worker([&work, &failure, dialog] {
            try {
                work();
            } catch (...) {
                // An exception that left the thread function would terminate the program, so it is
                // carried over to the calling thread.
                failure = std::current_exception();
            }
            // Queued behind the messages the work posted; the loop below is running by then.
            dialog->CallAfter([dialog] { dialog->EndWork(); });
        });
        m_dialog->ShowModal();
        // The join must precede the read of failure: it makes the worker's write visible here and
        // lets the rethrow happen with no thread left running.
        worker.join();
        if (failure) std::rethrow_exception(failure);
    }
    // For calls from the worker: the label is touched only when the GUI thread handles the queued
    // call. The text is captured by copy, as the caller's string may be gone by then.
    void PostMessage(const std::string& text) override {
        CWaitMsgDlgWx* dialog = m_dialog;
        dialog->CallAfter([dialog, text] { dialog->SetMessage(text); });
    }

private:
    CWaitMsgDlgWx* m_dialog;
};

}  // namespace

void InstallShellWindows() {
    CBusyDlg::SetWindowFactory([](CBusyDlg& core) {
        auto* window = new CBusyDlgWx(core);
        if (!window->IsOk()) {
            // The window belongs to nobody else at this point, so a failed load has to be cleaned
            // up here.
            window->Destroy();
            return;
        }
        window->Show();
    });
    SetWaitMsgViewFactory([](void* parent) -> std::unique_ptr<IWaitMsgView> {
        // The cast is unchecked, so the pointer handed in must have been a wxWindow* when it
        // became void*. The view belongs to the caller.
        return std::make_unique<CWaitMsgView>(static_cast<wxWindow*>(parent));
    });
}

// Affects only windows requested afterwards; those already open keep their handlers.
void RemoveShellWindows() {
    CBusyDlg::SetWindowFactory(nullptr);
    SetWaitMsgViewFactory(nullptr);
}

// The progress dialog.

const std::vector<CBusyDlgWx*>& CBusyDlgWx::Windows() { return LiveBusyWindows(); }

CBusyDlgWx::CBusyDlgWx(CBusyDlg& core) : m_core(&core) {
    if (!wxXmlResource::Get()->LoadDialog(this, nullptr, IDD_SCAN_PROGRESS)) return;
    LiveBusyWindows().push_back(this);
    m_status = dynamic_cast<wxStaticBox*>(FindWindow(IDC_PROGRESS_STATUS));
    if (!m_status)
        for (wxWindow* child : GetChildren())
            if (auto* box = dynamic_cast<wxStaticBox*>(child)) m_status = box;
    m_start = dynamic_cast<wxTextCtrl*>(FindWindow(IDC_PROGRESS_START_URL));
    m_gauge = dynamic_cast<wxGauge*>(FindWindow(IDC_PROGRESS_BAR));
    m_animation = dynamic_cast<wxAnimationCtrl*>(FindWindow(IDC_PROGRESS_ANIMATION));
    if (wxWindow* pause = FindWindow(IDC_PROGRESS_PAUSE)) pause->Hide();
    if (m_gauge) m_gauge->SetRange(kBarRange);
    if (m_start) m_start->ChangeValue(Wx(core.StartAddress()));
    Bind(wxEVT_BUTTON, &CBusyDlgWx::OnStop, this, wxID_CANCEL);
    // The dialog closes only when its scan has ended; the close box and Escape are Stop.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // A close that can be refused only asks the core to cancel, and the window stays until the
        // gone handler runs. A forced close cannot be vetoed and destroys the window at once.
        if (event.CanVeto()) {
            event.Veto();
            if (m_core) m_core->OnCancel();
            return;
        }
        Destroy();
    });
    core.SetStopAnimationHandler([this] {
        if (m_animation) m_animation->Stop();
    });
    // A scan posts several messages per page: one repaint per burst.
    core.SetRedrawHandler([this](const CBusyDlg&) {
        // The first message of a burst queues Apply and the rest return here. With five messages
        // in a row, one Apply runs and draws the values as they stand after the fifth.
        if (m_pending) return;
        m_pending = true;
        CallAfter([this] { Apply(); });
    });
    core.SetGoneHandler([this] {
        // Cleared before Destroy, since the actual deletion comes later: an Apply still queued and
        // the destructor must not reach a core that has gone.
        m_core = nullptr;
        Destroy();
    });
    GetSizer()->SetSizeHints(this);
    wxSize size = ConvertDialogToPixels(wxSize(306, 110));
    // Takes the larger value in each direction: if the dialog units give 460 by 180 pixels and the
    // best size is 500 by 150, the window becomes 500 by 180.
    size.IncTo(GetBestSize());
    SetSize(size);
    // Owned by the main window, so the boxes shown during the scan come above it.
    if (wxTheApp) SetTransientOwner(this, wxTheApp->GetTopWindow());
    CentreOverActiveFrame();
    Apply();
    if (m_animation) m_animation->Play();
}

CBusyDlgWx::~CBusyDlgWx() {
    auto& live = LiveBusyWindows();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // A core that outlives its window would otherwise call handlers holding a dangling this.
    if (m_core) {
        m_core->SetRedrawHandler(nullptr);
        m_core->SetStopAnimationHandler(nullptr);
        m_core->SetGoneHandler(nullptr);
    }
}

wxStaticText* CBusyDlgWx::Value(int id) const { return dynamic_cast<wxStaticText*>(FindWindow(id)); }

void CBusyDlgWx::CentreOverActiveFrame() {
    wxWindow* over = nullptr;
    if (auto* frame = dynamic_cast<wxMDIParentFrame*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr))
        over = frame->GetActiveChild() ? static_cast<wxWindow*>(frame->GetActiveChild()) : frame;
    if (!over || !over->IsShownOnScreen()) {
        Centre(wxBOTH);
        return;
    }
    const wxRect area = over->GetScreenRect();
    const wxSize size = GetSize();
    // Half the spare room goes on each side: an area at x 100, 800 wide, puts a 300 wide dialog at
    // 100 + 500 / 2 = 350. A dialog wider than the area sticks out equally on both sides.
    SetPosition(wxPoint(area.x + (area.width - size.x) / 2, area.y + (area.height - size.y) / 2));
}

void CBusyDlgWx::Apply() {
    // Reset before drawing, so a message arriving from here on queues a fresh repaint instead of
    // being lost.
    m_pending = false;
    if (!m_core) return;
    ++m_repaints;
    if (m_status) m_status->SetLabel(Wx(m_core->StatusText()));
    const std::pair<int, const std::string*> values[] = {
        {IDC_PROGRESS_FOUND, &m_core->FoundText()},
        {IDC_PROGRESS_BAD, &m_core->BadText()},
        {IDC_PROGRESS_CHECKED, &m_core->CheckedText()},
        {IDC_PROGRESS_KEYPHRASES, &m_core->KeyPhrasesText()}};
    for (const auto& [id, text] : values)
        if (wxStaticText* label = Value(id)) label->SetLabel(Wx(*text));
    // wxGauge refuses a value above its range; the bar stands full at the end.
    if (m_gauge) m_gauge->SetValue(std::clamp(m_core->BarPosition(), 0, kBarRange));
    Layout();
}

void CBusyDlgWx::OnStop(wxCommandEvent&) {
    if (m_core) m_core->OnCancel();
    // Shows the core's answer to Stop without waiting for a queued repaint. Apply checks m_core
    // itself, in case the cancel ended the core dialog.
    Apply();
}

// The browser warning.

CBrowserWarningBox::CBrowserWarningBox(wxWindow* parent) {
    m_ok = wxXmlResource::Get()->LoadDialog(this, parent, IDD_BROWSER_WARNING);
    if (!m_ok) return;
    // Where to get the web view is a setting.
    const std::string where = GetProfileString("Settings", "WebViewDownload",
                                               "https://packages.debian.org/bookworm/libwebkit2gtk-4.0-37");
    if (auto* text = XRCCTRL(*this, "IDC_DOWNLOAD", wxStaticText))
        text->SetLabel("You can download the WebKitGTK web view at: " + Wx(where));
    GetSizer()->SetSizeHints(this);
    Centre();
}

int CBrowserWarningBox::ShowModal() {
    const int answer = wxDialog::ShowModal();
    auto* check = dynamic_cast<wxCheckBox*>(FindWindow(kDontShowId));
    // Evaluated after the modal loop has ended but while the controls still exist. Any answer
    // other than OK gives 0, even with the box ticked.
    m_dontShow = answer == wxID_OK && check && check->IsChecked() ? 1 : 0;
    return answer;
}

int ShowBrowserWarning(wxWindow* parent) {
    CBrowserWarningBox box(parent);
    // A dialog that could not be loaded gives the same answer as an unticked box.
    if (!box.IsOk()) return 0;
    box.ShowModal();
    return box.m_dontShow;
}

// Database Source.

CSourceDlg::CSourceDlg(wxWindow* parent, CTavrellDoc& document) : m_document(document) {
    if (!wxXmlResource::Get()->LoadDialog(this, parent, IDD_DATABASE_SOURCE)) return;
    m_list = dynamic_cast<wxListCtrl*>(FindWindow(IDC_DATABASE_SOURCE_LIST));
    if (!m_list) return;
    // Without a connected database the filter keeps its default state, and the list is filled from
    // that.
    if (CQDB* db = document.GetDatabase(); db && db->IsConnected()) {
        CQDBParameterStore store(*db);
        m_filter.LoadFromDatabase(store);
    }
    m_list->InsertColumn(0, "URL", wxLIST_FORMAT_LEFT, 300);
    m_list->InsertColumn(1, "Last Update", wxLIST_FORMAT_LEFT, 120);
    long row = 0;
    for (const std::string& url : m_filter.SearchList()) m_list->InsertItem(row++, Wx(url));
    // "...", Add, Replace, Delete, Delete All and Update have no action.
    Bind(wxEVT_BUTTON, &CSourceDlg::OnOK, this, wxID_OK);
    GetSizer()->SetSizeHints(this);
    CentreOnParent();
}

void CSourceDlg::OnOK(wxCommandEvent&) {
    // The connection is tested again at OK, independently of the test at opening. With none, the
    // dialog closes and nothing is stored.
    if (CQDB* db = m_document.GetDatabase(); db && db->IsConnected()) {
        CQDBParameterStore store(*db);
        m_filter.SaveToDatabase(store);
    }
    EndModal(wxID_OK);
}

// The wait message.

CWaitMsgDlgWx::CWaitMsgDlgWx(wxWindow* parent) {
    if (!wxXmlResource::Get()->LoadDialog(this, parent, IDD_WAIT_MESSAGE)) return;
    m_text = dynamic_cast<wxStaticText*>(FindWindow(IDC_WAIT_MESSAGE_TEXT));
    SetSize(ConvertDialogToPixels(wxSize(278, 28)));
    Centre();
}

void CWaitMsgDlgWx::SetMessage(const std::string& text) {
    if (!m_text) return;
    m_text->SetLabel(Wx(text));
    Refresh();
    // Refresh only marks the window as dirty; Update paints it before the caller goes on.
    Update();
    // UI events only, rate-limited: no command can run inside the transfer.
    m_yield.Run(false, wxEVT_CATEGORY_UI, this);
}

void CWaitMsgDlgWx::OfferCancel(std::atomic<bool>& cancel) {
    auto* button = new wxButton(this, wxID_CANCEL, "Cancel");
    // Inserts before the sizer's last item: with three items the button gets index 2 and the
    // former last one moves to 3. The sizer must hold at least one item.
    GetSizer()->Insert(GetSizer()->GetItemCount() - 1, button, 0, wxALIGN_CENTRE_HORIZONTAL | wxTOP, 4);
    // Cancel, Escape and the window's close all ask the work to end; the window stays until it
    // has, so that nothing runs on behind a closed window.
    auto ask = [this, button, &cancel] {
        cancel = true;
        button->Disable();
        SetMessage("Cancelling ...");
    };
    button->Bind(wxEVT_BUTTON, [ask](wxCommandEvent&) { ask(); });
    Bind(wxEVT_CLOSE_WINDOW, [ask](wxCloseEvent& event) {
        event.Veto();
        ask();
    });
    SetSize(ConvertDialogToPixels(wxSize(278, 44)));
    Layout();
    Centre();
}

void CWaitMsgDlgWx::EndWork() {
    // Set before the modal test, so that an end arriving ahead of the loop is remembered and
    // ShowModal returns at once. It is not set back, so one dialog serves one piece of work.
    m_done = true;
    if (IsModal()) EndModal(wxID_OK);
}

int CWaitMsgDlgWx::ShowModal() {
    // The work may have ended before the loop started.
    if (m_done) return wxID_OK;
    return wxDialog::ShowModal();
}

std::string CWaitMsgDlgWx::Message() const { return m_text ? std::string(m_text->GetLabel().utf8_str()) : std::string(); }

}  // namespace pernoly
