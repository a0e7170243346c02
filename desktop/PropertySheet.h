// A modal property sheet whose pages behave as the program's sheets expect: a page loads its
// values when it is first shown, is checked when it is left and on OK, and on OK only the
// pages that were shown store their values, in page order. Pages come from XRC panels, whose
// control names "IDC_<n>" become the window ids n.
#pragma once

#include <wx/panel.h>
#include <wx/propdlg.h>

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/DialogControls.h"

class wxBookCtrlEvent;

namespace pernoly {

// Gives every descendant named "IDC_<n>" the window id n, so handlers and tests find the
// controls by their resource ids.
void ApplyResourceIds(wxWindow* root);
// Loads the XRC panel (once the dialog resources are loaded) into panel as a child of parent,
// with the resource ids applied; false when the resource is missing.
bool LoadResourcePanel(wxPanel* panel, wxWindow* parent, const char* name);
// The box text as UTF-8.
std::string WindowText(wxWindow* window, int id);
// The box's whole number from min to max; else the platform's number or range message, with the
// focus put back in the box, and false.
bool TakeNumberBox(wxWindow* window, int id, int32_t min, int32_t max, int32_t& value);
void SetWindowText(wxWindow* window, int id, const std::string& text);

class CSheetPage : public wxPanel {
public:
    // Loads the page's values and fills its controls; runs once, when it is first shown.
    virtual void OnInitDialog() {}
    // Takes the values from the controls; false with the message shown and the focus in the
    // refused box.
    virtual bool TakeValues() { return true; }
    // Stores the values taken.
    virtual void OnOK() {}
    // The page's help context.
    uint32_t helpContext = 0;
    bool opened = false;
};

// Widens the laid-out sheet until its notebook shows every tab side by side: a tab scrolled half
// out of the strip is drawn at less than no width.
void WidenToShowEveryTab(wxPropertySheetDialog& sheet);

class CPropertySheet : public wxPropertySheetDialog {
public:
    CPropertySheet(wxWindow* parent, const std::string& caption);
    // Adds a page created as a child of the book.
    void AddPage(CSheetPage* page, const std::string& title);
    // Lays the sheet out and opens the first page; call after the pages are added.
    void Finish(int firstPage = 0);
    CSheetPage* Page(size_t i) const { return m_pages.at(i); }
    size_t PageCount() const { return m_pages.size(); }
    int GetActiveIndex() const;
    CSheetPage* GetActivePage() const;
    // Shows the page, opening it first when it never was; false when the current page refuses
    // to be left.
    bool SetActivePage(int index);
    // The OK button: every opened page checked, then stored; the sheet ends with wxID_OK. False
    // when a page refused (the sheet then shows it).
    bool PressOK();
    virtual void OnHelp();

protected:
    void Open(CSheetPage* page);

private:
    void OnPageChanging(wxBookCtrlEvent& event);
    void OnPageChanged(wxBookCtrlEvent& event);

    std::vector<CSheetPage*> m_pages;
};

}  // namespace pernoly
