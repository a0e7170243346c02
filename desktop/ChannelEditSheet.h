// The channel sheet: title and day limit with a live preview of the channel's items, the base
// URL and three images, and the update schedule. Each page loads the channel record when it is
// first shown; on OK every opened page stores its own fields over the record as stored now.
#pragma once

#include <wx/treebase.h>

#include <string>
#include <vector>

#include "desktop/PropertySheet.h"
#include "generators/ChannelEdit.h"
#include "platform/Time.h"

class wxKeyEvent;

namespace pernoly {

class CQDB;

class CChannelGeneralPage : public CSheetPage {
public:
    enum { IDD = 119, kTitle = 1089, kPreview = 1088, kDays = 1100, kDaysSpin = 1101, kRefresh = 1115 };
    CChannelGeneralPage(wxWindow* parent, CQDB* db);

    void DoDataExchange(bool save);
    bool PreTranslateMessage(wxKeyEvent& event);
    void OnInitDialog() override;
    bool TakeValues() override;
    void OnOK() override;

    void FillPreview(int32_t dayLimit);
    void OnRefresh();
    void OnTitleChange();
    void OnSelChanged();
    // The text of the preview item by its number: 0 the root, then the pages in order.
    std::string OnGetDispInfo(size_t item) const;

    const std::string& Title() const { return m_title; }
    const std::vector<std::string>& ItemTexts() const { return m_items; }
    PlatformTime OpenedAt() const { return m_openedAt; }

private:
    bool ReadDays(int32_t& days);

    CQDB* m_db;
    std::string m_title;
    int32_t m_days = 30;
    PlatformTime m_openedAt = 0;
    wxTreeItemId m_root;
    std::vector<std::string> m_items;
};

class CChannelLogosPage : public CSheetPage {
public:
    enum { IDD = 120, kBaseUrl = 1114, kIcon = 1091, kIconBrowse = 1092, kImage = 1094, kImageBrowse = 1095,
           kWide = 1096, kWideBrowse = 1097 };
    CChannelLogosPage(wxWindow* parent, CQDB* db);

    void DoDataExchange(bool save);
    void OnInitDialog() override;
    bool TakeValues() override;
    void OnOK() override;
    void OnBaseUrlChange();
    void EnableImageFields(bool enable);
    void OnBrowseIcon();
    void OnBrowseImage();
    void OnBrowseWideImage();

private:
    void Browse(int box);

    CQDB* m_db;
    CChannelLogosValues m_values;
};

class CChannelSchedulePage : public CSheetPage {
public:
    enum { IDD = 121, kFirstBox = 1105 };
    CChannelSchedulePage(wxWindow* parent, CQDB* db);

    bool DoDataExchange(bool save);
    void OnInitDialog() override;
    bool TakeValues() override;
    void OnOK() override;

private:
    CQDB* m_db;
    CChannelScheduleValues m_values;
};

class CChannelEditSheet : public CPropertySheet {
public:
    // The sheet over the view, on the site database of the view's document.
    CChannelEditSheet(wxWindow* view, CQDB* db);

    void OnHelp() override;
    CChannelGeneralPage* GeneralPage() const { return m_general; }
    CChannelLogosPage* LogosPage() const { return m_logos; }
    CChannelSchedulePage* SchedulePage() const { return m_schedule; }

private:
    CChannelGeneralPage* m_general;
    CChannelLogosPage* m_logos;
    CChannelSchedulePage* m_schedule;
};

}  // namespace pernoly
