/*
 * Moves the category switches between a CCategoryPageData and the check boxes of an XRC panel,
 * driven by one table that pairs control ids with members. The page works directly on the caller's
 * struct through a reference, so that struct must outlive the page. A click on Index or Sitemap
 * first copies the boxes into the struct, then enables or greys the dependent boxes from it.
 */
#include "desktop/CategoryPage.h"

#include <wx/checkbox.h>
#include <wx/xrc/xmlres.h>

#include "desktop/DesktopIds.h"
#include "desktop/PreferenceSheet.h"

namespace pernoly {

namespace {

struct Box {
    int id;
    int32_t CCategoryPageData::*field;
};
constexpr Box kBoxes[] = {
    {IDC_SHOW_WELCOME, &CCategoryPageData::welcome},    {IDC_SHOW_INDEX, &CCategoryPageData::index},
    {IDC_INDEX_HTML, &CCategoryPageData::indexHtm},     {IDC_INDEX_JAVA, &CCategoryPageData::indexJava},
    {IDC_INDEX_CGI, &CCategoryPageData::indexCgi},      {IDC_SHOW_SITEMAP, &CCategoryPageData::tree},
    {IDC_SITEMAP_HTML, &CCategoryPageData::treeHtm},    {IDC_SITEMAP_JAVA, &CCategoryPageData::treeJava},
    {IDC_SITEMAP_RDF, &CCategoryPageData::treeRdf},     {IDC_SHOW_WHATS_NEW, &CCategoryPageData::newPage},
    {IDC_SHOW_CHANNEL, &CCategoryPageData::channel},
};

}  // namespace

CCategoryPage::CCategoryPage(wxWindow* parent, CCategoryPageData& data) : m_data(data) {
    m_ok = wxXmlResource::Get()->LoadPanel(this, parent, IDD_CATEGORY_PAGE);
    if (!m_ok) return;
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnIndexClicked(); }, IDC_SHOW_INDEX);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnSitemapClicked(); }, IDC_SHOW_SITEMAP);
    // Skip lets wx's own handler run, which transfers the data to the window. CallAfter puts off
    // the enabling until that is done.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        event.Skip();
        CallAfter([this] { OnInitDialog(); });
    });
    TransferDataToWindow();
    OnInitDialog();
}

// The switches are ints; wx's generic validator moves only bools through a check box.
bool CCategoryPage::TransferDataToWindow() {
    for (const Box& box : kBoxes)
        if (auto* check = wxDynamicCast(FindWindow(box.id), wxCheckBox)) check->SetValue(m_data.*box.field != 0);
    return true;
}

// Stores 1 or 0, so another nonzero value becomes 1 after one round trip. A box missing from the
// panel leaves its switch as it was.
bool CCategoryPage::TransferDataFromWindow() {
    for (const Box& box : kBoxes)
        if (auto* check = wxDynamicCast(FindWindow(box.id), wxCheckBox)) m_data.*box.field = check->GetValue() ? 1 : 0;
    return true;
}

void CCategoryPage::OnInitDialog() { EnableGroups(); }

// Reads m_data, not the boxes, so after a click the values must be transferred first. Greyed boxes
// keep their ticks and are still transferred.
void CCategoryPage::EnableGroups() {
    auto enable = [this](std::initializer_list<int> ids, bool on) {
        for (int id : ids)
            if (wxWindow* w = FindWindow(id)) w->Enable(on);
    };
    enable({IDC_INDEX_HTML, IDC_INDEX_JAVA, IDC_INDEX_CGI}, m_data.index != 0);
    enable({IDC_SITEMAP_HTML, IDC_SITEMAP_JAVA, IDC_SITEMAP_RDF}, m_data.tree != 0);
}

void CCategoryPage::OnIndexClicked() {
    TransferDataFromWindow();
    EnableGroups();
}

void CCategoryPage::OnSitemapClicked() {
    TransferDataFromWindow();
    EnableGroups();
}

void InstallCategoryPage() {
    // The page is a child of parent, so wx deletes it together with that window.
    SetCategoryPageFactory([](wxWindow* parent, CCategoryPageData& data) -> wxWindow* {
        auto* page = new CCategoryPage(parent, data);
        return page;
    });
}

}  // namespace pernoly
