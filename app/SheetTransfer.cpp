/*
 * Copies option values between the settings records and the plain page structures of the options
 * sheet, one pair of overloads for each kind of page. Callers holding a record use the overloads
 * directly. CGeneralOptions wraps them for the registry: a load fills a temporary record and
 * copies it to the page, and a store loads the record, overlays the page's fields and saves it. No
 * record is kept between calls, so the page structures alone carry the user's edits from load to
 * store.
 */
#include "app/SheetTransfer.h"

#include "platform/Shell.h"

namespace pernoly {

namespace {

// The record getters may return null, and building a std::string from a null pointer is undefined
// behaviour, so null becomes the empty string.
std::string Text(const char* text) { return text ? text : ""; }

// A record of its own, loaded from the registry, changed by the page and saved again.
template <class Record, class Page>
void StoreToRegistry(const Page& page) {
    Record record;
    // Has to come before the page is copied in. The filter page, for example, does not carry
    // NewSearchList; loaded here, that list is still in the record when it is saved, whereas a
    // fresh record would be saved without it.
    record.LoadFromRegistry();
    PageToRecord(page, record);
    record.SaveToRegistry();
}

// Record must be named by the caller, while Page is deduced from the argument; together they
// select the RecordToPage overload. A new kind of page needs its overloads declared before these
// templates can serve it.
template <class Record, class Page>
void LoadFromRegistry(Page& page) {
    Record record;
    record.LoadFromRegistry();
    RecordToPage(record, page);
}

}  // namespace

void RecordToPage(const CSearchOption& r, CSearchPageData& page) {
    page.all = r.GetAll();
    page.limit = r.GetLimit();
    page.robots = r.GetRobots();
    page.cookies = r.GetCookies();
    page.dir = r.GetDir();
    page.index = Text(r.GetIndex());
}

void PageToRecord(const CSearchPageData& page, CSearchOption& r) {
    r.SetAll(page.all);
    r.SetLimit(page.limit);
    r.SetRobots(page.robots);
    r.SetCookies(page.cookies);
    r.SetDir(page.dir);
    // A null index shown on the page comes back as an empty string, not as null. ScopeOf treats
    // the two alike.
    r.SetIndex(page.index.c_str());
}

void RecordToPage(const CConnectionOption& r, CConnPageData& page) {
    page.timeout = r.GetTimeout();
    page.connNum = r.GetConnNum();
    page.useAuth = r.GetUseAuth();
    page.userId = Text(r.GetUserID());
    page.password = Text(r.GetPassword());
    page.agent = Text(r.GetAgent());
}

void PageToRecord(const CConnPageData& page, CConnectionOption& r) {
    r.SetTimeout(page.timeout);
    r.SetConnNum(page.connNum);
    r.SetUseAuth(page.useAuth);
    // The record's texts are set through one SetString with a key, so a wrong constant here still
    // compiles and puts the value under another setting.
    r.SetString(CConnectionOption::kUserID, page.userId.c_str());
    r.SetString(CConnectionOption::kPassword, page.password.c_str());
    r.SetString(CConnectionOption::kAgent, page.agent.c_str());
}

void RecordToPage(const CProxyOption& p, CProxyPageData& page) {
    page.viaProxy = p.GetViaProxy();
    page.httpIp = Text(p.GetString(CProxyOption::kHTTPIp));
    page.httpPort = Text(p.GetString(CProxyOption::kHTTPPort));
    page.secureIp = Text(p.GetString(CProxyOption::kSecureIp));
    page.securePort = Text(p.GetString(CProxyOption::kSecurePort));
    page.ftpIp = Text(p.GetString(CProxyOption::kFTPIp));
    page.ftpPort = Text(p.GetString(CProxyOption::kFTPPort));
    page.gopherIp = Text(p.GetString(CProxyOption::kGopherIp));
    page.gopherPort = Text(p.GetString(CProxyOption::kGopherPort));
    // The bypass list travels as one text, not as separate entries; the record does the conversion
    // both ways.
    page.bypassText = p.GetProxyListText();
    page.type = p.GetType();
    page.sameProxy = p.GetSameProxy();
    page.noProxy = p.GetNoProxy();
    page.proxyAuth = p.GetProxyAuth();
    page.userId = Text(p.GetString(CProxyOption::kUserID));
    page.password = Text(p.GetString(CProxyOption::kPassword));
}

void PageToRecord(const CProxyPageData& page, CProxyOption& p) {
    // Line feeds are not in the removed set, so entries on separate lines stay apart: "intranet
    // \r\n\tprinter" becomes "intranet\nprinter". A blank inside an entry goes as well, so "my
    // host" becomes "myhost".
    p.SetProxyListText(RemoveChars(page.bypassText, " \r\t"));
    p.SetViaProxy(page.viaProxy);
    p.SetString(CProxyOption::kHTTPIp, page.httpIp.c_str());
    p.SetString(CProxyOption::kHTTPPort, page.httpPort.c_str());
    p.SetString(CProxyOption::kSecureIp, page.secureIp.c_str());
    p.SetString(CProxyOption::kSecurePort, page.securePort.c_str());
    p.SetString(CProxyOption::kFTPIp, page.ftpIp.c_str());
    p.SetString(CProxyOption::kFTPPort, page.ftpPort.c_str());
    p.SetString(CProxyOption::kGopherIp, page.gopherIp.c_str());
    p.SetString(CProxyOption::kGopherPort, page.gopherPort.c_str());
    p.SetProxyAuth(page.proxyAuth);
    p.SetString(CProxyOption::kUserID, page.userId.c_str());
    p.SetString(CProxyOption::kPassword, page.password.c_str());
    p.SetType(page.type);
    p.SetSameProxy(page.sameProxy);
    p.SetNoProxy(page.noProxy);
}

void RecordToPage(const CFilterOption& r, CFilterPagesData& pages) {
    pages.excludeList = r.ExcludeList();
    pages.includeList = r.IncludeList();
    pages.domainList = r.DomainList();
}

void PageToRecord(const CFilterPagesData& pages, CFilterOption& r) {
    // The non-const accessors give the record's own lists, and assignment replaces them whole: an
    // entry deleted on the page is gone from the record, and an empty page list empties it.
    r.ExcludeList() = pages.excludeList;
    r.IncludeList() = pages.includeList;
    r.DomainList() = pages.domainList;
}

void RecordToPage(const CCategoryOption& c, CCategoryPageData& page) {
    page.welcome = c.GetWelcome();
    page.index = c.GetIndex();
    page.indexHtm = c.GetIndexHtm();
    page.indexJava = c.GetIndexJava();
    page.indexCgi = c.GetIndexCgi();
    page.tree = c.GetTree();
    page.treeRdf = c.GetTreeRdf();
    page.treeHtm = c.GetTreeHtm();
    page.treeJava = c.GetTreeJava();
    // The page's newPage is the record's New switch, since new is a keyword in C++. A switch added
    // to the page needs a line here and one in PageToRecord, or it is shown or stored without the
    // other.
    page.newPage = c.GetNew();
    page.channel = c.GetChannel();
}

void PageToRecord(const CCategoryPageData& page, CCategoryOption& c) {
    c.SetWelcome(page.welcome);
    c.SetIndex(page.index);
    c.SetIndexHtm(page.indexHtm);
    c.SetIndexJava(page.indexJava);
    c.SetIndexCgi(page.indexCgi);
    c.SetTree(page.tree);
    c.SetTreeRdf(page.treeRdf);
    c.SetTreeHtm(page.treeHtm);
    c.SetTreeJava(page.treeJava);
    c.SetNew(page.newPage);
    c.SetChannel(page.channel);
}

// The unqualified name finds the template above because CGeneralOptions has no member called
// LoadFromRegistry; adding one would hide the template from these methods.
void CGeneralOptions::SearchOptionToSheet(CSearchPageData& page) { LoadFromRegistry<CSearchOption>(page); }
void CGeneralOptions::SheetToSearchOption(const CSearchPageData& page) { StoreToRegistry<CSearchOption>(page); }
void CGeneralOptions::ConnectionOptionToSheet(CConnPageData& page) { LoadFromRegistry<CConnectionOption>(page); }
void CGeneralOptions::SheetToConnectionOption(const CConnPageData& page) {
    StoreToRegistry<CConnectionOption>(page);
}
void CGeneralOptions::ProxyOptionToSheet(CProxyPageData& page) { LoadFromRegistry<CProxyOption>(page); }
void CGeneralOptions::SheetToProxyOption(const CProxyPageData& page) { StoreToRegistry<CProxyOption>(page); }
void CGeneralOptions::FilterOptionToSheet(CFilterPagesData& pages) { LoadFromRegistry<CFilterOption>(pages); }
void CGeneralOptions::SheetToFilterOption(const CFilterPagesData& pages) { StoreToRegistry<CFilterOption>(pages); }
void CGeneralOptions::CategoryOptionToSheet(CCategoryPageData& page) { LoadFromRegistry<CCategoryOption>(page); }
void CGeneralOptions::SheetToCategoryOption(const CCategoryPageData& page) {
    StoreToRegistry<CCategoryOption>(page);
}

// Five of the seven site records have pages here; the FTP and extractor records are neither loaded
// nor stored by the sheet.
void CGeneralOptions::LoadSheet(CLocalOptionsSheet& sheet) {
    SearchOptionToSheet(sheet.search);
    ConnectionOptionToSheet(sheet.connection);
    ProxyOptionToSheet(sheet.proxy);
    FilterOptionToSheet(sheet.filter);
    CategoryOptionToSheet(sheet.category);
}

// Each store is a separate load, change and save, with no step that covers all five and no result
// returned. Fields on a page overwrite whatever the registry has gained since LoadSheet, while
// values not on a page are read afresh at this point.
void CGeneralOptions::StoreSheet(const CLocalOptionsSheet& sheet) {
    SheetToSearchOption(sheet.search);
    SheetToConnectionOption(sheet.connection);
    SheetToProxyOption(sheet.proxy);
    SheetToFilterOption(sheet.filter);
    SheetToCategoryOption(sheet.category);
}

}  // namespace pernoly
