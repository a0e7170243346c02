#include "app/OutputGenerators.h"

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

namespace pernoly {

namespace {

OutputGeneratorFactory& Factory() {
    static OutputGeneratorFactory factory;
    return factory;
}

}  // namespace

std::unique_ptr<CAppletFiles> CreateBuiltInOutputGenerator(EOutputKind kind, CQDB* db) {
    switch (kind) {
        case EOutputKind::DbPage: return std::make_unique<CDbPageGenerator>(db);
        case EOutputKind::HtmIndex: return std::make_unique<CHTMIndexGenerator>(db);
        case EOutputKind::JavaIndex: return std::make_unique<CIndexGenerator>(db);
        case EOutputKind::CgiIndex: return std::make_unique<CCgiIndexGenerator>(db);
        case EOutputKind::JavaTree: return std::make_unique<CTreeGenerator>(db);
        case EOutputKind::RdfTree: return std::make_unique<CRdfGenerator>(db);
        case EOutputKind::HtmlTree: return std::make_unique<CHtmlSitemapGenerator>(db);
        case EOutputKind::WhatNew: return std::make_unique<CWhatNewGenerator>(db);
        case EOutputKind::Channel: return std::make_unique<CChannelGenerator>(db);
        default: return nullptr;
    }
}

const char* OutputKindName(EOutputKind kind) {
    switch (kind) {
        case EOutputKind::DbPage: return "database statistics page";
        case EOutputKind::HtmIndex: return "HTML keyword index";
        case EOutputKind::JavaIndex: return "Java keyword index";
        case EOutputKind::CgiIndex: return "CGI index";
        case EOutputKind::JavaTree: return "Java site map";
        case EOutputKind::RdfTree: return "RDF site map";
        case EOutputKind::HtmlTree: return "HTML site map";
        case EOutputKind::WhatNew: return "What's New page";
        case EOutputKind::Channel: return "channel file";
    }
    return "output";
}

void SetOutputGeneratorFactory(OutputGeneratorFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<CAppletFiles> CreateOutputGenerator(EOutputKind kind, CQDB* db) {
    if (Factory()) return Factory()(kind, db);
    return CreateBuiltInOutputGenerator(kind, db);
}

std::string LocalPublishFile(EOutputKind kind, CAppletFiles& generator) {
    std::string path;
    if (kind == EOutputKind::CgiIndex) {
        if (auto* cgi = dynamic_cast<CCgiIndexGenerator*>(&generator)) {
            cgi->GetDataFileName(path);
            return path;
        }
    }
    if (kind == EOutputKind::Channel) {
        if (auto* channel = dynamic_cast<CChannelGenerator*>(&generator)) {
            channel->GetChannelFileName(path);
            return path;
        }
    }
    if (kind == EOutputKind::RdfTree) {
        if (auto* rdf = dynamic_cast<CRdfGenerator*>(&generator)) return rdf->GetRdfFileName();
    }
    generator.GetDefaultFileName(path);
    return path;
}

int BuildSiteMapTable(CQDB& db, int depthLimit) {
    // Built whole before the table is touched, so a failed query leaves the saved tree.
    CSiteMap map(&db, true);
    if (map.BuildDirectoryTree(depthLimit) == 0) return 0;
    if (!db.BeginTrans()) return 0;
    int rank = 0;
    if (!db.ClearAppletTree() || !map.SaveTree(rank, 0)) {
        db.Rollback();
        return 0;
    }
    return db.CommitTrans() ? 1 : 0;
}

}  // namespace pernoly
