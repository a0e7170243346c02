// The options sheet's transfers. The record-to-page copies serve both runs of the sheet: the
// document's Local Options on the site's records, and the General Options run on the defaults
// in the user's registry profile, where each transfer works on a record of its own, loaded from
// the store, so the keys no page shows keep their stored values.
#pragma once

#include "app/TavrellDoc.h"

namespace pernoly {

void RecordToPage(const CSearchOption& record, CSearchPageData& page);
void PageToRecord(const CSearchPageData& page, CSearchOption& record);
void RecordToPage(const CConnectionOption& record, CConnPageData& page);
void PageToRecord(const CConnPageData& page, CConnectionOption& record);
void RecordToPage(const CProxyOption& record, CProxyPageData& page);
// The bypass text loses its blanks, CRs and tabs on the way in.
void PageToRecord(const CProxyPageData& page, CProxyOption& record);
void RecordToPage(const CFilterOption& record, CFilterPagesData& pages);
void PageToRecord(const CFilterPagesData& pages, CFilterOption& record);
void RecordToPage(const CCategoryOption& record, CCategoryPageData& page);
// Every switch as the page has it; DB is not on the page.
void PageToRecord(const CCategoryPageData& page, CCategoryOption& record);

class CGeneralOptions {
public:
    static void SearchOptionToSheet(CSearchPageData& page);
    static void SheetToSearchOption(const CSearchPageData& page);
    static void ConnectionOptionToSheet(CConnPageData& page);
    static void SheetToConnectionOption(const CConnPageData& page);
    static void ProxyOptionToSheet(CProxyPageData& page);
    static void SheetToProxyOption(const CProxyPageData& page);
    static void FilterOptionToSheet(CFilterPagesData& pages);
    static void SheetToFilterOption(const CFilterPagesData& pages);
    static void CategoryOptionToSheet(CCategoryPageData& page);
    static void SheetToCategoryOption(const CCategoryPageData& page);

    // The five loads in the sheet's order (search, connection, proxy, filter, category), and
    // the five stores in the same order.
    static void LoadSheet(CLocalOptionsSheet& sheet);
    static void StoreSheet(const CLocalOptionsSheet& sheet);
};

}  // namespace pernoly
