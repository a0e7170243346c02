#include "desktop/CategoryPage.h"

#include <wx/checkbox.h>
#include <wx/xrc/xmlres.h>

#include "desktop/PreferenceSheet.h"

namespace pernoly {

namespace {

struct Box {
    int id;
    int32_t CCategoryPageData::*field;
};
constexpr Box kBoxes[] = {
    {1007, &CCategoryPageData::welcome},  {1008, &CCategoryPageData::index},   {1195, &CCategoryPageData::indexHtm},
    {1196, &CCategoryPageData::indexJava}, {1201, &CCategoryPageData::indexCgi}, {1009, &CCategoryPageData::tree},
    {1198, &CCategoryPageData::treeHtm},  {1199, &CCategoryPageData::treeJava}, {1197, &CCategoryPageData::treeRdf},
    {1010, &CCategoryPageData::newPage},  {1011, &CCategoryPageData::channel},
};

}  // namespace

CCategoryPage::CCategoryPage(wxWindow* parent, CCategoryPageData& data) : m_data(data) {
    m_ok = wxXmlResource::Get()->LoadPanel(this, parent, "IDD_159");
    if (!m_ok) return;
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnIndexClicked(); }, 1008);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnSitemapClicked(); }, 1009);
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

bool CCategoryPage::TransferDataFromWindow() {
    for (const Box& box : kBoxes)
        if (auto* check = wxDynamicCast(FindWindow(box.id), wxCheckBox)) m_data.*box.field = check->GetValue() ? 1 : 0;
    return true;
}

void CCategoryPage::OnInitDialog() { EnableGroups(); }

void CCategoryPage::EnableGroups() {
    auto enable = [this](std::initializer_list<int> ids, bool on) {
        for (int id : ids)
            if (wxWindow* w = FindWindow(id)) w->Enable(on);
    };
    enable({1195, 1196, 1201}, m_data.index != 0);
    enable({1198, 1199, 1197}, m_data.tree != 0);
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
    SetCategoryPageFactory([](wxWindow* parent, CCategoryPageData& data) -> wxWindow* {
        auto* page = new CCategoryPage(parent, data);
        return page;
    });
}

}  // namespace pernoly
