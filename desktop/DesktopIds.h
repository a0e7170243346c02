// The command, control and resource ids of the desktop windows. The platform's stock commands
// take wx's stock ids (wxID_NEW ...); every other id keeps its number.
#pragma once

namespace pernoly {

// wx takes command ids below 32767 only: a command numbered above that range has a wx id of its
// own, 20000 + its distance from the range's start (32768, 57000 or 61000 by its block).
constexpr int WxIdOf(int commandId) {
    // These numbers pass through unchanged, so a plain command must keep out of 20000..20999,
    // 22000..22999 and 24000..24999. A command numbered 20005 would share its wx id with 32773,
    // which is ID_STOP.
    if (commandId < 32767) return commandId;
    // Each block of a thousand numbers gets a wx block of its own, so they can't run into each
    // other: 32771 becomes 20003 and 57670 becomes 22670. The wx blocks also lie above wx's stock
    // ids, which end at 5999.
    if (commandId < 33768) return 20000 + (commandId - 32768);
    if (commandId >= 57000 && commandId < 58000) return 22000 + (commandId - 57000);
    if (commandId >= 61000 && commandId < 62000) return 24000 + (commandId - 61000);
    // A number in none of the blocks gives -1, the value of wxID_ANY, and a handler bound to that
    // takes events of every id. A command from a new block needs a branch here and its reverse in
    // CommandIdOf.
    return -1;
}
// The command number of a wx id.
constexpr int CommandIdOf(int wxId) {
    // Undoes WxIdOf block by block, so 20003 gives 32771 again. The bases and bounds of the two
    // functions must change together, or a command would not come back as the number it started
    // from.
    if (wxId >= 20000 && wxId < 21000) return 32768 + (wxId - 20000);
    if (wxId >= 22000 && wxId < 23000) return 57000 + (wxId - 22000);
    if (wxId >= 24000 && wxId < 25000) return 61000 + (wxId - 24000);
    // What lies outside the three blocks comes back as it is: wx's stock ids, small numbers such
    // as 142, and the key commands 19901 to 19903.
    return wxId;
}

// Commands (wx ids).
inline constexpr int ID_NAVIGATE_BACK = WxIdOf(32771);
// Worked out at compile time as 20004. Being constant expressions, these ids can stand as case
// labels, as they do in the switch that chooses a tool-bar glyph.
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
// 142 and 144 are already in the range wx accepts, so they are used directly; WxIdOf would return
// them unchanged.
inline constexpr int ID_START_SEARCH_CMD = 142;
inline constexpr int ID_SEARCH_NEW_URL_CMD = 144;
// The help commands come from the 57000 block, so this one is 22667. They are not listed in number
// order: ID_HELP is 57670 and ID_CONTEXT_HELP after it is 57669.
inline constexpr int ID_HELP_FINDER = WxIdOf(57667);
inline constexpr int ID_HELP = WxIdOf(57670);
inline constexpr int ID_CONTEXT_HELP = WxIdOf(57669);
inline constexpr int ID_DEFAULT_HELP = WxIdOf(57671);
// The main frame's keys: Ctrl+Tab and Ctrl+Shift+Tab step through the side bar, F5 presses the
// tool bar's Refresh.
inline constexpr int ID_NEXT_CATEGORY = 19901;
// The key ids sit just under 20000, where the first mapped block begins, so CommandIdOf doesn't
// mistake them for mapped commands.
inline constexpr int ID_PREV_CATEGORY = 19902;
inline constexpr int ID_REFRESH_KEY = 19903;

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
// Timer events are matched by event type as well as id, so 50 and 70 need to differ from each
// other but not from command or control ids.
inline constexpr int kStartTimerId = 70;

// Dialogs and pages held as resources (the names of the XRC objects), their controls and the help
// contexts of their Help buttons. A control id is unique within its dialog only.

// New URLs to Search.
inline constexpr char IDD_FILE_NEW[] = "IDD_171";
inline constexpr int IDC_NEW_URL = 1000;
inline constexpr int IDC_NEW_URL_LIST = 1003;
// Add, replace, delete and delete all run in sequence from 1127 to 1130. The Domain, Exclude and
// Include lists keep the same order for these four buttons, from 1142, 1074 and 1152.
inline constexpr int IDC_NEW_URL_ADD = 1127;
inline constexpr int IDC_NEW_URL_REPLACE = 1128;
inline constexpr int IDC_NEW_URL_DELETE = 1129;
inline constexpr int IDC_NEW_URL_DELETE_ALL = 1130;
inline constexpr int IDC_NEW_URL_BROWSE = 1200;
// Help contexts are a number space of their own and go to the help handler, not to a window. They
// lie above what wx takes as an id, and WxIdOf would turn this one into -1.
inline constexpr int HID_FILE_NEW = 65619;

// List of sites.
inline constexpr char IDD_SITE_LIST[] = "IDD_284";
inline constexpr int IDC_SITE_LIST = 1186;
// 1187 is also IDC_RUN_LOGIN, and 1189 below is also IDC_LOGIN_PASSWORD, so a lookup has to start
// from the dialog that owns the control.
inline constexpr int IDC_SITE_EDIT = 1187;
inline constexpr int IDC_SITE_ADD = 1188;
inline constexpr int IDC_SITE_DELETE = 1189;
inline constexpr int HID_SITE_LIST = 65636;

// Substitution.
inline constexpr char IDD_SUBSTITUTE[] = "IDD_148";
inline constexpr int IDC_SUBST_WITH = 1001;
inline constexpr int IDC_SUBST_KEYWORD_LIST = 1003;
inline constexpr int IDC_SUBST_TITLE_LIST = 1004;
inline constexpr int IDC_SUBST_CURRENT = 1005;
inline constexpr int IDC_SUBST_SHOW_KEYWORDS = 1006;
inline constexpr int IDC_SUBST_SHOW_TITLES = 1007;
// Replace and delete have the same numbers, 1128 and 1129, as in the New URLs dialog. A handler
// shared by both dialogs couldn't tell them apart by id alone.
inline constexpr int IDC_SUBST_REPLACE = 1128;
inline constexpr int IDC_SUBST_DELETE = 1129;
inline constexpr int HID_SUBSTITUTE = 65593;

// Edit What's New.
inline constexpr char IDD_WHATS_NEW_EDIT[] = "IDD_175";
inline constexpr int IDC_WN_DAYS = 1034;
inline constexpr int IDC_WN_SHOW_URLS = 1035;
inline constexpr int IDC_WN_SHOW_DATE = 1036;
inline constexpr int IDC_WN_FONT_SIZE = 1041;
inline constexpr int IDC_WN_FORE_SAMPLE = 1045;
inline constexpr int IDC_WN_BACK_SAMPLE = 1046;
// Each colour id is its sample's id plus 3: 1045 goes with 1048 and 1046 with 1049. The font size
// and its spin control, 1041 and 1084, follow no such step.
inline constexpr int IDC_WN_FORE_COLOR = 1048;
inline constexpr int IDC_WN_BACK_COLOR = 1049;
inline constexpr int IDC_WN_FONT_SIZE_SPIN = 1084;
inline constexpr int IDC_WN_FONT_FACE = 1085;
inline constexpr int HID_WHATS_NEW_EDIT = 65607;

// Applet Code in HTML.
inline constexpr char IDD_APPLET_CODE[] = "IDD_150";
inline constexpr int IDC_APPLET_CODE = 1018;

// Add Keyword.
inline constexpr char IDD_ADD_KEYWORD[] = "IDD_187";
inline constexpr int IDC_ADD_KEYWORD = 1047;

// Edit Tree Node.
inline constexpr char IDD_TREE_NODE[] = "IDD_176";
inline constexpr int IDC_NODE_TITLE = 1045;
inline constexpr int IDC_NODE_URL = 1159;

// Options: the Search page.
inline constexpr char IDD_SEARCH_PAGE[] = "IDD_157";
inline constexpr int IDC_SCAN_ALL = 1000;
inline constexpr int IDC_SCAN_TO_DEPTH = 1001;
inline constexpr int IDC_SCAN_DEPTH = 1002;
inline constexpr int IDC_SCAN_START_DIR = 1004;
inline constexpr int IDC_SCAN_INDEX_FILE = 1006;
inline constexpr int IDC_SCAN_ROBOTS = 1149;
inline constexpr int IDC_SCAN_COOKIES = 1150;
inline constexpr int IDC_SCAN_ABSTRACT = 1151;

// Options: the Domain page.
inline constexpr char IDD_DOMAIN_PAGE[] = "IDD_259";
// Edit, list, add, replace, delete and delete all are the edit id plus 0 to 5. The Exclude page
// from 1072 and the Include list from 1150 have the same layout, which has to be kept if code
// steps from one id to the next.
inline constexpr int IDC_DOMAIN_EDIT = 1140;
inline constexpr int IDC_DOMAIN_LIST = 1141;
inline constexpr int IDC_DOMAIN_ADD = 1142;
inline constexpr int IDC_DOMAIN_REPLACE = 1143;
inline constexpr int IDC_DOMAIN_DELETE = 1144;
inline constexpr int IDC_DOMAIN_DELETE_ALL = 1145;

// Options: the Exclude page.
inline constexpr char IDD_EXCLUDE_PAGE[] = "IDD_230";
inline constexpr int IDC_EXCLUDE_EDIT = 1072;
inline constexpr int IDC_EXCLUDE_LIST = 1073;
inline constexpr int IDC_EXCLUDE_ADD = 1074;
inline constexpr int IDC_EXCLUDE_REPLACE = 1075;
inline constexpr int IDC_EXCLUDE_DELETE = 1076;
inline constexpr int IDC_EXCLUDE_DELETE_ALL = 1077;
inline constexpr int IDC_EXCLUDE_BUT_INCLUDE = 1078;

// Include URL List.
inline constexpr char IDD_INCLUDE_LIST[] = "IDD_262";
// This dialog's 1150 to 1155 overlap the Search page's 1150 and 1151 and the Database page's ids
// from 1150 to 1155.
inline constexpr int IDC_INCLUDE_EDIT = 1150;
inline constexpr int IDC_INCLUDE_LIST = 1151;
inline constexpr int IDC_INCLUDE_ADD = 1152;
inline constexpr int IDC_INCLUDE_REPLACE = 1153;
inline constexpr int IDC_INCLUDE_DELETE = 1154;
inline constexpr int IDC_INCLUDE_DELETE_ALL = 1155;

// Options: the Connection page.
inline constexpr char IDD_CONN_PAGE[] = "IDD_227";
inline constexpr int IDC_CONN_TIMEOUT = 1005;
inline constexpr int IDC_CONN_COUNT = 1059;
inline constexpr int IDC_CONN_USE_AUTH = 1060;
inline constexpr int IDC_CONN_USER = 1061;
inline constexpr int IDC_CONN_PASSWORD = 1062;
inline constexpr int IDC_CONN_AGENT = 1080;
// Each label is its field's id plus 37: 1061 goes with 1098 and 1062 with 1099. The Proxies page
// pairs its fields and labels by a different distance, 85.
inline constexpr int IDC_CONN_USER_LABEL = 1098;
inline constexpr int IDC_CONN_PASSWORD_LABEL = 1099;

// Options: the Database page.
inline constexpr char IDD_ODBC_PAGE[] = "IDD_275";
inline constexpr int IDC_ODBC_FILE_SYSTEM = 1150;
inline constexpr int IDC_ODBC_SYSTEM = 1151;
inline constexpr int IDC_ODBC_DSN = 1152;
inline constexpr int IDC_ODBC_BROWSE = 1153;
inline constexpr int IDC_ODBC_WITH_DSN = 1155;

// Options: the Proxies page.
inline constexpr char IDD_PROXY_PAGE[] = "IDD_158";
inline constexpr int IDC_PROXY_DIRECT = 1004;
inline constexpr int IDC_PROXY_USER = 1011;
inline constexpr int IDC_PROXY_PASSWORD = 1012;
inline constexpr int IDC_PROXY_AUTH = 1062;
inline constexpr int IDC_PROXY_VIA_SERVER = 1076;
inline constexpr int IDC_PROXY_SETTINGS = 1094;
inline constexpr int IDC_PROXY_USER_LABEL = 1096;
inline constexpr int IDC_PROXY_PASSWORD_LABEL = 1097;

// Proxy Settings.
inline constexpr char IDD_PROXY_SETTINGS[] = "IDD_239";
inline constexpr int IDC_PROXY_SAME = 1081;
inline constexpr int IDC_PROXY_HTTP = 1082;
// The HTTP port is two above its host, 1082 and 1084, while the secure, FTP and Gopher ports are
// one above theirs. Pair hosts and ports by name: 1082 + 1 is no control in this list.
inline constexpr int IDC_PROXY_HTTP_PORT = 1084;
inline constexpr int IDC_PROXY_SECURE = 1085;
inline constexpr int IDC_PROXY_SECURE_PORT = 1086;
inline constexpr int IDC_PROXY_FTP = 1087;
inline constexpr int IDC_PROXY_FTP_PORT = 1088;
inline constexpr int IDC_PROXY_GOPHER = 1089;
inline constexpr int IDC_PROXY_GOPHER_PORT = 1090;
inline constexpr int IDC_PROXY_BYPASS = 1091;
inline constexpr int IDC_PROXY_NO_LOCAL = 1092;
inline constexpr int IDC_PROXY_TIS_GATEWAY = 1100;
inline constexpr int IDC_PROXY_CERN = 1101;
inline constexpr int HID_PROXY_SETTINGS = 65576;

// Customize Site Map.
inline constexpr char IDD_SITEMAP_OPTIONS[] = "IDD_221";
inline constexpr int IDC_TREE_OPEN_IMAGE = 1068;
inline constexpr int IDC_TREE_CLOSED_IMAGE = 1069;
inline constexpr int IDC_TREE_NODE_IMAGE = 1070;
// The three browse ids follow the image ids at a distance of 3, in the same open, closed, node
// order: 1068 goes with 1071 and 1070 with 1073.
inline constexpr int IDC_TREE_OPEN_BROWSE = 1071;
inline constexpr int IDC_TREE_CLOSED_BROWSE = 1072;
inline constexpr int IDC_TREE_NODE_BROWSE = 1073;
inline constexpr int IDC_TREE_BACK_SAMPLE = 1074;
inline constexpr int IDC_TREE_TEXT_SAMPLE = 1075;
// Colours follow their samples by 2, so 1074 goes with 1076 and 1075 with 1077. The width and
// height fields and their spin controls keep the same distance, 1078 with 1080 and 1079 with 1081.
inline constexpr int IDC_TREE_BACK_COLOR = 1076;
inline constexpr int IDC_TREE_TEXT_COLOR = 1077;
inline constexpr int IDC_TREE_WIDTH = 1078;
inline constexpr int IDC_TREE_HEIGHT = 1079;
inline constexpr int IDC_TREE_WIDTH_SPIN = 1080;
inline constexpr int IDC_TREE_HEIGHT_SPIN = 1081;
inline constexpr int IDC_TREE_TARGET_FRAME = 1086;
inline constexpr int IDC_TREE_DISPLAY_BUTTON = 1181;
inline constexpr int IDC_TREE_DOUBLE_CLICK = 1182;
inline constexpr int HID_SITEMAP_OPTIONS = 65609;

// The index applet's page of the index editor.
inline constexpr char IDD_INDEX_APPLET_PAGE[] = "IDD_219";
inline constexpr int IDC_APPLET_PREVIEW = 1063;
// 1071 to 1075 also name browse buttons and samples in Customize Site Map. Only the target frame,
// 1086, carries the same name in both places.
inline constexpr int IDC_APPLET_BACKGROUND = 1071;
inline constexpr int IDC_APPLET_LIST_BACKGROUND = 1072;
inline constexpr int IDC_APPLET_LABEL_TEXT = 1073;
inline constexpr int IDC_APPLET_LIST_TEXT = 1074;
inline constexpr int IDC_APPLET_RESTORE_DEFAULT = 1075;
inline constexpr int IDC_APPLET_TARGET_FRAME = 1086;
inline constexpr int IDC_APPLET_ONE_PAGE = 1180;

// The keyword and URL pages of the index editor.
inline constexpr char IDD_INDEX_KEYWORDS_PAGE[] = "IDD_199";
inline constexpr char IDD_INDEX_URLS_PAGE[] = "IDD_200";
inline constexpr int IDC_INDEX_KEYWORD_LIST = 1157;
inline constexpr int IDC_INDEX_URL_LIST = 1158;
inline constexpr int IDC_INDEX_ADD_KEYWORD = 1166;
inline constexpr int IDC_INDEX_EXTRACTOR = 1171;
inline constexpr int IDC_INDEX_META = 1172;
inline constexpr int IDC_INDEX_HIDE_DELETED = 1173;
inline constexpr int IDC_INDEX_USER = 1175;
inline constexpr int HID_INDEX_OPTIONS = 65608;
// The keyword and URL contexts are neighbours, 65633 and 65634, but the applet options' 65608
// stands apart, so a context can't be counted from a page's position.
inline constexpr int HID_INDEX_KEYWORDS = 65633;
inline constexpr int HID_INDEX_URLS = 65634;

// The scan progress window.
inline constexpr char IDD_SCAN_PROGRESS[] = "IDD_188";
inline constexpr int IDC_PROGRESS_ANIMATION = 1052;
inline constexpr int IDC_PROGRESS_FOUND = 1054;
inline constexpr int IDC_PROGRESS_BAD = 1055;
inline constexpr int IDC_PROGRESS_CHECKED = 1056;
inline constexpr int IDC_PROGRESS_KEYPHRASES = 1057;
inline constexpr int IDC_PROGRESS_STATUS = 1060;
inline constexpr int IDC_PROGRESS_BAR = 1061;
// 1159 is also IDC_NODE_URL in Edit Tree Node; the two never clash as long as each is looked up
// inside its own window.
inline constexpr int IDC_PROGRESS_START_URL = 1159;
inline constexpr int IDC_PROGRESS_PAUSE = 1205;

// Browser Control Warning, Database Source, the wait message, About, Please wait, copying.
inline constexpr char IDD_BROWSER_WARNING[] = "IDD_210";
inline constexpr char IDD_DATABASE_SOURCE[] = "IDD_147";
inline constexpr int IDC_DATABASE_SOURCE_LIST = 1003;
inline constexpr char IDD_WAIT_MESSAGE[] = "IDD_258";
inline constexpr int IDC_WAIT_MESSAGE_TEXT = 1138;
inline constexpr char IDD_ABOUTBOX[] = "IDD_100";
inline constexpr char IDD_PLEASE_WAIT[] = "IDD_205";
inline constexpr char IDD_COPY_PROGRESS[] = "IDD_288";

// The scheduler's pages, the dialog of a starting run.
inline constexpr char IDD_RUN_TASKS_PAGE[] = "IDD_256";
inline constexpr int IDC_RUN_TASK_LIST = 1116;
inline constexpr int IDC_RUN_ADD_FILE = 1127;
// Delete and delete all have the numbers of the New URLs dialog, 1129 and 1130. This page has no
// replace, so 1128 is left out.
inline constexpr int IDC_RUN_DELETE = 1129;
inline constexpr int IDC_RUN_DELETE_ALL = 1130;
inline constexpr int IDC_RUN_ADD_ODBC = 1204;
inline constexpr int IDC_RUN_JAVA_INDEX = 1117;
inline constexpr int IDC_RUN_WHATS_NEW = 1118;
inline constexpr int IDC_RUN_CHANNEL = 1119;
inline constexpr int IDC_RUN_HTML_INDEX = 1178;
inline constexpr int IDC_RUN_CGI_INDEX = 1202;
// The setting ids have no single distance from their tasks. Java index, What's New and channel are
// 6 apart, as 1117 and 1123, but HTML and CGI index only 1, as 1178 and 1179. A new task needs its
// pair spelled out.
inline constexpr int IDC_RUN_JAVA_INDEX_SETTING = 1123;
inline constexpr int IDC_RUN_WHATS_NEW_SETTING = 1124;
inline constexpr int IDC_RUN_CHANNEL_SETTING = 1125;
inline constexpr int IDC_RUN_HTML_INDEX_SETTING = 1179;
inline constexpr int IDC_RUN_CGI_INDEX_SETTING = 1203;
inline constexpr char IDD_RUN_SCHEDULE_PAGE[] = "IDD_254";
inline constexpr int IDC_RUN_OFF = 1105;
inline constexpr int IDC_RUN_ONCE = 1106;
inline constexpr int IDC_RUN_EVERY_HOURS = 1107;
inline constexpr int IDC_RUN_EVERY_DAYS = 1108;
inline constexpr int IDC_RUN_EVERY_WEEKS = 1109;
inline constexpr int IDC_RUN_AT_START = 1114;
// Each count is its interval choice plus 10: hours 1107 and 1117, days 1108 and 1118, weeks 1109
// and 1119. These three numbers are also task ids on the tasks page, so search from the page
// rather than from a window holding both, where the first match would win.
inline constexpr int IDC_RUN_HOURS = 1117;
inline constexpr int IDC_RUN_DAYS = 1118;
inline constexpr int IDC_RUN_WEEKS = 1119;
// Not to be confused with IDC_RUN_HOURS: this one, 1110, stands with the minute, AM and PM ids,
// while 1117 goes with the hourly interval.
inline constexpr int IDC_RUN_HOUR = 1110;
inline constexpr int IDC_RUN_MINUTE = 1111;
inline constexpr int IDC_RUN_AM = 1112;
inline constexpr int IDC_RUN_PM = 1113;
inline constexpr int IDC_RUN_WEEKDAY = 1115;
inline constexpr int IDC_RUN_CLOSE_REPORT = 1122;
inline constexpr int IDC_RUN_EXIT = 1146;
inline constexpr int IDC_RUN_AS_SERVICE = 1185;
inline constexpr int IDC_RUN_LOGIN = 1187;
inline constexpr char IDD_RUN_DIALUP_PAGE[] = "IDD_253";
inline constexpr int IDC_DIALUP_AUTO = 1102;
inline constexpr int IDC_DIALUP_ENTRY = 1103;
inline constexpr int IDC_DIALUP_USER = 1104;
inline constexpr int IDC_DIALUP_PASSWORD = 1105;
inline constexpr int IDC_DIALUP_GROUP = 1134;
// Labels are their fields plus 32, in the same order: entry 1103 and 1135, user 1104 and 1136,
// password 1105 and 1137.
inline constexpr int IDC_DIALUP_ENTRY_LABEL = 1135;
inline constexpr int IDC_DIALUP_USER_LABEL = 1136;
inline constexpr int IDC_DIALUP_PASSWORD_LABEL = 1137;
// In decimal these are 65585 to 65587, the same number space as the other help contexts; only the
// notation differs.
inline constexpr int HID_RUN_TASKS_PAGE = 0x10031;
inline constexpr int HID_RUN_SCHEDULE_PAGE = 0x10032;
inline constexpr int HID_RUN_DIALUP_PAGE = 0x10033;
inline constexpr char IDD_START_RUN[] = "IDD_260";

// The site map editor, its palette pages, and the channel editor's pages.
inline constexpr char IDD_SITEMAP_EDIT[] = "IDD_174";
inline constexpr char IDD_SITEMAP_DIRECTORY_PAGE[] = "IDD_209";
inline constexpr char IDD_SITEMAP_LINKS_PAGE[] = "IDD_274";
inline constexpr char IDD_SITEMAP_NEW_PAGES_PAGE[] = "IDD_213";
inline constexpr int HID_SITEMAP_DIRECTORY = 65639;
// The URL line under each palette page.
inline constexpr int IDC_PALETTE_URL = 1148;
inline constexpr char IDD_CHANNEL_PAGE[] = "IDD_119";
inline constexpr char IDD_CHANNEL_IMAGES_PAGE[] = "IDD_120";
inline constexpr char IDD_CHANNEL_ITEMS_PAGE[] = "IDD_121";
// The three channel contexts run in the order of the pages above, 65616 to 65618 for IDD_119 to
// IDD_121.
inline constexpr int HID_CHANNEL_PAGE = 65616;
inline constexpr int HID_CHANNEL_IMAGES_PAGE = 65617;
inline constexpr int HID_CHANNEL_ITEMS_PAGE = 65618;

// Publish Page to Web Server.
inline constexpr char IDD_PUBLISH[] = "IDD_151";
inline constexpr int IDC_PUBLISH_BROWSE = 1002;
inline constexpr int IDC_PUBLISH_LOCATION = 1012;
inline constexpr int IDC_PUBLISH_USER = 1022;
inline constexpr int IDC_PUBLISH_PASSWORD = 1023;
inline constexpr int IDC_PUBLISH_GROUP = 1050;
inline constexpr int IDC_PUBLISH_EXAMPLE = 1061;
inline constexpr int IDC_PUBLISH_MODE = 1154;
inline constexpr int HID_PUBLISH = 65600;

// NT Login Info.
inline constexpr char IDD_NT_LOGIN[] = "IDD_281";
inline constexpr int IDC_LOGIN_PASSWORD = 1189;
// The account follows the password here, 1190 after 1189, the reverse of the user-then-password
// order of the Connection, Proxies and Publish ids.
inline constexpr int IDC_LOGIN_ACCOUNT = 1190;
inline constexpr int HID_NT_LOGIN = 65638;

// Options: the Category page.
inline constexpr char IDD_CATEGORY_PAGE[] = "IDD_159";
// 1007 to 1011 can't be turned into category numbers by subtraction, since the database, category
// 1, has no id here. IDC_SHOW_INDEX is 1008, an offset of 1, but the index is category 2.
inline constexpr int IDC_SHOW_WELCOME = 1007;
inline constexpr int IDC_SHOW_INDEX = 1008;
inline constexpr int IDC_SHOW_SITEMAP = 1009;
inline constexpr int IDC_SHOW_WHATS_NEW = 1010;
inline constexpr int IDC_SHOW_CHANNEL = 1011;
inline constexpr int IDC_INDEX_HTML = 1195;
inline constexpr int IDC_INDEX_JAVA = 1196;
inline constexpr int IDC_INDEX_CGI = 1201;
inline constexpr int IDC_SITEMAP_HTML = 1198;
inline constexpr int IDC_SITEMAP_JAVA = 1199;
// The RDF id, 1197, comes before the site map's HTML and Java ids, 1198 and 1199, and follows
// directly on the index's 1196, so a range test can't separate the two groups cleanly:
// IDC_INDEX_CGI is 1201, beyond them all.
inline constexpr int IDC_SITEMAP_RDF = 1197;

}  // namespace pernoly
