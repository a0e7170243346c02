/*
 * Lets the user edit the site's tree applet settings as one unit. The constructor loads the record
 * from the database and fills the controls from it, and OnOK checks the sizes, copies the controls
 * back into the record and saves it. Picked colours wait in two members of the dialog instead of
 * the record, so leaving without OK changes neither record nor database. The spin arrows only
 * write into the size boxes, and OnOK reads the boxes. The connection is used again on OK, so it
 * must stay open as long as the dialog.
 */
#include "desktop/CustomTreeApplet.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "desktop/CustomIndexAppletDlg.h"
#include "desktop/DesktopIds.h"
#include "desktop/DesktopShell.h"
#include "desktop/DialogControls.h"
#include "desktop/DialogResources.h"
#include "desktop/EditorDialogs.h"
#include "desktop/EditorPickers.h"
#include "desktop/WxText.h"
#include "platform/MessageBox.h"
#include "settings/IndexAppletOptions.h"

namespace pernoly {

CCustomTreeApplet::CCustomTreeApplet(CQDB& db, wxWindow* parent) : m_db(db) {
    // The controls exist only once the resource is loaded, so this comes before the lookups and
    // bindings below.
    LoadResourceDialog(this, parent, IDD_SITEMAP_OPTIONS);
    CQDBParameterStore store(db);
    m_record.LoadFromDatabase(store);

    m_openImage = Control<wxTextCtrl>(this, IDC_TREE_OPEN_IMAGE);
    m_closedImage = Control<wxTextCtrl>(this, IDC_TREE_CLOSED_IMAGE);
    m_nodeImage = Control<wxTextCtrl>(this, IDC_TREE_NODE_IMAGE);
    m_width = Control<wxTextCtrl>(this, IDC_TREE_WIDTH);
    m_height = Control<wxTextCtrl>(this, IDC_TREE_HEIGHT);
    m_widthSpin = Control<wxSpinButton>(this, IDC_TREE_WIDTH_SPIN);
    m_heightSpin = Control<wxSpinButton>(this, IDC_TREE_HEIGHT_SPIN);
    m_targetFrame = Control<wxTextCtrl>(this, IDC_TREE_TARGET_FRAME);
    m_display = Control<wxCheckBox>(this, IDC_TREE_DISPLAY_BUTTON);
    m_click = Control<wxCheckBox>(this, IDC_TREE_DOUBLE_CLICK);
    m_bckgSwatch = FindWindow(IDC_TREE_BACK_SAMPLE);
    m_foreSwatch = FindWindow(IDC_TREE_TEXT_SAMPLE);

    m_openImage->SetValue(Wx(m_record.GetOpenIm()));
    m_closedImage->SetValue(Wx(m_record.GetClosedIm()));
    m_nodeImage->SetValue(Wx(m_record.GetNodeIm()));
    // Digits only while typing; the range is checked on OK, since the arrows stop at 100 and a
    // smaller size may still be typed.
    for (wxTextCtrl* edit : {m_width, m_height}) edit->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    m_width->ChangeValue(std::to_string(m_record.GetHSize()));
    m_height->ChangeValue(std::to_string(m_record.GetVSize()));
    for (auto [spin, edit, value] : {std::tuple{m_widthSpin, m_width, m_record.GetHSize()},
                                     std::tuple{m_heightSpin, m_height, m_record.GetVSize()}}) {
        spin->SetRange(100, 999);
        // The limit is applied while the value is still unsigned, so a huge stored number cannot
        // turn negative in the cast. A stored 1500 sets the arrows to 999 while the box still
        // shows 1500.
        spin->SetValue(static_cast<int>(std::min<uint32_t>(value, 999)));
        // The pointers are captured by copy because the loop variables end with each pass; the
        // controls themselves belong to the dialog.
        spin->Bind(wxEVT_SPIN, [spin = spin, edit = edit](wxSpinEvent&) {
            edit->ChangeValue(std::to_string(spin->GetValue()));
        });
    }
    m_targetFrame->SetValue(Wx(m_record.GetTargetFrame()));
    m_display->SetValue(m_record.GetDisplay() != 0);
    m_click->SetValue(m_record.GetClick() != 0);
    m_bckg = m_record.GetBckg();
    m_foreBckg = m_record.GetForeBckg();
    // The handlers read the colour members at paint time, so a new colour needs only a member
    // change and a Refresh.
    m_bckgSwatch->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintSwatch(m_bckgSwatch, m_bckg); });
    m_foreSwatch->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintSwatch(m_foreSwatch, m_foreBckg); });

    // The handlers do not skip the event, so wxDialog's own OK handling does not run and OnOK can
    // keep the dialog open when a size is refused.
    const std::pair<int, void (CCustomTreeApplet::*)()> buttons[] = {
        {IDC_TREE_OPEN_BROWSE, &CCustomTreeApplet::OnBrowseOpenImage},
        {IDC_TREE_CLOSED_BROWSE, &CCustomTreeApplet::OnBrowseClosedImage},
        {IDC_TREE_NODE_BROWSE, &CCustomTreeApplet::OnBrowseNodeImage},
        {IDC_TREE_BACK_COLOR, &CCustomTreeApplet::OnBackgroundColor},
        {IDC_TREE_TEXT_COLOR, &CCustomTreeApplet::OnTextColor},
        {wxID_HELP, &CCustomTreeApplet::OnHelp},
        {wxID_OK, &CCustomTreeApplet::OnOK}};
    for (const auto& [id, handler] : buttons)
        FindWindow(id)->Bind(wxEVT_BUTTON,
                             [this, handler = handler](wxCommandEvent&) { (this->*handler)(); });
    Fit();
    CentreOnParent();
}

// Call this only from the swatch's paint handler, as wxPaintDC requires.
void CCustomTreeApplet::PaintSwatch(wxWindow* swatch, uint32_t colour) {
    wxPaintDC dc(swatch);
    dc.SetBackground(wxBrush(ColourOf(colour)));
    dc.Clear();
}

void CCustomTreeApplet::OnBackgroundColor() {
    uint32_t colour = 0;
    // The picker writes to a local, so cancelling it keeps the current colour.
    if (PickColour(this, colour)) m_bckg = colour;
    Refresh();
}

void CCustomTreeApplet::OnTextColor() {
    uint32_t colour = 0;
    if (PickColour(this, colour)) m_foreBckg = colour;
    Refresh();
}

void CCustomTreeApplet::Browse(wxTextCtrl* edit) {
    auto& open = EditorDialogs().openFile;
    std::string path;
    // The opener may be unset, so it is tested before the call. The box changes only after a file
    // was picked, and receives AppletImageName's result instead of the full path.
    if (open && open(this, kGifFileWildcard, "gif", edit->GetValue().utf8_string(), path))
        edit->SetValue(wxString::FromUTF8(AppletImageName(path).c_str()));
}

void CCustomTreeApplet::OnBrowseOpenImage() {
    Browse(m_openImage);
}
void CCustomTreeApplet::OnBrowseClosedImage() {
    Browse(m_closedImage);
}
void CCustomTreeApplet::OnBrowseNodeImage() {
    Browse(m_nodeImage);
}
void CCustomTreeApplet::OnHelp() {
    ShowHelpContext(HID_SITEMAP_OPTIONS);
}

void CCustomTreeApplet::OnOK() {
    int width = 0, height = 0;
    // Both sizes are parsed into locals before the record is touched. With width 300 and height
    // 1200, the width passes, the height is refused and selected for retyping, and the record
    // still holds both old sizes.
    for (auto [edit, value] : {std::pair{m_width, &width}, std::pair{m_height, &height}}) {
        if (!ParseAppletSize(edit->GetValue().utf8_string(), *value)) {
            PlatformMessageBox("Please enter an integer between 0 and 999.", "", MB_OK | MB_ICONEXCLAMATION);
            edit->SetFocus();
            edit->SelectAll();
            return;
        }
    }
    auto text = [](wxTextCtrl* edit) { return edit->GetValue().utf8_string(); };
    // These strings must stay named locals: orNull hands out pointers into them, which have to
    // remain valid during the setter calls below.
    const std::string open = text(m_openImage), closed = text(m_closedImage), node = text(m_nodeImage),
                      frame = text(m_targetFrame);
    // An empty box is passed to the record as a null pointer, not as an empty string.
    auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    m_record.SetOpenIm(orNull(open));
    m_record.SetClosedIm(orNull(closed));
    m_record.SetNodeIm(orNull(node));
    m_record.SetHSize(static_cast<uint32_t>(width));
    m_record.SetVSize(static_cast<uint32_t>(height));
    m_record.SetBckg(m_bckg);
    m_record.SetForeBckg(m_foreBckg);
    m_record.SetTargetFrame(orNull(frame));
    m_record.SetDisplay(m_display->GetValue() ? 1 : 0);
    m_record.SetClick(m_click->GetValue() ? 1 : 0);
    CQDBParameterStore store(m_db);
    m_record.SaveToDatabase(store);
    // Ending comes last, so the caller sees wxID_OK only after the save call has returned and
    // Record() holds the new values.
    EndModal(wxID_OK);
}

}  // namespace pernoly
