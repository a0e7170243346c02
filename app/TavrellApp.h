// The application object's GUI-free side: the version strings start-up keeps in the run state.
#pragma once

#include <cstdint>
#include <string>

namespace pernoly {

class CTavrellApp {
public:
    // The string with this id (126 long form, 127 short form) formatted with the program's
    // product name, major, minor, release letter, special build (a blank in front when there
    // is one) and build.
    static std::string BuildVersionStrings(uint32_t formatId);
};

}  // namespace pernoly
