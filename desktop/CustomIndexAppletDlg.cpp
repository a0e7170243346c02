/*
 * Runs the applet options page by moving values between its controls and a CIndexAppletOptions
 * object. The constructor builds the controls but leaves that object null until SetIndexInfo
 * creates it; before then the colour buttons only repaint and Apply returns false. A picked colour
 * goes into the options at once and the preview is redrawn from them. The target frame and the
 * one-page box are read back only in Apply.
 */
#include "desktop/CustomIndexAppletDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "desktop/DesktopIds.h"
#include "desktop/DialogControls.h"
#include "desktop/DialogResources.h"
#include "desktop/EditorPickers.h"

namespace pernoly {

// Order matters: OnPaintPreview draws even indexes as labels and odd ones as boxed entries, and
// its loop counts on six texts.
const char* const CCustomIndexAppletDlg::kPreviewTexts[6] = {
    "1. Type the word you're looking for",
    "Typed word",
    "2. Select a word to narrow your search",
    "Key word or phrase",
    "Select a title below, then click the Display button",
    "Title of an URL",
};

CCustomIndexAppletDlg::CCustomIndexAppletDlg(wxWindow* parent) {
    LoadDialogResources();
    // The panel has no window until the resource is loaded into it, so the FindWindow lookups must
    // follow.
    wxXmlResource::Get()->LoadPanel(this, parent, IDD_INDEX_APPLET_PAGE);
    m_preview = FindWindow(IDC_APPLET_PREVIEW);
    m_targetFrame = dynamic_cast<wxTextCtrl*>(FindWindow(IDC_APPLET_TARGET_FRAME));
    m_onePage = dynamic_cast<wxCheckBox*>(FindWindow(IDC_APPLET_ONE_PAGE));
    m_onePage->SetValue(false);
    // wxAutoBufferedPaintDC needs this background style, because OnPaintPreview fills the whole
    // area itself.
    m_preview->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_preview->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaintPreview(); });
    const std::pair<int, void (CCustomIndexAppletDlg::*)()> buttons[] = {
        {IDC_APPLET_BACKGROUND, &CCustomIndexAppletDlg::OnBackground},
        {IDC_APPLET_LIST_BACKGROUND, &CCustomIndexAppletDlg::OnListBackground},
        {IDC_APPLET_LIST_TEXT, &CCustomIndexAppletDlg::OnListText},
        {IDC_APPLET_LABEL_TEXT, &CCustomIndexAppletDlg::OnLabelText},
        {IDC_APPLET_RESTORE_DEFAULT, &CCustomIndexAppletDlg::OnRestoreDefault}};
    // The lambda copies the member pointer, since the table and the loop's names are gone by the
    // time a button is clicked.
    for (const auto& [id, handler] : buttons)
        FindWindow(id)->Bind(wxEVT_BUTTON,
                             [this, handler = handler](wxCommandEvent&) { (this->*handler)(); });
}

void CCustomIndexAppletDlg::SetIndexInfo(CIndexUrlInfo& model) {
    m_options = std::make_unique<CIndexAppletOptions>(model);
    m_targetFrame->SetValue(wxString::FromUTF8(m_options->GetTargetFrame().c_str()));
    m_onePage->SetValue(m_options->GetOnePage());
    m_preview->Refresh();
}

void CCustomIndexAppletDlg::Choose(CIndexAppletOptions::Colour which) {
    uint32_t colour = 0;
    // The null test comes first, so no picker opens without options; a cancelled picker leaves the
    // old colour.
    if (m_options && PickColour(this, colour)) m_options->ChooseColour(which, colour);
    m_preview->Refresh();  // after either button
}

void CCustomIndexAppletDlg::OnBackground() {
    Choose(CIndexAppletOptions::kBckg);
}
void CCustomIndexAppletDlg::OnListBackground() {
    Choose(CIndexAppletOptions::kListBckg);
}
void CCustomIndexAppletDlg::OnListText() {
    Choose(CIndexAppletOptions::kListText);
}
void CCustomIndexAppletDlg::OnLabelText() {
    Choose(CIndexAppletOptions::kLabelText);
}

// Only the options object changes here. The text box and check box keep what they show, and Apply
// later stores those shown values.
void CCustomIndexAppletDlg::OnRestoreDefault() {
    if (m_options) m_options->RestoreDefault();
    m_preview->Refresh();
}

bool CCustomIndexAppletDlg::Apply() {
    if (!m_options) return false;
    m_options->SetTargetFrame(m_targetFrame->GetValue().utf8_string());
    m_options->SetOnePage(m_onePage->GetValue());
    return m_options->Apply();
}

// The applet as it will look: three labels on the background, each above an entry box in the
// list colours.
void CCustomIndexAppletDlg::OnPaintPreview() {
    wxAutoBufferedPaintDC dc(m_preview);
    const wxSize size = m_preview->GetClientSize();
    // The fallback colours serve a paint that arrives before SetIndexInfo.
    auto colour = [this](CIndexAppletOptions::Colour which, uint32_t fallback) {
        return ColourOf(m_options ? m_options->GetColour(which) : fallback);
    };
    dc.SetBackground(wxBrush(colour(CIndexAppletOptions::kBckg, 0xC0C0C0)));
    dc.Clear();
    dc.SetFont(m_preview->GetFont());
    const int line = dc.GetCharHeight();
    const int margin = 6;
    int y = margin;
    // Each label and its box take 2 * line + 14 pixels. With a line height of 16, the first label
    // is at y 6, its box at 24 with height 22, and the next label at 52.
    for (int i = 0; i < 6; ++i) {
        const wxString text = wxString::FromUTF8(kPreviewTexts[i]);
        if (i % 2 == 0) {
            dc.SetTextForeground(colour(CIndexAppletOptions::kLabelText, 0));
            dc.DrawText(text, margin, y);
            y += line + 2;
        } else {
            const wxRect box(margin, y, size.x - 2 * margin, line + 6);
            dc.SetPen(wxPen(wxColour(128, 128, 128)));
            dc.SetBrush(wxBrush(colour(CIndexAppletOptions::kListBckg, 0xFFFFFF)));
            dc.DrawRectangle(box);
            dc.SetTextForeground(colour(CIndexAppletOptions::kListText, 0));
            // The box is 6 pixels taller than the text line, so an offset of 3 centres the text
            // vertically.
            dc.DrawText(text, box.x + 4, box.y + 3);
            y += box.height + margin;
        }
    }
}

}  // namespace pernoly
