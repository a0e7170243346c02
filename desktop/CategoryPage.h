// CCategoryPage, page 159 of the options sheets: eleven check boxes over the category switches.
// The HTML, Java and CGI boxes count only while Index is ticked, the HTML, Java and RDF boxes
// only while Sitemap is.
#pragma once

#include <wx/panel.h>

#include "app/TavrellDoc.h"

namespace pernoly {

class CCategoryPage : public wxPanel {
public:
    CCategoryPage(wxWindow* parent, CCategoryPageData& data);
    bool IsOk() const { return m_ok; }
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    void OnInitDialog();
    // A click on 1008 or 1009: the page's values are taken, then the group's enabling.
    void OnIndexClicked();
    void OnSitemapClicked();

private:
    void EnableGroups();
    CCategoryPageData& m_data;
    bool m_ok = false;
};

// The options sheets make their Category page through this from now on.
void InstallCategoryPage();

}  // namespace pernoly
