// The outputs a site document generates and publishes. One table (OutputKinds) holds, for each
// kind, everything the document, the scheduled task, the view and its commands need to know of
// it: its generator, its category switches, where the view shows it, its template and what it
// publishes. Adding an output is a row here and its generator in generators/; a kind whose
// generator this build lacks answers null, and the document logs it as not generated.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace pernoly {

class CAppletFiles;
class CCategoryOption;
class CPublishOption;
class CQDB;
class CScheduledTask;

// Categories of the side bar and the view.
inline constexpr int kCategoryWelcome = 0;
inline constexpr int kCategoryDatabase = 1;
inline constexpr int kCategoryIndex = 2;
inline constexpr int kCategorySiteMap = 3;
inline constexpr int kCategoryWhatsNew = 4;
inline constexpr int kCategoryChannels = 5;
inline constexpr int kCategoryCount = 6;

enum class EOutputKind {
    DbPage,        // database statistics page
    HtmIndex,      // HTML keyword index
    JavaIndex,     // Java applet keyword index
    CgiIndex,      // CGI index data
    JavaTree,      // Java applet site map
    RdfTree,       // RDF site map
    HtmlTree,      // HTML site map
    WhatNew,       // What's New page
    Channel,       // channel file
};

using CategorySwitch = int32_t (CCategoryOption::*)() const;
using TaskSwitch = int32_t (CScheduledTask::*)() const;
using TaskTarget = const CPublishOption& (CScheduledTask::*)() const;

// One output kind. Rows are in the order the end of a scan generates them.
struct COutputKindInfo {
    EOutputKind kind;
    const char* name;  // for the log and scan_site's list
    std::unique_ptr<CAppletFiles> (*create)(CQDB* db);
    // The scan generates the output when both switches are on (null: no switch); the view shows
    // and publishes it by its own switch alone.
    CategorySwitch groupSwitch;
    CategorySwitch outputSwitch;
    bool interactive;  // the interactive flag of the scan's generation
    int category;      // where the view shows it
    int tab;           // its tab in the category; -1: the category has no tabs
    // The view's page of it gets "?" + queryKey + "=" + site name + queryFileSuffix (the RDF
    // and CGI viewers are told their data file); null: no query.
    const char* queryKey;
    const char* queryFileSuffix;
    const char* templatePath;  // below the program folder; null: no template to edit
    bool templateInteractive;  // the interactive flag when Refresh regenerates it after an edit
    int publishKind;           // its publish record's kind 0..7; -1: not published
    const char* locationLabel;  // the publish dialog's label; null: the dialog's own
    // The file a local publish copies; null: the generator's default output file.
    std::string (*publishFile)(CAppletFiles& generator);
    // A scheduled task publishes it when its switch is set, to its target (null: never), in
    // taskOrder.
    TaskSwitch taskSwitch;
    TaskTarget taskTarget;
    int taskOrder;
};

std::span<const COutputKindInfo> OutputKinds();
const COutputKindInfo& OutputKindInfo(EOutputKind kind);
// The kind the view shows for a category and its tab; null when it shows no output there.
const COutputKindInfo* OutputKindAt(int category, int indexTab, int siteMapTab);
// The kind whose publish record is kind 0..7; null for any other.
const COutputKindInfo* OutputKindOfPublishKind(int publishKind);
// The kinds a scheduled task may publish, in the order it publishes them.
std::span<const COutputKindInfo* const> TaskPublishedKinds();
// The output's own switch (on when it has none).
bool OutputSwitchOn(const COutputKindInfo& info, const CCategoryOption& switches);
// Both switches: whether the end of a scan generates it.
bool ScanGenerates(const COutputKindInfo& info, const CCategoryOption& switches);

const char* OutputKindName(EOutputKind kind);

// A generator of the kind on the database; null when this build has none.
std::unique_ptr<CAppletFiles> CreateOutputGenerator(EOutputKind kind, CQDB* db);
// The file a local publish target copies: the data file of the CGI index, the channel file of
// the channel, the outline of the RDF site map, else the generator's default output file.
std::string LocalPublishFile(EOutputKind kind, CAppletFiles& generator);

// Builds the site-map table (the directory tree to the depth limit), then replaces the table
// in one transaction: 1 done, 0 the tree could not be built or saved (the table is left as it
// was). beforeSaving, when set, runs between the two (a writer that must finish first).
int BuildSiteMapTable(CQDB& db, int depthLimit, const std::function<void()>& beforeSaving = {});

// The generator of the built-in table, whatever factory is set (a factory may wrap it).
std::unique_ptr<CAppletFiles> CreateBuiltInOutputGenerator(EOutputKind kind, CQDB* db);
// Tests replace the generator table; an empty factory restores the built-in one.
using OutputGeneratorFactory = std::function<std::unique_ptr<CAppletFiles>(EOutputKind, CQDB*)>;
void SetOutputGeneratorFactory(OutputGeneratorFactory factory);

}  // namespace pernoly
