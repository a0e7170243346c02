#include "tests/generators/GeneratorSite.h"

#include "tests/support/TestSupport.h"

namespace pernoly::test {

std::string TemplateHead(const std::string& kind) {
    return "<html><head><meta charset=\"utf-8\"><title>" + kind + "</title></head><body>\r\n<h1>Index</h1>\r\n";
}

std::string TemplateRest(const std::string&) { return "</body></html>\r\n"; }

bool GeneratorSite::Open() {
    if (!m_site.Open()) return false;
    m_program = std::make_unique<test::ProgramFolder>();
    // A second site opened while this folder is the program folder reads its dialects here.
    WriteFile(m_program->File("database.ini"), ReadFile(SourceDir() + "/resources/database.ini"));
    for (const char* kind : {"html", "java"}) {
        // Marker lines in the middle, written with CR LF as an editor on the other platform saves them.
        std::string text = TemplateHead(kind) + "<Pernoly>\r\n</Pernoly>\r\n" + TemplateRest(kind);
        WriteFile(m_program->File(std::string("Templates/") + kind + "_index_template.htm"), text);
    }
    return true;
}

}  // namespace pernoly::test
