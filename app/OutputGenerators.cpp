#include "app/OutputGenerators.h"

#include "Database/QDB.h"
#include "generators/AppletFiles.h"

namespace pernoly {

namespace {

OutputGeneratorFactory& Factory() {
    static OutputGeneratorFactory factory;
    return factory;
}

std::unique_ptr<CAppletFiles> BuiltInGenerator(EOutputKind kind, CQDB* db) {
    (void)db;
    switch (kind) {
        default:
            return nullptr;
    }
}

}  // namespace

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
    return BuiltInGenerator(kind, db);
}

std::string LocalPublishFile(EOutputKind kind, CAppletFiles& generator) {
    std::string path;
    (void)kind;
    generator.GetDefaultFileName(path);
    return path;
}

int BuildSiteMapTable(CQDB& db, int depthLimit) {
    (void)db;
    (void)depthLimit;
    return -1;
}

}  // namespace pernoly
