// A frontier owner for tests and benchmarks that drive the frontier without a crawl driver:
// never stopping, and every server taken as HTTP/1.1.
#pragma once

#include "backend/HPSTable.h"

namespace pernoly::test {

class FakeFrontierOwner : public IHPSTableOwner {
public:
    bool IsStopping() const override { return false; }
    bool CanUseHttp11() const override { return true; }
};

}  // namespace pernoly::test
