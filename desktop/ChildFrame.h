// CChildFrame: a document window (a tab of the GTK MDI notebook) in three fixed panes: the
// category side bar on the left (68 pixels), the heading (34 pixels) above the browser view.
#pragma once

#include <wx/docmdi.h>
#include <wx/panel.h>

namespace pernoly {

class CCategoryView;
class CHeadingView;
class CTavrellView;

// The fixed pane layout: sizers without a sash, so nothing can be dragged.
class CFixedSplitterWnd : public wxPanel {
public:
    explicit CFixedSplitterWnd(wxWindow* parent);
    // Left pane fixed in width; right pane a fixed-height top above a stretching bottom.
    void SetPanes(wxWindow* left, wxWindow* top, wxWindow* bottom);
};

class CChildFrame : public wxDocMDIChildFrame {
public:
    CChildFrame(wxDocument* document, CTavrellView* view, wxMDIParentFrame* parent);
    ~CChildFrame() override;

    // Builds the panes; false when one could not be made.
    bool OnCreateClient();
    // On activation the frame's caption follows the document's title.
    void OnMDIActivate(wxActivateEvent& event);

    CCategoryView* SideBar() const { return m_sideBar; }
    CHeadingView* Heading() const { return m_heading; }
    wxPanel* ViewWindow() const { return m_viewWindow; }

protected:
    // The document window's menu and accelerators reach it first: they take the main frame's
    // command route, as the frame's own bars do.
    bool TryBefore(wxEvent& event) override;

private:
    CTavrellView* m_view;
    CFixedSplitterWnd* m_panes = nullptr;
    CCategoryView* m_sideBar = nullptr;
    CHeadingView* m_heading = nullptr;
    wxPanel* m_viewWindow = nullptr;
    bool m_menuHelpShown = false;
    wxString m_statusBeforeMenu;
};

}  // namespace pernoly
