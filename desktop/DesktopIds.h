// The command, control and resource ids of the desktop windows. The platform's stock commands
// take wx's stock ids (wxID_NEW ...); every other id keeps its number.
#pragma once

namespace pernoly {

// wx takes command ids below 32767 only: a command numbered above that range has a wx id of its
// own, 20000 + its distance from the range's start (32768, 57000 or 61000 by its block).
constexpr int WxIdOf(int commandId) {
    if (commandId < 32767) return commandId;
    if (commandId < 33768) return 20000 + (commandId - 32768);
    if (commandId >= 57000 && commandId < 58000) return 22000 + (commandId - 57000);
    if (commandId >= 61000 && commandId < 62000) return 24000 + (commandId - 61000);
    return -1;
}
// The command number of a wx id.
constexpr int CommandIdOf(int wxId) {
    if (wxId >= 20000 && wxId < 21000) return 32768 + (wxId - 20000);
    if (wxId >= 22000 && wxId < 23000) return 57000 + (wxId - 22000);
    if (wxId >= 24000 && wxId < 25000) return 61000 + (wxId - 24000);
    return wxId;
}

// Commands (wx ids).
inline constexpr int ID_NAVIGATE_BACK = WxIdOf(32771);
inline constexpr int ID_NAVIGATE_FORWARD = WxIdOf(32772);
inline constexpr int ID_STOP = WxIdOf(32773);
inline constexpr int ID_WEB_HOME_PAGE = WxIdOf(32776);
inline constexpr int ID_WEB_WHATS_NEW = WxIdOf(32777);
inline constexpr int ID_TOOLS_SCHEDULER = WxIdOf(32779);
inline constexpr int ID_WEB_DOWNLOAD = WxIdOf(32783);
inline constexpr int ID_WEB_SUPPORT = WxIdOf(32784);
inline constexpr int ID_WEB_FEEDBACK = WxIdOf(32787);
inline constexpr int ID_EDIT_APPLET = WxIdOf(32799);
inline constexpr int ID_PUBLISH_APPLET = WxIdOf(32800);
inline constexpr int ID_EDIT_TEMPLATE = WxIdOf(32801);
inline constexpr int ID_CATEGORY_HELP_BUTTON = WxIdOf(32802);
inline constexpr int ID_ADDRESS_COMBO = WxIdOf(32803);
inline constexpr int ID_OPEN_HTML_FILE = WxIdOf(32804);
inline constexpr int ID_UPDATE_DB = WxIdOf(32807);
inline constexpr int ID_REFRESH_BROWSER = WxIdOf(32813);
inline constexpr int ID_OPTIONS = WxIdOf(32816);
inline constexpr int ID_ADD_REMOVE = WxIdOf(32819);
inline constexpr int ID_SYSTEM_INFO = WxIdOf(32841);
inline constexpr int ID_START_SEARCH_CMD = 142;
inline constexpr int ID_SEARCH_NEW_URL_CMD = 144;
inline constexpr int ID_HELP_FINDER = WxIdOf(57667);
inline constexpr int ID_HELP = WxIdOf(57670);
inline constexpr int ID_CONTEXT_HELP = WxIdOf(57669);
inline constexpr int ID_DEFAULT_HELP = WxIdOf(57671);

// Status bar panes after the message pane.
inline constexpr int ID_INDICATOR_1 = 152;
inline constexpr int ID_INDICATOR_2 = 153;
inline constexpr int ID_INDICATOR_3 = 154;

// Child windows.
inline constexpr int IDC_CATEGORY_LIST = 102;
inline constexpr int IDC_BROWSER = 103;
inline constexpr int IDC_SCROLL_UP = 107;
inline constexpr int IDC_SCROLL_DOWN = 108;
inline constexpr int IDC_SITEMAP_TABS = 124;
inline constexpr int IDC_INDEX_TABS = 125;

// Timers.
inline constexpr int kScheduleTimerId = 50;
inline constexpr int kStartTimerId = 70;

}  // namespace pernoly
