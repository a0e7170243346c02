// The small dialogs of the start URLs, the substitutions and the What's New page: New URLs to
// Search, the site list, Substitution, Edit What's New, the applet code, Add Keyword and Edit
// Tree Node.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "generators/WhatNewOption.h"
#include "settings/Options.h"
#include "settings/Substitution.h"

class wxComboBox;
class wxListBox;
class wxListCtrl;
class wxTextCtrl;

namespace pernoly {

class CTavrellDoc;

class CFileNewDlg : public wxDialog {
public:
    explicit CFileNewDlg(wxWindow* parent = nullptr);
    void OnAdd();
    void OnReplace();
    void OnDelete();
    void OnDeleteAll();
    // "&Scan": the lists stored, the dialog closed with OK.
    void OnOK();
    const std::vector<std::string>& List() const { return m_list; }
    // The start URLs as typed (with any user part) for the new document's first scan.
    const std::vector<std::string>& TypedUrls() const { return m_list; }

private:
    void ShowList();
    CFilterOption m_filter;
    std::vector<std::string> m_list;
    wxComboBox* m_url;
    wxListBox* m_box;
};

class CAddRemoveSitesDlg : public wxDialog {
public:
    // With a document, its start URLs are listed, and OK hands the list back to it.
    CAddRemoveSitesDlg(CTavrellDoc* document, wxWindow* parent = nullptr);
    // Or on a list the opener holds (the document's seam).
    CAddRemoveSitesDlg(std::vector<std::string>& sites, wxWindow* parent = nullptr);
    void OnAdd();
    void OnDelete();
    void OnOK();
    const std::vector<std::string>& List() const { return m_list; }

private:
    void Build(wxWindow* parent);
    void ShowList();
    CTavrellDoc* m_document = nullptr;
    std::vector<std::string>* m_sites = nullptr;
    std::vector<std::string> m_list;
    bool m_editHasFocus = false;
    wxTextCtrl* m_edit = nullptr;
    wxListBox* m_box = nullptr;
};

class CDbSubstituteDlg : public wxDialog {
public:
    CDbSubstituteDlg(CTavrellDoc* document, wxWindow* parent = nullptr);
    ~CDbSubstituteDlg() override;
    void OnShowKeywords();
    void OnShowTitles();
    void OnReplace();
    void OnDelete();
    int GetMode() const { return m_mode; }
    wxListCtrl* CurrentList() const;
    // True when a Replace or Delete changed the site database.
    bool Changed() const { return m_changed; }

private:
    class CRowList;
    void ShowMode(int mode);
    void OnRowSelected(long row);
    CTavrellDoc* m_document;
    CSubstitution m_substitution;
    int m_mode = -1;
    CRowList* m_lists[2] = {nullptr, nullptr};
    bool m_changed = false;
};

class CNewEditDlg : public wxDialog {
public:
    CNewEditDlg(CTavrellDoc* document, wxWindow* parent = nullptr);
    void OnForeColor();
    void OnBackColor();
    void OnOK();
    const CWhatNewOption& Option() const { return m_option; }
    // The colour the dialog would choose next (tests answer the colour dialog through it).
    void SetColourChooser(std::function<bool(uint32_t& colour)> chooser) { m_chooser = std::move(chooser); }

private:
    bool ChooseColour(uint32_t& colour);
    void PaintSample(wxWindow* sample, uint32_t colour);
    CTavrellDoc* m_document;
    CWhatNewOption m_option;
    uint32_t m_fore = 0, m_back = 0;
    std::function<bool(uint32_t& colour)> m_chooser;
};

class CAppletCodeDlg : public wxDialog {
public:
    static constexpr const char* kSnippet =
        "<applet code=Tavrell.class width=500 height=300>\r\n<param name=data value=\"tavrell.dat\">\r\n</applet>";
    explicit CAppletCodeDlg(wxWindow* parent = nullptr);
};

class CNewKeywordDlg : public wxDialog {
public:
    CNewKeywordDlg();
    void OnOK();
    std::string GetKeyword() const { return m_keyword; }

private:
    std::string m_keyword;
};

class CNewTitleDlg : public wxDialog {
public:
    explicit CNewTitleDlg(wxWindow* parent = nullptr);
    void SetTitleText(const std::string& title) { m_title = title; }
    void SetUrl(const std::string& url) { m_url = url; }
    std::string GetTitleText() const { return m_title; }
    std::string GetUrl() const { return m_url; }

private:
    std::string m_title, m_url;
};

}  // namespace pernoly
