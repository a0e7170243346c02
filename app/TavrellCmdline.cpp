#include "app/TavrellCmdline.h"

namespace pernoly {

void CTavrellCmdline::Parse(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        const bool flag = arg.size() > 1 && arg[0] == '-';
        ParseParam(flag ? arg.substr(1) : arg, flag, i == argc - 1);
    }
}

void CTavrellCmdline::ParseParam(const std::string& param, bool isFlag, bool) {
    if (isFlag) {
        if (param == "scheduled") scheduled = 1;
        // The print, shell-registration and automation flags of other platforms mean nothing here.
        return;
    }
    if (!param.empty()) fileNames.push_back(param);
}

}  // namespace pernoly
