/*
 * Keeps the fixed table of output kinds and answers lookups on it by kind, by view position and by
 * publish record, and for scheduled tasks in their order. The rows hold pointers to functions and
 * to members, so callers create a generator, test its switches or find its publish file without a
 * branch for each kind. Generators come from a replaceable factory when one is set, otherwise from
 * the row's own create function. Separately, the site-map table is rebuilt in memory first and
 * then swapped into the database in one transaction.
 */
#include "app/OutputGenerators.h"

#include <algorithm>
#include <vector>

#include "Database/QDB.h"
#include "generators/AppletFiles.h"
#include "generators/CgiIndexGenerator.h"
#include "generators/ChannelGenerator.h"
#include "generators/DbPageGenerator.h"
#include "generators/HTMIndexGenerator.h"
#include "generators/HtmlSitemapGenerator.h"
#include "generators/RdfGenerator.h"
#include "generators/SiteMap.h"
#include "generators/TreeGenerator.h"
#include "generators/IndexGenerator.h"
#include "generators/WhatNewGenerator.h"
#include "scheduler/ScheduledTask.h"
#include "settings/CategoryOption.h"

namespace pernoly {

namespace {

// A function-local static, built on the first call, so setting a factory during another file's
// static initialization still finds it constructed. It starts empty, which means the built-in
// table is used.
OutputGeneratorFactory& Factory() {
    static OutputGeneratorFactory factory;
    return factory;
}

// Gives every generator class the same plain function signature, so its address fits the table's
// create field; the result converts to a pointer to the base class.
template <class Generator>
std::unique_ptr<CAppletFiles> Make(CQDB* db) {
    return std::make_unique<Generator>(db);
}

// The file a generator of that class names; a wrapping test factory may hand out another
// class, which then publishes its default file.
template <class Generator, void (Generator::*fileOf)(std::string&)>
std::string FileOf(CAppletFiles& generator) {
    std::string path;
    if (auto* own = dynamic_cast<Generator*>(&generator))
        (own->*fileOf)(path);
    else
        generator.GetDefaultFileName(path);
    return path;
}

// Separate from FileOf because GetRdfFileName returns its path instead of filling a string
// parameter, so it doesn't match that template's member pointer.
std::string RdfFile(CAppletFiles& generator) {
    if (auto* rdf = dynamic_cast<CRdfGenerator*>(&generator)) return rdf->GetRdfFileName();
    std::string path;
    generator.GetDefaultFileName(path);
    return path;
}

using C = CCategoryOption;
using T = CScheduledTask;
using K = EOutputKind;

// clang-format off
const COutputKindInfo kOutputKinds[] = {
    // kind, name, generator, group switch, output switch, interactive,
    //   category, tab, query key, query file suffix, template, template interactive,
    //   publish kind, location label, publish file, task switch, task target, task order
    {K::DbPage, "database statistics page", &Make<CDbPageGenerator>, nullptr, nullptr, true,
        kCategoryDatabase, -1, nullptr, nullptr, nullptr, false,
        -1, nullptr, nullptr, nullptr, nullptr, -1},
    {K::HtmIndex, "HTML keyword index", &Make<CHTMIndexGenerator>, &C::GetIndex, &C::GetIndexHtm, true,
        kCategoryIndex, 0, nullptr, nullptr, "Templates/html_index_template.htm", true,
        5, nullptr, nullptr, &T::GetHtmIndex, &T::HtmIndexTarget, 1},
    {K::JavaIndex, "Java keyword index", &Make<CIndexGenerator>, &C::GetIndex, &C::GetIndexJava, true,
        kCategoryIndex, 1, nullptr, nullptr, "Templates/java_index_template.htm", false,
        0, nullptr, nullptr, &T::GetIndex, &T::IndexTarget, 0},
    {K::CgiIndex, "CGI index", &Make<CCgiIndexGenerator>, &C::GetIndex, &C::GetIndexCgi, true,
        kCategoryIndex, 2, "data", "_cgi.dat", nullptr, false,
        7, nullptr, &FileOf<CCgiIndexGenerator, &CCgiIndexGenerator::GetDataFileName>, &T::GetCgiIndex, &T::CgiIndexTarget, 2},
    {K::JavaTree, "Java site map", &Make<CTreeGenerator>, &C::GetTree, &C::GetTreeJava, true,
        kCategorySiteMap, 1, nullptr, nullptr, "Templates/java_sitemap_template.htm", false,
        1, nullptr, nullptr, nullptr, nullptr, -1},
    {K::RdfTree, "RDF site map", &Make<CRdfGenerator>, &C::GetTree, &C::GetTreeRdf, true,
        kCategorySiteMap, 2, "file", ".rdf", nullptr, false,
        4, nullptr, &RdfFile, nullptr, nullptr, -1},
    {K::HtmlTree, "HTML site map", &Make<CHtmlSitemapGenerator>, &C::GetTree, &C::GetTreeHtm, true,
        kCategorySiteMap, 0, nullptr, nullptr, "Templates/htmlsitemap-template.htm", true,
        6, nullptr, nullptr, nullptr, nullptr, -1},
    {K::WhatNew, "What's New page", &Make<CWhatNewGenerator>, nullptr, &C::GetNew, false,
        kCategoryWhatsNew, -1, nullptr, nullptr, "Templates/whatsnew_template.htm", true,
        3, "What's New Page Name and Location", nullptr, &T::GetTree, &T::WhatNewTarget, 3},
    {K::Channel, "channel file", &Make<CChannelGenerator>, nullptr, &C::GetChannel, false,
        kCategoryChannels, -1, nullptr, nullptr, nullptr, false,
        2, "Channel file Name and Location", &FileOf<CChannelGenerator, &CChannelGenerator::GetChannelFileName>, &T::GetChannel, &T::ChannelTarget, 4},
};
// clang-format on

}  // namespace

std::span<const COutputKindInfo> OutputKinds() { return kOutputKinds; }

const COutputKindInfo& OutputKindInfo(EOutputKind kind) {
    for (const COutputKindInfo& info : kOutputKinds)
        if (info.kind == kind) return info;
    // A kind without a row falls back to the first row, the database page, because a reference
    // can't be null. A new enum value therefore needs its row, or it silently acts as DbPage.
    return kOutputKinds[0];
}

const COutputKindInfo* OutputKindAt(int category, int indexTab, int siteMapTab) {
    // Only the current category's tab counts; the other is ignored. Category 2 with indexTab 1
    // finds JavaIndex whatever siteMapTab is, while category 1 gets -1 and matches DbPage. Welcome
    // has no row and gives null.
    const int tab = category == kCategoryIndex ? indexTab : category == kCategorySiteMap ? siteMapTab : -1;
    for (const COutputKindInfo& info : kOutputKinds)
        if (info.category == category && info.tab == tab) return &info;
    return nullptr;
}

const COutputKindInfo* OutputKindOfPublishKind(int publishKind) {
    // Unpublished rows carry -1, so without this check a lookup of -1 would return the database
    // page.
    if (publishKind < 0) return nullptr;
    for (const COutputKindInfo& info : kOutputKinds)
        if (info.publishKind == publishKind) return &info;
    return nullptr;
}

std::span<const COutputKindInfo* const> TaskPublishedKinds() {
    // Built once, on the first call, and kept for the program's life, because the returned span
    // points into this vector.
    static const auto kinds = [] {
        std::vector<const COutputKindInfo*> rows;
        for (const COutputKindInfo& info : kOutputKinds)
            if (info.taskTarget) rows.push_back(&info);
        // Table order differs from publish order: HtmIndex comes before JavaIndex in the table,
        // but their orders are 1 and 0. The sorted result is JavaIndex, HtmIndex, CgiIndex,
        // WhatNew, Channel.
        std::sort(rows.begin(), rows.end(),
                  [](const COutputKindInfo* a, const COutputKindInfo* b) { return a->taskOrder < b->taskOrder; });
        return rows;
    }();
    return kinds;
}

bool OutputSwitchOn(const COutputKindInfo& info, const CCategoryOption& switches) {
    return !info.outputSwitch || (switches.*info.outputSwitch)() != 0;
}

// With the index group off but its HTML switch on, this is false while OutputSwitchOn is true: the
// scan skips the page, yet the view can still show it. A row with neither switch, such as DbPage,
// always passes.
bool ScanGenerates(const COutputKindInfo& info, const CCategoryOption& switches) {
    return (!info.groupSwitch || (switches.*info.groupSwitch)() != 0) && OutputSwitchOn(info, switches);
}

// Goes straight to the table and never consults the factory, so a wrapping factory can call it
// without calling itself again.
std::unique_ptr<CAppletFiles> CreateBuiltInOutputGenerator(EOutputKind kind, CQDB* db) {
    return OutputKindInfo(kind).create(db);
}

const char* OutputKindName(EOutputKind kind) { return OutputKindInfo(kind).name; }

void SetOutputGeneratorFactory(OutputGeneratorFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<CAppletFiles> CreateOutputGenerator(EOutputKind kind, CQDB* db) {
    if (Factory()) return Factory()(kind, db);
    return CreateBuiltInOutputGenerator(kind, db);
}

std::string LocalPublishFile(EOutputKind kind, CAppletFiles& generator) {
    const COutputKindInfo& info = OutputKindInfo(kind);
    // The generator should be one made for this kind, since the row's function casts it to that
    // class and falls back to the default file name when the cast fails.
    if (info.publishFile) return info.publishFile(generator);
    std::string path;
    generator.GetDefaultFileName(path);
    return path;
}

int BuildSiteMapTable(CQDB& db, int depthLimit, const std::function<void()>& beforeSaving) {
    // Built whole before the table is touched, so a failed query leaves the saved tree.
    CSiteMap map(&db, true);
    // An empty result ends here, before the callback runs and before any transaction opens.
    if (map.BuildDirectoryTree(depthLimit) == 0) return 0;
    // Runs ahead of BeginTrans, so whatever the callback finishes stays outside this transaction
    // and isn't undone by the rollback below.
    if (beforeSaving) beforeSaving();
    if (!db.BeginTrans()) return 0;
    int rank = 0;
    // Clearing and saving share the transaction: if the save fails after the clear, the rollback
    // brings the old rows back. A failed clear skips the save.
    if (!db.ClearAppletTree() || !map.SaveTree(rank, 0)) {
        db.Rollback();
        return 0;
    }
    return db.CommitTrans() ? 1 : 0;
}

}  // namespace pernoly
