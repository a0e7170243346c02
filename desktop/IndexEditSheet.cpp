/*
 * Two list pages edit the links between keywords and URLs, each as a master list and a detail list
 * showing the links of the master's current row. Both lists hold ids, and the row texts and check
 * marks are looked up in the shared CIndexUrlInfo, so a change to the model needs just a refresh.
 * Selecting a master row sets m_current and refills the detail list, while a box click, the space
 * key or Delete toggles the affected entries in the model. Code that fills, sorts or removes
 * master rows sets m_bulk so the selection handler ignores the events this causes. The sheet
 * creates the pages, refreshes a page when it is activated and stores the remaining choices on OK.
 */
#include "desktop/IndexEditSheet.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <unordered_set>

#include "Database/QDB.h"
#include "desktop/CustomIndexAppletDlg.h"
#include "desktop/DesktopIds.h"
#include "desktop/DesktopShell.h"
#include "desktop/DialogControls.h"
#include "desktop/DialogResources.h"
#include "desktop/EditorPickers.h"
#include "desktop/IndexListCtrl.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"

namespace pernoly {

namespace {

// Walks up the parent chain, counting the window itself as inside. The focus may sit on a child
// window of a list control, so comparing it with the list alone would not be enough. A null window
// gives false.
bool IsInside(wxWindow* window, wxWindow* ancestor) {
    for (; window; window = window->GetParent())
        if (window == ancestor) return true;
    return false;
}

}  // namespace

// ---- CIndexEditPage

CIndexEditPage::CIndexEditPage(wxWindow* parent, CIndexUrlInfo& model, const char* resource)
    : m_model(model) {
    LoadDialogResources();
    wxXmlResource::Get()->LoadPanel(this, parent, resource);
    m_keywordList = Control<CIndexListCtrl>(this, IDC_INDEX_KEYWORD_LIST);
    m_urlList = Control<CIndexListCtrl>(this, IDC_INDEX_URL_LIST);
    m_hideDeleted = Control<wxCheckBox>(this, IDC_INDEX_HIDE_DELETED);
    for (int source = 0; source < 4; ++source) m_sourceTexts[source] = StringOf(SourceTextId(source));
    Bind(wxEVT_CHAR_HOOK, &CIndexEditPage::OnCharHook, this);
    m_keywordList->Bind(wxEVT_LIST_COL_CLICK, &CIndexEditPage::OnColumnClick, this);
    m_urlList->Bind(wxEVT_LIST_COL_CLICK, &CIndexEditPage::OnColumnClick, this);
}

CIndexEditPage::~CIndexEditPage() = default;

std::string CIndexEditPage::KeywordText(int32_t id, long column) const {
    const CKeyword* keyword = m_model.FindKeyword(id);
    if (!keyword) return "";
    // The source indexes m_sourceTexts directly, so it must lie in 0 to 3, the range the
    // constructor fills.
    return column == 0 ? keyword->GetText() : m_sourceTexts[keyword->GetSource()];
}

std::string CIndexEditPage::UrlText(int32_t id, long column) const {
    const CKeyUrl* url = m_model.FindUrl(id);
    if (!url) return "";
    return column == 0 ? url->GetText() : url->GetCanonical();
}

std::vector<int32_t> CIndexEditPage::ClickedIds(CIndexListCtrl* list, long row) const {
    const std::vector<long> selected = list->SelectedRows();
    // With rows 2 and 5 selected, a click on the box of row 5 acts on both, while a click on row 7
    // acts on row 7 alone and leaves the selection out of it.
    if (selected.size() > 1 && std::find(selected.begin(), selected.end(), row) != selected.end())
        return list->SelectedIds();
    return {list->IdAt(row)};
}

void CIndexEditPage::BindLists() {
    // Moving the selection from row 3 to row 4 sends a deselect and a select event. The first one
    // queues a single update and the others are dropped until it has run, so UpdateCurrent sees
    // the finished selection and the detail list is not refilled for each event. m_bulk is tested
    // when the event arrives, not when the queued call runs.
    auto selection = [this](wxListEvent&) {
        if (m_bulk || m_updatePending) return;
        m_updatePending = true;
        CallAfter([this] {
            m_updatePending = false;
            UpdateCurrent();
        });
    };
    MasterList()->Bind(wxEVT_LIST_ITEM_SELECTED, selection);
    MasterList()->Bind(wxEVT_LIST_ITEM_DESELECTED, selection);
    BindBoxes(MasterList(), [this](long row) {
        const std::vector<int32_t> ids = ClickedIds(MasterList(), row);
        // Several toggled rows have no single current row, so the detail list is emptied. For one
        // row, m_current and m_lastChanged are set here, which lets UpdateCurrent return early if
        // a selection event for the same row follows.
        if (ids.size() > 1) {
            m_current = 0;
            DetailList()->Empty();
        } else {
            m_current = ids[0];
            m_lastChanged = row;
        }
        // The refill comes after the toggle because it depends on the new state: a row just
        // switched off shows no links, and one switched on again gets them back.
        ToggleMaster(ids);
        if (ids.size() == 1) RefillDetail();
    });
    BindBoxes(DetailList(), [this](long row) { ToggleDetail(ClickedIds(DetailList(), row)); });
}

// One selected row is the current one, whose links the other list shows; none or several
// leave the other list empty.
void CIndexEditPage::UpdateCurrent() {
    const std::vector<long> selected = MasterList()->SelectedRows();
    if (selected.size() != 1) {
        m_current = 0;
        m_lastChanged = -1;
        DetailList()->Empty();
        return;
    }
    // Both the row and its id must match, since sorting or removing rows can put another id at the
    // same index. The id test also forces a refill after m_current was reset to 0 while the row
    // stayed the same.
    if (selected[0] == m_lastChanged && m_current == MasterList()->IdAt(selected[0])) return;
    m_lastChanged = selected[0];
    m_current = MasterList()->IdAt(selected[0]);
    RefillDetail();
}

void CIndexEditPage::BindBoxes(CIndexListCtrl* list, std::function<void(long row)> toggle) {
    list->OnBoxClick(toggle);
    // The keyboard's toggle (space) comes as the list's own check events.
    auto checked = [toggle](wxListEvent& event) { toggle(event.GetIndex()); };
    // Both events call the same toggle, because the new state is worked out from the model's
    // present state and not from the event.
    list->Bind(wxEVT_LIST_ITEM_CHECKED, checked);
    list->Bind(wxEVT_LIST_ITEM_UNCHECKED, checked);
}

void CIndexEditPage::SortKeywordRows(int column) {
    m_keywordList->SortRows([this, column](const CIndexUrlIds& a, const CIndexUrlIds& b) {
        const CKeyword* ka = m_model.FindKeyword(a.id);
        const CKeyword* kb = m_model.FindKeyword(b.id);
        return ka && kb && CompareKeywordRows(*ka, *kb, column) < 0;
    });
}

void CIndexEditPage::SortUrlRows(int column) {
    m_urlList->SortRows([this, column](const CIndexUrlIds& a, const CIndexUrlIds& b) {
        const CKeyUrl* ua = m_model.FindUrl(a.id);
        const CKeyUrl* ub = m_model.FindUrl(b.id);
        return ua && ub && CompareUrlRows(*ua, *ub, column) < 0;
    });
}

void CIndexEditPage::OnColumnClick(wxListEvent& event) {
    // A click that names no column has a negative index and sorts by the first column.
    const int column = event.GetColumn() < 0 ? 0 : event.GetColumn();
    m_model.SetSortColumn(column);
    // Sorting may disturb the selection, and without m_bulk the resulting events would queue an
    // update of the current row.
    m_bulk = true;
    if (event.GetEventObject() == m_keywordList)
        SortKeywordRows(column);
    else
        SortUrlRows(column);
    m_bulk = false;
}

void CIndexEditPage::OnCharHook(wxKeyEvent& event) {
    // Other keys are passed on. Delete is passed on just for a text control and otherwise ends
    // here, whether or not a list has the focus.
    if (event.GetKeyCode() != WXK_DELETE && event.GetKeyCode() != WXK_NUMPAD_DELETE) {
        event.Skip();
        return;
    }
    wxWindow* focus = wxWindow::FindFocus();
    // The label editor of a list (and any other edit) deletes text as usual.
    if (dynamic_cast<wxTextCtrl*>(focus)) {
        event.Skip();
        return;
    }
    if (IsInside(focus, m_keywordList))
        OnDeleteKey(m_keywordList);
    else if (IsInside(focus, m_urlList))
        OnDeleteKey(m_urlList);
    // Consumed in every other control too.
}

// ---- CIndexPage

CIndexPage::CIndexPage(wxWindow* parent, CIndexUrlInfo& model)
    : CIndexEditPage(parent, model, IDD_INDEX_KEYWORDS_PAGE) {
    m_meta = Control<wxCheckBox>(this, IDC_INDEX_META);
    m_extractor = Control<wxCheckBox>(this, IDC_INDEX_EXTRACTOR);
    m_user = Control<wxCheckBox>(this, IDC_INDEX_USER);
    m_meta->SetValue(true);
    m_extractor->SetValue(true);
    m_user->SetValue(true);
    m_hideDeleted->SetValue(false);

    BindLists();
    m_keywordList->Bind(wxEVT_LIST_END_LABEL_EDIT, [this](wxListEvent& event) {
        // The row's text comes from the model, so the control never keeps an edited label.
        event.Veto();
        if (event.IsEditCancelled() || event.GetIndex() < 0) return;
        // The rename is deferred because it can open a message box and remove the row, which
        // should not happen while the control is still finishing the edit. The id and text are
        // copied, since the event is gone by then and the row index may have changed.
        const int32_t id = m_keywordList->IdAt(event.GetIndex());
        const std::string text = event.GetLabel().utf8_string();
        CallAfter([this, id, text] { Rename(id, text); });
    });
    m_meta->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { OnSourceBox(SourceBox::Meta, e.IsChecked()); });
    m_extractor->Bind(wxEVT_CHECKBOX,
                      [this](wxCommandEvent& e) { OnSourceBox(SourceBox::Extractor, e.IsChecked()); });
    m_user->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { OnSourceBox(SourceBox::User, e.IsChecked()); });
    m_hideDeleted->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { OnHideDeleted(e.IsChecked()); });
    // The stored choice replaces the check marks set above. SetValue sends no checkbox event, so
    // the handlers bound before this call do not run.
    OnInitDialog();
}

bool CIndexPage::Meta() const {
    return m_meta->GetValue();
}
bool CIndexPage::Extractor() const {
    return m_extractor->GetValue();
}
bool CIndexPage::User() const {
    return m_user->GetValue();
}

int CIndexPage::SourceMask() const {
    // With the meta and user boxes checked and the extractor box clear, the mask is kSourceMeta |
    // kSourceUser. RefillDetail passes it on when loading a keyword's URLs.
    return (Meta() ? kSourceMeta : 0) | (Extractor() ? kSourceExtractor : 0) | (User() ? kSourceUser : 0);
}

void CIndexPage::OnInitDialog() {
    bool meta = true, extractor = true, user = true;
    LoadSourceChoice(m_model.GetDatabase(), meta, extractor, user);
    m_meta->SetValue(meta);
    m_extractor->SetValue(extractor);
    m_user->SetValue(user);
    // The filters are also kept in the model because the URLs page has no source boxes of its own
    // and loads its links with the model's filter mask.
    m_model.SetMetaFilter(meta);
    m_model.SetExtractorFilter(extractor);
    m_model.SetUserFilter(user);
    // OnSetActive sets up the keyword columns later if a keyword is added from the URLs page.
    if (m_model.Keywords().empty()) return;  // no columns either
    m_keywordList->Setup(
        {{"Kewords", 220}, {"Source", 100}}, [this](int32_t id, long c) { return KeywordText(id, c); },
        [this](int32_t id) {
            const CKeyword* k = m_model.FindKeyword(id);
            return k && KeywordRowChecked(*k);
        });
    m_urlList->Setup(
        {{"Page Title", 180}, {"URL", 300}}, [this](int32_t id, long c) { return UrlText(id, c); },
        [this](int32_t id) {
            const CKeyword* k = CurrentKeyword();
            const CKeyUrl* u = m_model.FindUrl(id);
            return k && u && KeywordPageUrlRowChecked(*k, *u);
        });
    m_urlList->Reserve(static_cast<size_t>(std::max(0, m_model.GetUrlCount())));
    m_keywordList->Reserve(m_model.Keywords().size());
    m_bulk = true;
    AddKeywordRows(
        [&](const CKeyword& k) { return SourcePassesBoxes(k.GetSource(), meta, extractor, user); });
    // The selection is made under m_bulk, so its event is ignored and the current row has to be
    // recorded by hand. The detail list is then filled once, by the call at the end.
    if (!m_keywordList->Rows().empty()) {
        m_keywordList->SelectOnly(0);
        m_lastChanged = 0;
        m_current = m_keywordList->IdAt(0);
    }
    m_bulk = false;
    RefillDetail();
}

void CIndexPage::AddKeywordRows(const std::function<bool(const CKeyword&)>& wanted) {
    // Collecting the listed ids first keeps a keyword from getting a second row and avoids
    // searching the list for each keyword. The sort at the end can disturb the selection, so
    // callers set m_bulk around this method.
    std::unordered_set<int32_t> listed;
    for (const auto& row : m_keywordList->Rows()) listed.insert(row.id);
    for (const auto& [id, keyword] : m_model.Keywords())
        if (!listed.count(id) && wanted(*keyword)) m_keywordList->AddRow(id);
    SortKeywordRows(0);
}

void CIndexPage::OnSetActive() {
    // Links may have been toggled on the URLs page since this page was last active, so the current
    // keyword's links are loaded again.
    if (CurrentKeyword()) RefillDetail();
    if (m_model.NewKeywords().empty()) return;
    if (!m_keywordList->HasColumns()) {
        // A site without keywords at the opening: the first keyword came from the URLs page.
        m_keywordList->Setup(
            {{"Kewords", 220}, {"Source", 100}}, [this](int32_t id, long c) { return KeywordText(id, c); },
            [this](int32_t id) {
                const CKeyword* k = m_model.FindKeyword(id);
                return k && KeywordRowChecked(*k);
            });
    }
    m_bulk = true;
    // Keywords created on the URLs page are listed whatever the source boxes say. Clearing the set
    // afterwards means the next activation does not go through them again.
    AddKeywordRows([this](const CKeyword& k) { return m_model.NewKeywords().count(k.GetId()) > 0; });
    m_bulk = false;
    m_model.ClearNewKeywords();
}

void CIndexPage::RefillDetail() {
    m_urlList->ClearRows();
    // A deleted keyword shows no links, and links to URLs that the model does not hold are left
    // out.
    if (CKeyword* keyword = CurrentKeyword(); keyword && !keyword->IsOff()) {
        m_model.LoadUrlsOfKeyword(*keyword, SourceMask());
        for (const auto& link : keyword->Links())
            if (m_model.FindUrl(link.id)) m_urlList->AddRow(link.id);
    }
    m_bulk = true;
    SortUrlRows(0);
    m_bulk = false;
    m_refilled = true;
}

// Each keyword flips by its own state: toggling one active and one deleted keyword together
// deletes the first and restores the second. Ids the model no longer holds are skipped. With
// deleted keywords hidden, the rows just deleted leave the list, and m_current is reset if it was
// among them, so a following RefillDetail leaves the detail list empty.
void CIndexPage::ToggleMaster(const std::vector<int32_t>& ids) {
    wxBusyCursor busy;
    std::vector<int32_t> gone;
    for (int32_t id : ids) {
        CKeyword* keyword = m_model.FindKeyword(id);
        if (!keyword) continue;
        const bool deleted = !keyword->IsOff();
        m_model.SetKeywordDeleted(*keyword, deleted);
        keyword->SetOff(deleted);
        if (deleted && m_hideDeleted->GetValue()) gone.push_back(id);
    }
    m_model.AddChange(kChangeIndexData);
    m_bulk = true;
    if (!gone.empty()) {
        const std::unordered_set<int32_t> drop(gone.begin(), gone.end());
        m_keywordList->RemoveRows([&](int32_t id) { return drop.count(id) > 0; });
        if (drop.count(m_current)) m_current = 0;
    }
    m_keywordList->Refresh();
    m_bulk = false;
}

void CIndexPage::ToggleDetail(const std::vector<int32_t>& urlIds) {
    CKeyword* keyword = CurrentKeyword();
    if (!keyword) return;
    for (int32_t urlId : urlIds) {
        CIndexUrlIds* entry = keyword->FindLink(urlId);
        const CKeyUrl* url = m_model.FindUrl(urlId);
        if (!entry || !url) continue;
        // The flag is flipped in the model's store and then in the keyword's own link entry, from
        // which the refreshed row takes its check mark.
        const bool disabled = !entry->disabled;
        m_model.SetLinkDisabled(*keyword, *url, disabled);
        entry->disabled = disabled;
    }
    m_model.AddChange(kChangeIndexData);
    m_urlList->Refresh();
}

void CIndexPage::OnDeleteKey(CIndexListCtrl* list) {
    if (list == m_keywordList) {
        const std::vector<int32_t> ids = m_keywordList->SelectedIds();
        if (ids.empty()) return;
        // Delete toggles as the box does, so it also restores a deleted keyword. Unlike a box
        // click, it leaves no keyword current, even when one row is selected. The ids are read
        // first, before any row can be removed.
        m_current = 0;
        m_urlList->Empty();
        ToggleMaster(ids);
    } else if (CurrentKeyword()) {
        ToggleDetail(m_urlList->SelectedIds());
    }
}

void CIndexPage::Rename(int32_t id, const std::string& text) {
    CKeyword* keyword = m_model.FindKeyword(id);
    if (!keyword || text == keyword->GetText()) return;
    // The result selects the outcome. -1 means the new text is in place, and a positive value is
    // the id of another keyword that already has this text. For example, if keyword 7 is renamed
    // to the text of keyword 3, found is 3, and after a Yes keyword 7 is merged into 3 and
    // disappears.
    const int32_t found = m_model.RenameKeyword(*keyword, text);
    if (found == -1) {
        keyword->SetText(text);
        m_model.AddChange(kChangeIndexData);
        m_bulk = true;
        SortKeywordRows(0);
        m_bulk = false;
        return;
    }
    if (found <= 0) return;  // refused; the database layer said why
    if (PlatformMessageBox(StringOf(197), "", MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES) return;
    m_bulk = true;
    // The row goes before the keyword does, because the list looks up its texts by id.
    m_keywordList->RemoveRows([id](int32_t row) { return row == id; });
    m_bulk = false;
    m_model.MergeKeyword(*keyword, text, found);
    if (m_current == id) {
        m_current = 0;
        m_urlList->Empty();
    }
    // The map owns the keyword, so erasing it destroys the object behind the pointer. The merge,
    // which still reads it, has to come first.
    m_model.Keywords().erase(id);
    m_model.AddChange(kChangeIndexData);
}

void CIndexPage::OnSourceBox(SourceBox box, bool on) {
    wxBusyCursor busy;
    // The boxes already show their new state here. Clearing a box removes the affected rows and
    // checking it adds them, but deleted keywords stay out while they are hidden. Which rows are
    // affected depends on the meta and extractor states as well as on the box clicked.
    const bool meta = Meta(), extractor = Extractor(), hide = m_hideDeleted->GetValue();
    m_model.SetMetaFilter(meta);
    m_model.SetExtractorFilter(extractor);
    m_model.SetUserFilter(User());
    m_bulk = true;
    m_keywordList->Freeze();
    if (!on) {
        m_keywordList->RemoveRows([&](int32_t id) {
            const CKeyword* k = m_model.FindKeyword(id);
            return k && SourceRowAffected(box, k->GetSource(), meta, extractor);
        });
    } else {
        AddKeywordRows([&](const CKeyword& k) {
            return !(hide && k.IsOff()) && SourceRowAffected(box, k.GetSource(), meta, extractor);
        });
        if (!m_keywordList->Rows().empty()) m_keywordList->EnsureVisible(0);
    }
    m_keywordList->Thaw();
    m_bulk = false;
    // The current keyword may have lost its row. The detail list is refilled even when it has not,
    // because the source mask used to load the links has changed.
    if (m_keywordList->FindRow(m_current) < 0) m_current = 0;
    RefillDetail();
}

void CIndexPage::OnHideDeleted(bool on) {
    wxBusyCursor busy;
    const bool meta = Meta(), extractor = Extractor(), user = User();
    m_bulk = true;
    m_keywordList->Freeze();
    if (on) {
        m_keywordList->RemoveRows([this](int32_t id) {
            const CKeyword* k = m_model.FindKeyword(id);
            return k && k->IsOff();
        });
    } else {
        // Just deleted keywords can be missing because of this box, so the others need no test.
        // Those whose source is switched off stay out.
        AddKeywordRows([&](const CKeyword& k) {
            return k.IsOff() && SourcePassesBoxes(k.GetSource(), meta, extractor, user);
        });
    }
    m_keywordList->Thaw();
    m_bulk = false;
    // The source mask is unchanged, so the detail list stays valid unless the current keyword's
    // row was removed.
    if (m_keywordList->FindRow(m_current) < 0) {
        m_current = 0;
        m_urlList->Empty();
    }
}

void CIndexPage::OnOK() {
    m_model.AddChange(StoreSourceChoice(m_model.GetDatabase(), Meta(), Extractor(), User()));
}

void CIndexPage::OnDestroy() {
    m_current = 0;
    m_keywordList->Empty();
    m_urlList->Empty();
}

// ---- CUrlPage

CUrlPage::CUrlPage(wxWindow* parent, CIndexUrlInfo& model)
    : CIndexEditPage(parent, model, IDD_INDEX_URLS_PAGE) {
    m_hideDeleted->SetValue(false);
    BindLists();
    m_urlList->Bind(wxEVT_LIST_END_LABEL_EDIT, [this](wxListEvent& event) {
        event.Veto();
        if (event.IsEditCancelled() || event.GetIndex() < 0) return;
        CKeyUrl* url = m_model.FindUrl(m_urlList->IdAt(event.GetIndex()));
        if (!url) return;
        // SetUserTitle receives nothing but the URL, so the new text must be set on it first.
        // Unlike a keyword rename, this removes no row and asks nothing, so it can run inside the
        // event.
        url->SetText(event.GetLabel().utf8_string());
        m_model.SetUserTitle(*url);
        m_model.AddChange(kChangeIndexData);
        m_urlList->Refresh();
    });
    m_hideDeleted->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { OnHideDeleted(e.IsChecked()); });
    Control<wxButton>(this, IDC_INDEX_ADD_KEYWORD)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        OnAddKeyword();
    });
    OnInitDialog();
}

void CUrlPage::OnInitDialog() {
    m_urlList->Reserve(m_model.Urls().size());
    for (const auto& [id, url] : m_model.Urls()) m_urlList->AddRow(id);
    // Without URLs neither list gets columns, which OnAddKeyword checks before it sorts.
    if (m_urlList->Rows().empty()) return;
    m_urlList->Setup(
        {{"Page Title", 180}, {"URL", 300}}, [this](int32_t id, long c) { return UrlText(id, c); },
        [this](int32_t id) {
            const CKeyUrl* u = m_model.FindUrl(id);
            return u && UrlRowChecked(*u);
        });
    m_keywordList->Setup(
        {{"Keywords", 220}, {"Source", 100}}, [this](int32_t id, long c) { return KeywordText(id, c); },
        [this](int32_t id) {
            const CKeyUrl* u = CurrentUrl();
            const CKeyword* k = m_model.FindKeyword(id);
            return u && k && UrlPageKeywordRowChecked(*u, *k);
        });
    m_keywordList->Reserve(static_cast<size_t>(std::max(0, m_model.GetKeywordCount())));
    m_bulk = true;
    SortUrlRows(0);
    m_urlList->SelectOnly(0);
    // As on the keywords page, the selection event is suppressed, so the current row is recorded
    // here before the refill.
    m_lastChanged = 0;
    m_current = m_urlList->IdAt(0);
    m_bulk = false;
    RefillDetail();
}

void CUrlPage::OnSetActive() {
    if (CurrentUrl()) RefillDetail();
}

void CUrlPage::RefillDetail() {
    m_keywordList->ClearRows();
    CKeyUrl* url = CurrentUrl();
    if (url && !url->IsOff()) {
        // The mask comes from the model, so the source boxes of the Keywords page decide which
        // keywords appear here.
        m_model.LoadKeywordsOfUrl(*url, m_model.FilterMask());
        const bool hide = m_hideDeleted->GetValue();
        // Links that are disabled while the hide box is checked are skipped, as are links to
        // keywords the model does not hold.
        for (const auto& link : url->Links())
            if (!(link.disabled && hide) && m_model.FindKeyword(link.id)) m_keywordList->AddRow(link.id);
    }
    m_bulk = true;
    SortKeywordRows(0);
    m_bulk = false;
    m_refilled = true;
}

// A hidden URL keeps its row even when the hide box is checked, because on this page that box
// concerns the keyword links. Each URL flips by its own state.
void CUrlPage::ToggleMaster(const std::vector<int32_t>& ids) {
    wxBusyCursor busy;
    for (int32_t id : ids) {
        CKeyUrl* url = m_model.FindUrl(id);
        if (!url) continue;
        const bool hidden = !url->IsOff();
        m_model.SetUrlHidden(*url, hidden);
        url->SetOff(hidden);
    }
    m_model.AddChange(kChangeIndexData);
    m_urlList->Refresh();
}

void CUrlPage::ToggleDetail(const std::vector<int32_t>& keyIds) {
    CKeyUrl* url = CurrentUrl();
    if (!url) return;
    const bool hide = m_hideDeleted->GetValue();
    std::unordered_set<int32_t> gone;
    for (int32_t keyId : keyIds) {
        CIndexUrlIds* entry = url->FindLink(keyId);
        const CKeyword* keyword = m_model.FindKeyword(keyId);
        if (!entry || !keyword) continue;
        const bool disabled = !entry->disabled;
        m_model.SetLinkDisabled(*keyword, *url, disabled);
        entry->disabled = disabled;
        // With the hide box checked, a link that was just disabled loses its row. A link that was
        // just enabled keeps it.
        if (hide && disabled) gone.insert(keyId);
    }
    m_model.AddChange(kChangeIndexData);
    m_bulk = true;
    if (!gone.empty()) m_keywordList->RemoveRows([&](int32_t id) { return gone.count(id) > 0; });
    m_keywordList->Refresh();
    m_bulk = false;
}

void CUrlPage::OnDeleteKey(CIndexListCtrl* list) {
    if (list == m_keywordList) {
        if (CurrentUrl()) ToggleDetail(m_keywordList->SelectedIds());
    } else {
        const std::vector<int32_t> ids = m_urlList->SelectedIds();
        if (ids.empty()) return;
        m_keywordList->Empty();
        ToggleMaster(ids);
        // The current URL is kept, so toggling a single one refills its keywords: hiding it leaves
        // the list empty and showing it again brings them back. After several were toggled the
        // list stays empty.
        if (ids.size() == 1) RefillDetail();
    }
}

void CUrlPage::OnHideDeleted(bool on) {
    CKeyUrl* url = CurrentUrl();
    if (!url) return;
    wxBusyCursor busy;
    m_bulk = true;
    if (on) {
        m_keywordList->RemoveRows([url](int32_t id) { return url->IsLinkDisabled(id); });
    } else {
        std::unordered_set<int32_t> listed;
        for (const auto& row : m_keywordList->Rows()) listed.insert(row.id);
        for (const auto& link : url->Links()) {
            const CKeyword* keyword = m_model.FindKeyword(link.id);
            // Enabled links are not affected by this box, so just the disabled ones without a row
            // are added back. Links to deleted keywords stay out.
            if (link.disabled && keyword && !keyword->IsOff() && !listed.count(link.id))
                m_keywordList->AddRow(link.id);
        }
        SortKeywordRows(0);
    }
    m_bulk = false;
}

void CUrlPage::AddCheckedKeywordRow(int32_t keyId) {
    // The caller has already linked the keyword through the model. This adds the matching enabled
    // entry to the URL in memory, so the row appears without loading the links again. An existing
    // entry or row is not added twice.
    if (CKeyUrl* url = CurrentUrl(); url && !url->FindLink(keyId)) url->Links().push_back({keyId, false});
    if (m_keywordList->FindRow(keyId) < 0) m_keywordList->AddRow(keyId);
}

void CUrlPage::OnAddKeyword() {
    std::vector<int32_t> pages;
    // With no single current URL, the keyword is added to every selected one.
    if (CurrentUrl())
        pages.push_back(m_current);
    else
        pages = m_urlList->SelectedIds();
    std::string text;
    if (!PickKeyword(this, text)) return;
    int state = CIndexUrlInfo::kPhraseNotLinked;
    const int32_t id = m_model.AddKeywordToUrls(text, pages.data(), static_cast<int>(pages.size()), state);
    // An existing phrase is linked after the user agrees. A phrase that was neither found nor
    // created falls through both branches and changes nothing in the model here.
    if (state == CIndexUrlInfo::kPhraseExisted) {
        if (PlatformMessageBox(StringOf(196), "", MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES) return;
        m_model.LinkKeywordToUrls(id, pages.data(), static_cast<int>(pages.size()));
        m_model.AddChange(kChangeIndexData);
        if (m_model.FindKeyword(id)) AddCheckedKeywordRow(id);
    } else if (state == CIndexUrlInfo::kPhraseCreated) {
        CKeyword keyword(text, id, 0, 0);
        // Two separate copies are stored. The one in NewKeywords tells the Keywords page to add a
        // row at its next activation and is dropped there, while the one in Keywords stays.
        m_model.NewKeywords()[id] = std::make_unique<CKeyword>(keyword);
        m_model.Keywords()[id] = std::make_unique<CKeyword>(keyword);
        m_model.AddChange(kChangeIndexData);
        AddCheckedKeywordRow(id);
    }
    if (!m_keywordList->HasColumns()) return;
    m_bulk = true;
    SortKeywordRows(0);
    m_bulk = false;
}

void CUrlPage::OnDestroy() {
    m_current = 0;
    m_keywordList->Empty();
    m_urlList->Empty();
}

// ---- CIndexEditSheet

CIndexEditSheet::CIndexEditSheet(CIndexUrlInfo& model, wxWindow* parent) : m_model(model) {
    Create(parent, wxID_ANY, wxString::FromUTF8(StringOf(198).c_str()), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    CreateButtons(wxOK | wxCANCEL | wxHELP);
    wxBookCtrlBase* book = GetBookCtrl();
    // The order matters: the URLs page fills its keyword list in its constructor using the model's
    // filter mask, and the Keywords page is the one that sets the source filters.
    m_indexPage = new CIndexPage(book, model);
    m_urlPage = new CUrlPage(book, model);
    m_optionsPage = new CCustomIndexAppletDlg(book);
    m_optionsPage->SetIndexInfo(model);
    book->AddPage(m_indexPage, "Keywords", true);
    book->AddPage(m_urlPage, "URLs");
    book->AddPage(m_optionsPage, "Options");
    // Bound after the pages are added, since their constructors have already filled them. The cast
    // gives null for the Options page, which has no lists to refresh.
    book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        event.Skip();
        if (auto* page = dynamic_cast<CIndexEditPage*>(GetBookCtrl()->GetCurrentPage())) page->OnSetActive();
    });
    Bind(wxEVT_BUTTON, &CIndexEditSheet::OnOK, this, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelpContext(HelpContext()); }, wxID_HELP);
    LayoutDialog();
}

CIndexEditSheet::~CIndexEditSheet() {
    // The pages are still there: children go after this body.
    m_indexPage->OnDestroy();
    // Emptying the lists touches the page's members and may reach the model, so the model passed
    // to the constructor has to outlive the sheet.
    m_urlPage->OnDestroy();
}

uint32_t CIndexEditSheet::HelpContext() const {
    const wxWindow* page = GetBookCtrl()->GetCurrentPage();
    if (page == m_urlPage) return HID_INDEX_URLS;
    if (page == m_optionsPage) return HID_INDEX_OPTIONS;
    return HID_INDEX_KEYWORDS;
}

// The event is not skipped, so this handler closes the dialog itself, modal or not. A modeless
// sheet is hidden rather than destroyed, and its return code tells the owner that OK was chosen.
// Toggles and renames were already written when they were made, so just the source choice and the
// options are stored here.
void CIndexEditSheet::OnOK(wxCommandEvent&) {
    m_indexPage->OnOK();
    m_optionsPage->Apply();
    if (IsModal()) {
        EndModal(wxID_OK);
    } else {
        SetReturnCode(wxID_OK);
        Hide();
    }
}

}  // namespace pernoly
