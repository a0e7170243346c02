#include "backend/GopherRefChecker.h"

#include "backend/LinkStatus.h"
#include "platform/InternetError.h"
#include "platform/InternetSession.h"

namespace pernoly {

namespace {
constexpr size_t kFirstBlock = 16384;
}  // namespace

void CGopherRefChecker::Check() {
    ReportStatus(kStatusChecking);
    CInternetSession* session = GetSession();
    if (!session) {
        ReportStatus(kStatusGopherNotFound);
        return;
    }
    try {
        // A server answers a missing selector with a menu line naming "error.host"; only the
        // first block is looked at, the rest is not needed.
        std::string first;
        session->OpenUrl(m_url->GetUrl(), kFirstBlock, &first);
        ReportStatus(first.find("error.host") == std::string::npos ? kStatusGopherOk : kStatusGopherNotFound);
    } catch (const std::exception& e) {
        ReportExceptionCode(kStatusGopherNotFound, e);
    }
}

void CGopherRefChecker::ReportExceptionCode(uint32_t code, const std::exception& e) {
    CRefChecker::ReportExceptionCode(code, e);
}

}  // namespace pernoly
