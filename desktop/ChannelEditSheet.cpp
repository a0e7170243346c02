/*
 * Edits the channel settings kept in the site database, on a sheet of three pages: General, Logos
 * and Schedule. Each page loads its own copy in OnInitDialog, takes the boxes into its members in
 * TakeValues and writes only its own part through StoreChannelEdits in OnOK. OnOK reads the
 * members and not the boxes, so a successful TakeValues has to come before it. The pages share the
 * database pointer, which must stay valid as long as the sheet is open.
 */
#include "desktop/ChannelEditSheet.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/valtext.h>

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "desktop/DesktopIds.h"
#include "desktop/DesktopShell.h"
#include "desktop/EditorDialogs.h"
#include "desktop/WxText.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

// Both spellings are listed because file names can be case sensitive.
constexpr const char* kGifWildcard = "Gif Files (*.gif)|*.gif;*.GIF|All Files (*)|*";

CChannelOption LoadChannel(CQDB& db) {
    CQDBParameterStore store(db);
    CChannelOption option;
    option.LoadFromDatabase(store);
    return option;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// General

CChannelGeneralPage::CChannelGeneralPage(wxWindow* parent, CQDB* db) : m_db(db) {
    LoadResourcePanel(this, parent, IDD_CHANNEL_PAGE);
    helpContext = HID_CHANNEL_PAGE;
    if (auto* days = Control<wxTextCtrl>(this, kDays)) days->SetValidator(wxTextValidator(wxFILTER_DIGITS));
    if (auto* spin = Control<wxSpinButton>(this, kDaysSpin)) {
        // The arrows stop at 10000, though ReadDays accepts larger numbers typed into the box.
        spin->SetRange(0, 10000);
        spin->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) { SetWindowText(this, kDays, std::to_string(e.GetPosition())); });
    }
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRefresh(); }, kRefresh);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnTitleChange(); }, kTitle);
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnRefresh(); }, kDays);
    Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) { OnSelChanged(); }, kPreview);
    // The hook sees the key before the default button does, so Enter in the day box does not close
    // the sheet.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (!PreTranslateMessage(e)) e.Skip();
    });
}

bool CChannelGeneralPage::PreTranslateMessage(wxKeyEvent& event) {
    // Enter in the day box refreshes the preview; the sheet never sees it.
    const bool enter = event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER;
    wxWindow* days = FindWindow(kDays);
    if (!enter || !days || event.GetEventObject() != days) return false;
    OnRefresh();
    return true;
}

void CChannelGeneralPage::DoDataExchange(bool save) {
    if (save) {
        // Taken from item 0 and not from the title box, which shows another item's text while that
        // item is selected. The days are not read here because reading them can fail; ReadDays
        // does that.
        m_title = OnGetDispInfo(0);
        return;
    }
    SetWindowText(this, kTitle, m_title);
    SetWindowText(this, kDays, std::to_string(m_days));
    // Clamped to the range of the arrows: for 20000 days the box shows 20000 while the arrows
    // stand at 10000.
    if (auto* spin = Control<wxSpinButton>(this, kDaysSpin)) spin->SetValue(std::clamp(m_days, 0, 10000));
}

void CChannelGeneralPage::OnInitDialog() {
    // Kept for the life of the page, so every refresh of the preview counts its days from the same
    // moment.
    m_openedAt = CurrentTime();
    const CChannelOption option = LoadChannel(*m_db);
    m_days = option.GetDays();
    // Must be set before FillPreview, which copies it into item 0 as the text of the root.
    m_title = ChannelEditTitle(*m_db, option);
    FillPreview(m_days);
    DoDataExchange(false);
    if (auto* tree = Control<wxTreeCtrl>(this, kPreview); tree && m_root.IsOk()) tree->SelectItem(m_root);
    OnSelChanged();
}

// Rebuilds the tree and m_items together: item 0 is the title at the root, the rest are its
// children in the same order. The old m_root is invalid after DeleteAllItems and is replaced here.
void CChannelGeneralPage::FillPreview(int32_t dayLimit) {
    auto* tree = Control<wxTreeCtrl>(this, kPreview);
    if (!tree) return;
    tree->DeleteAllItems();
    m_items.assign(1, m_title);
    for (std::string& text : ChannelPreviewItems(*m_db, dayLimit, m_openedAt)) m_items.push_back(std::move(text));
    m_root = tree->AddRoot(Wx(m_items[0]));
    for (size_t i = 1; i < m_items.size(); ++i) tree->AppendItem(m_root, Wx(m_items[i]));
    tree->Expand(m_root);
}

std::string CChannelGeneralPage::OnGetDispInfo(size_t item) const {
    return item < m_items.size() ? m_items[item] : std::string();
}

bool CChannelGeneralPage::ReadDays(int32_t& days) { return TakeNumberBox(this, kDays, 0, 100000000, days); }

void CChannelGeneralPage::OnRefresh() {
    int32_t days = 0;
    // A number that is not accepted leaves m_days and the preview as they were.
    if (!ReadDays(days)) return;
    m_days = days;
    FillPreview(days);
    if (auto* tree = Control<wxTreeCtrl>(this, kPreview)) tree->SelectItem(m_root);
    // The title box is set directly, without relying on the selection event.
    OnSelChanged();
}

void CChannelGeneralPage::OnTitleChange() {
    auto* tree = Control<wxTreeCtrl>(this, kPreview);
    // With another item selected the box shows that item's text, which must not be taken for the
    // channel title.
    if (!tree || !m_root.IsOk() || tree->GetSelection() != m_root) return;
    m_title = WindowText(this, kTitle);
    if (!m_items.empty()) m_items[0] = m_title;
    tree->SetItemText(m_root, Wx(m_title));
}

// Shows the selected item's text in the title box, which can be edited only while the root is
// selected; the other items can just be read there.
void CChannelGeneralPage::OnSelChanged() {
    auto* tree = Control<wxTreeCtrl>(this, kPreview);
    if (!tree) return;
    const wxTreeItemId selected = tree->GetSelection();
    if (selected.IsOk()) SetWindowText(this, kTitle, std::string(tree->GetItemText(selected).utf8_str()));
    if (wxWindow* title = FindWindow(kTitle)) title->Enable(selected.IsOk() && selected == m_root);
}

// The day box is checked before anything is stored, so on false both m_title and m_days keep their
// old values.
bool CChannelGeneralPage::TakeValues() {
    int32_t days = 0;
    if (!ReadDays(days)) return false;
    m_days = days;
    DoDataExchange(true);
    return true;
}

void CChannelGeneralPage::OnOK() {
    CChannelEdits edits;
    edits.general = CChannelGeneralValues{m_title, m_days};
    StoreChannelEdits(*m_db, edits);
}

// ---------------------------------------------------------------------------------------------
// Logos

CChannelLogosPage::CChannelLogosPage(wxWindow* parent, CQDB* db) : m_db(db) {
    LoadResourcePanel(this, parent, IDD_CHANNEL_IMAGES_PAGE);
    helpContext = HID_CHANNEL_IMAGES_PAGE;
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnBaseUrlChange(); }, kBaseUrl);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseIcon(); }, kIconBrowse);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseImage(); }, kImageBrowse);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseWideImage(); }, kWideBrowse);
}

// The two arrays run in parallel: a new box needs an entry at the same place in both, and a higher
// loop limit.
void CChannelLogosPage::DoDataExchange(bool save) {
    std::string* fields[] = {&m_values.baseUrl, &m_values.iconImage, &m_values.urlImage, &m_values.wideImage};
    const int ids[] = {kBaseUrl, kIcon, kImage, kWide};
    for (size_t i = 0; i < 4; ++i) {
        if (save)
            *fields[i] = WindowText(this, ids[i]);
        else
            SetWindowText(this, ids[i], *fields[i]);
    }
}

void CChannelLogosPage::OnInitDialog() {
    m_values = LogosValuesOf(LoadChannel(*m_db));
    DoDataExchange(false);
    EnableImageFields(!m_values.baseUrl.empty());
}

// Runs at each change of the base URL text, so the image boxes open with its first character and
// grey out once it is empty.
void CChannelLogosPage::OnBaseUrlChange() {
    DoDataExchange(true);
    EnableImageFields(!m_values.baseUrl.empty());
}

void CChannelLogosPage::EnableImageFields(bool enable) {
    for (int id : {kIcon, kIconBrowse, kImage, kImageBrowse, kWide, kWideBrowse})
        if (wxWindow* w = FindWindow(id)) w->Enable(enable);
}

void CChannelLogosPage::Browse(int box) {
    DoDataExchange(true);
    auto& open = EditorDialogs().openFile;
    std::string path;
    // Does nothing when no file dialog is installed or the user cancels.
    if (!open || !open(this, kGifWildcard, "", WindowText(this, box), path)) return;
    // The box takes the file's name alone: the images sit beside the channel file.
    const size_t slash = path.rfind('/');
    // "/srv/img/logo.gif" becomes "logo.gif"; a path without a slash is used whole. m_values gets
    // the name at the next exchange, at the latest in TakeValues.
    SetWindowText(this, box, slash == std::string::npos ? path : path.substr(slash + 1));
}

void CChannelLogosPage::OnBrowseIcon() { Browse(kIcon); }
void CChannelLogosPage::OnBrowseImage() { Browse(kImage); }
void CChannelLogosPage::OnBrowseWideImage() { Browse(kWide); }

bool CChannelLogosPage::TakeValues() {
    DoDataExchange(true);
    return true;
}

void CChannelLogosPage::OnOK() {
    CChannelEdits edits;
    edits.logos = m_values;
    StoreChannelEdits(*m_db, edits);
}

// ---------------------------------------------------------------------------------------------
// Schedule

CChannelSchedulePage::CChannelSchedulePage(wxWindow* parent, CQDB* db) : m_db(db) {
    LoadResourcePanel(this, parent, IDD_CHANNEL_ITEMS_PAGE);
    helpContext = HID_CHANNEL_ITEMS_PAGE;
}

// Fills or reads a row of boxes whose ids follow one another from kFirstBox, in the order of
// m_values.numbers.
bool CChannelSchedulePage::DoDataExchange(bool save) {
    // Numbers are read into a copy, so a box outside 0 to 99 halfway through leaves m_values
    // wholly unchanged.
    CChannelScheduleValues taken = m_values;
    for (size_t i = 0; i < taken.numbers.size(); ++i) {
        const int id = kFirstBox + static_cast<int>(i);
        if (!save)
            SetWindowText(this, id, std::to_string(m_values.numbers[i]));
        else if (!TakeNumberBox(this, id, 0, 99, taken.numbers[i]))
            return false;
    }
    if (save) m_values = taken;
    return true;
}

void CChannelSchedulePage::OnInitDialog() {
    m_values = ScheduleValuesOf(LoadChannel(*m_db));
    DoDataExchange(false);
}

bool CChannelSchedulePage::TakeValues() { return DoDataExchange(true); }

void CChannelSchedulePage::OnOK() {
    CChannelEdits edits;
    edits.schedule = m_values;
    StoreChannelEdits(*m_db, edits);
}

// ---------------------------------------------------------------------------------------------
// Sheet

CChannelEditSheet::CChannelEditSheet(wxWindow* view, CQDB* db)
    : CPropertySheet(view, LoadStringId(118).value_or("Channel Edit")) {
    // The pages are children of the book control, which deletes them; the members are plain
    // pointers for access.
    m_general = new CChannelGeneralPage(GetBookCtrl(), db);
    m_logos = new CChannelLogosPage(GetBookCtrl(), db);
    m_schedule = new CChannelSchedulePage(GetBookCtrl(), db);
    AddPage(m_general, "General");
    AddPage(m_logos, "Logos");
    AddPage(m_schedule, "Schedule");
    // Called once all pages are added, as the last step of building the sheet.
    Finish(0);
}

void CChannelEditSheet::OnHelp() { CPropertySheet::OnHelp(); }

}  // namespace pernoly
