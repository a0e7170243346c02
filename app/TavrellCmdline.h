// The program's command line: the scheduled flag, the splash flag and the documents to open.
// One parser serves main()'s run-mode choice and the desktop's start-up.
#pragma once

#include <string>
#include <vector>

namespace pernoly {

class CTavrellCmdline {
public:
    // Every argument after the program's name, in order.
    void Parse(int argc, char** argv);
    // One parameter: a flag starts with "-" ("/" starts a path here). The flag "scheduled"
    // (letter case counts) sets the scheduled flag; other flags are ignored. A plain parameter
    // names a document to open.
    void ParseParam(const std::string& param, bool isFlag, bool isLast);

    int scheduled = 0;
    bool showSplash = true;
    std::vector<std::string> fileNames;
};

}  // namespace pernoly
