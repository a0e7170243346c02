// The keyword index editor: the sheet "Edit Index" with its pages Keywords (CIndexPage), URLs
// (CUrlPage) and Options (CCustomIndexAppletDlg), all on the view's CIndexUrlInfo. Each change
// in a list is written to the site database at once through the model; OK stores the source
// choice and the applet options, and the view rebuilds what the model's change mask names.
#pragma once

#include <wx/panel.h>
#include <wx/propdlg.h>

#include <functional>
#include <string>
#include <vector>

#include "settings/IndexEditRules.h"
#include "settings/IndexUrlInfo.h"

class wxCheckBox;
class wxListEvent;
class wxKeyEvent;

namespace pernoly {

class CIndexListCtrl;
class CCustomIndexAppletDlg;

// What both list pages share: the model, the source texts, the two lists' row texts and the
// way a box click or the Delete key reaches the selected rows.
class CIndexEditPage : public wxPanel {
public:
    CIndexEditPage(wxWindow* parent, CIndexUrlInfo& model, const char* resource);
    ~CIndexEditPage() override;

    virtual void OnSetActive() = 0;
    CIndexListCtrl* KeywordList() const { return m_keywordList; }
    CIndexListCtrl* UrlList() const { return m_urlList; }

protected:
    std::string KeywordText(int32_t id, long column) const;
    std::string UrlText(int32_t id, long column) const;
    // The ids a box click on the row acts on: every selected row when the row is one of
    // several selected, else the row alone.
    std::vector<int32_t> ClickedIds(CIndexListCtrl* list, long row) const;
    // A click on a row's box, or the keyboard's toggle, calls toggle with the row.
    void BindBoxes(CIndexListCtrl* list, std::function<void(long row)> toggle);
    void SortKeywordRows(int column);
    void SortUrlRows(int column);
    // The Delete key: handed to the list that has the focus; a label being edited keeps it.
    virtual void OnDeleteKey(CIndexListCtrl* list) = 0;
    // The list whose selected row is current, and the list of that row's links.
    virtual CIndexListCtrl* MasterList() const = 0;
    virtual CIndexListCtrl* DetailList() const = 0;
    virtual void RefillDetail() = 0;
    virtual void ToggleMaster(const std::vector<int32_t>& ids) = 0;
    virtual void ToggleDetail(const std::vector<int32_t>& ids) = 0;
    // Selection changes and box clicks of both lists.
    void BindLists();
    void UpdateCurrent();

    CIndexUrlInfo& m_model;
    CIndexListCtrl* m_keywordList = nullptr;
    CIndexListCtrl* m_urlList = nullptr;
    wxCheckBox* m_hideDeleted = nullptr;
    std::string m_sourceTexts[4];
    int32_t m_current = 0;  // the id of the current row of the master list
    long m_lastChanged = -1;
    bool m_refilled = false;
    bool m_bulk = false;
    bool m_updatePending = false;

private:
    void OnCharHook(wxKeyEvent& event);
    void OnColumnClick(wxListEvent& event);
};

class CIndexPage : public CIndexEditPage {
public:
    CIndexPage(wxWindow* parent, CIndexUrlInfo& model);

    void OnInitDialog();
    void OnSetActive() override;
    // The sheet's OK: stores the source choice, keyword data marked changed when it differs.
    void OnOK();
    void OnDestroy();
    CKeyword* CurrentKeyword() const { return m_model.FindKeyword(m_current); }

private:
    CIndexListCtrl* MasterList() const override { return m_keywordList; }
    CIndexListCtrl* DetailList() const override { return m_urlList; }
    void RefillDetail() override;
    void ToggleMaster(const std::vector<int32_t>& ids) override;
    void ToggleDetail(const std::vector<int32_t>& urlIds) override;
    void Rename(int32_t id, const std::string& text);
    void OnSourceBox(SourceBox box, bool on);
    void OnHideDeleted(bool on);
    void OnDeleteKey(CIndexListCtrl* list) override;
    // Adds rows for the model's keywords that pass and are not listed; sorts by text.
    void AddKeywordRows(const std::function<bool(const CKeyword&)>& wanted);
    bool Meta() const;
    bool Extractor() const;
    bool User() const;
    int SourceMask() const;

    wxCheckBox* m_meta = nullptr;
    wxCheckBox* m_extractor = nullptr;
    wxCheckBox* m_user = nullptr;
};

class CUrlPage : public CIndexEditPage {
public:
    CUrlPage(wxWindow* parent, CIndexUrlInfo& model);

    void OnInitDialog();
    void OnSetActive() override;
    void OnAddKeyword();
    void OnDestroy();
    CKeyUrl* CurrentUrl() const { return m_model.FindUrl(m_current); }

private:
    CIndexListCtrl* MasterList() const override { return m_urlList; }
    CIndexListCtrl* DetailList() const override { return m_keywordList; }
    void RefillDetail() override;
    void ToggleMaster(const std::vector<int32_t>& ids) override;
    void ToggleDetail(const std::vector<int32_t>& keyIds) override;
    void OnHideDeleted(bool on);
    void OnDeleteKey(CIndexListCtrl* list) override;
    void AddCheckedKeywordRow(int32_t keyId);
};

class CIndexEditSheet : public wxPropertySheetDialog {
public:
    CIndexEditSheet(CIndexUrlInfo& model, wxWindow* parent);
    ~CIndexEditSheet() override;

    CIndexPage* GetIndexPage() const { return m_indexPage; }
    CUrlPage* GetUrlPage() const { return m_urlPage; }
    CCustomIndexAppletDlg* GetOptionsPage() const { return m_optionsPage; }
    // The help context of the active page.
    uint32_t HelpContext() const;

private:
    void OnOK(wxCommandEvent& event);

    CIndexUrlInfo& m_model;
    CIndexPage* m_indexPage = nullptr;
    CUrlPage* m_urlPage = nullptr;
    CCustomIndexAppletDlg* m_optionsPage = nullptr;
};

}  // namespace pernoly
