#include "desktop/ChildFrame.h"

#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include "desktop/CategoryView.h"
#include "desktop/DesktopArt.h"
#include "desktop/MainFrame.h"
#include "desktop/TavrellDocWx.h"
#include "desktop/TavrellView.h"

namespace pernoly {

CFixedSplitterWnd::CFixedSplitterWnd(wxWindow* parent) : wxPanel(parent, wxID_ANY) {}

void CFixedSplitterWnd::SetPanes(wxWindow* left, wxWindow* top, wxWindow* bottom) {
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(top, 0, wxEXPAND);
    right->Add(bottom, 1, wxEXPAND);
    auto* outer = new wxBoxSizer(wxHORIZONTAL);
    outer->Add(left, 0, wxEXPAND);
    outer->Add(right, 1, wxEXPAND);
    SetSizer(outer);
}

CChildFrame::CChildFrame(wxDocument* document, CTavrellView* view, wxMDIParentFrame* parent)
    : wxDocMDIChildFrame(document, view, parent, wxID_ANY, document->GetUserReadableName()), m_view(view) {
    SetIcon(ProgramIcon());
    if (wxMenuBar* menus = wxXmlResource::Get()->LoadMenuBar("IDR_129")) {
        SetMenuBar(menus);
        const int file = menus->FindMenu("File");
        if (file != wxNOT_FOUND && document->GetDocumentManager()) {
            wxMenu* menu = menus->GetMenu(static_cast<size_t>(file));
            document->GetDocumentManager()->FileHistoryUseMenu(menu);
            document->GetDocumentManager()->FileHistoryAddFilesToMenu(menu);
        }
    }
    wxAcceleratorEntry keys[] = {{wxACCEL_CTRL, WXK_INSERT, wxID_COPY}};
    SetAcceleratorTable(wxAcceleratorTable(1, keys));
    Bind(wxEVT_ACTIVATE, &CChildFrame::OnMDIActivate, this);
    // The document window's menus write their help into the main frame's status bar, and the
    // text goes when the pointer leaves the item and when the menu closes.
    // The pane's text from before the menu opened comes back then (the idle text, or the page's).
    Bind(wxEVT_MENU_HIGHLIGHT, [this](wxMenuEvent& event) {
        wxFrame* frame = GetMDIParent();
        if (!frame || !frame->GetStatusBar()) return;
        const wxMenuItem* item = GetMenuBar() && event.GetMenuId() >= 0 ? GetMenuBar()->FindItem(event.GetMenuId()) : nullptr;
        if (!m_menuHelpShown) m_statusBeforeMenu = frame->GetStatusBar()->GetStatusText(0);
        m_menuHelpShown = true;
        frame->SetStatusText(item && !item->IsSeparator() && !item->IsSubMenu() ? item->GetHelp() : wxString(), 0);
    });
    Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& event) {
        // A submenu closes while its menu stays open.
        if (event.GetMenu() && event.GetMenu()->GetParent()) return;
        wxFrame* frame = GetMDIParent();
        if (!m_menuHelpShown || !frame) return;
        m_menuHelpShown = false;
        frame->SetStatusText(m_statusBeforeMenu, 0);
    });
}

CChildFrame::~CChildFrame() {
    if (wxMenuBar* menus = GetMenuBar()) {
        const int file = menus->FindMenu("File");
        if (file != wxNOT_FOUND && wxDocManager::GetDocumentManager())
            wxDocManager::GetDocumentManager()->FileHistoryRemoveMenu(menus->GetMenu(static_cast<size_t>(file)));
    }
}

bool CChildFrame::OnCreateClient() {
    auto* doc = dynamic_cast<CTavrellDocWx*>(GetDocument());
    CTavrellDoc* core = doc ? &doc->Core() : nullptr;
    m_panes = new CFixedSplitterWnd(this);
    m_sideBar = new CCategoryView(m_panes, core);
    m_heading = new CHeadingView(m_panes);
    m_viewWindow = new wxPanel(m_panes, wxID_ANY, wxDefaultPosition, wxSize(200, 0), wxBORDER_NONE);
    m_panes->SetPanes(m_sideBar, m_heading, m_viewWindow);
    // The frame's own window would be one stop of the Tab order that keeps the keyboard out of
    // the panes; the side bar's list and the browser are the stops.
    SetCanFocus(false);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_panes, 1, wxEXPAND);
    SetSizer(sizer);
    return true;
}

bool CChildFrame::TryBefore(wxEvent& event) {
    if (auto* frame = dynamic_cast<CMainFrame*>(GetMDIParent()); frame && frame->RouteCommand(event)) return true;
    return wxDocMDIChildFrame::TryBefore(event);
}

void CChildFrame::OnMDIActivate(wxActivateEvent& event) {
    event.Skip();
    if (event.GetActive() && GetDocument()) SetTitle(GetDocument()->GetUserReadableName());
}

}  // namespace pernoly
