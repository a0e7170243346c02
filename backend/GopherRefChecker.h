// gopher: URLs fetched whole. The crawl itself hands gopher URLs to the checker of unsupported
// schemes; this checker is for callers that want the menu or file checked.
#pragma once

#include "backend/RefChecker.h"

namespace pernoly {

class CGopherRefChecker : public CRefChecker {
public:
    using CRefChecker::CRefChecker;
    void Check() override;
    void ReportExceptionCode(uint32_t code, const std::exception& e) override;
};

}  // namespace pernoly
