// The outputs a site document generates and publishes, and the generator of each. The table is
// the one place that knows the generator classes; a kind whose generator this build lacks
// answers null, and the document logs it as not generated.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pernoly {

class CAppletFiles;
class CQDB;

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

const char* OutputKindName(EOutputKind kind);

// A generator of the kind on the database; null when this build has none.
std::unique_ptr<CAppletFiles> CreateOutputGenerator(EOutputKind kind, CQDB* db);
// The file a local publish target copies: the data file of the CGI index, the channel file of
// the channel, the outline of the RDF site map, else the generator's default output file.
std::string LocalPublishFile(EOutputKind kind, CAppletFiles& generator);

// Builds the site-map table (the directory tree to the depth limit), then replaces the table
// in one transaction: 1 done, 0 the tree could not be built or saved (the table is left as it
// was).
int BuildSiteMapTable(CQDB& db, int depthLimit);

// The generator of the built-in table, whatever factory is set (a factory may wrap it).
std::unique_ptr<CAppletFiles> CreateBuiltInOutputGenerator(EOutputKind kind, CQDB* db);
// Tests replace the generator table; an empty factory restores the built-in one.
using OutputGeneratorFactory = std::function<std::unique_ptr<CAppletFiles>(EOutputKind, CQDB*)>;
void SetOutputGeneratorFactory(OutputGeneratorFactory factory);

}  // namespace pernoly
