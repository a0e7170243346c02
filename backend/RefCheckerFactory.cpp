// The one place that knows every checker subclass, so the base class's own file includes none.
#include "backend/FileRefChecker.h"
#include "backend/FtpRefChecker.h"
#include "backend/HttpRefChecker.h"
#include "backend/RefChecker.h"
#include "backend/UrlString.h"

namespace pernoly {

std::unique_ptr<CRefChecker> CRefChecker::Create(IRefCheckDriver& driver, ITaskManager* sink,
                                                 IRefCheckGroup& group) {
    // Gopher URLs get the other-scheme checker, as news does: a scan reports them as an
    // unsupported scheme instead of fetching them. CGopherRefChecker is only for a caller that
    // creates one itself.
    switch (group.GetSchemeCode()) {
        case kSchemeFtp:
            return std::make_unique<CFtpRefChecker>(driver, sink, group);
        case kSchemeHttp:
        case kSchemeHttps:
            return std::make_unique<CHttpRefChecker>(driver, sink, group);
        case kSchemeFile:
            return std::make_unique<CFileRefChecker>(driver, sink, group);
        case kSchemeMailto:
            return std::make_unique<CMailtoRefChecker>(driver, sink, group);
        default:
            return std::make_unique<COtherRefChecker>(driver, sink, group);
    }
}

}  // namespace pernoly
