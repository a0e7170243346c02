#include "backend/GopherRefChecker.h"

#include "platform/InternetError.h"
#include "platform/InternetSession.h"

namespace pernoly {

namespace {
constexpr uint32_t kChecking = 0x80000003u;
constexpr uint32_t kGopherOk = 0x83000001u;
constexpr uint32_t kGopherNotFound = 0x83000002u;
constexpr size_t kFirstBlock = 16384;
}  // namespace

void CGopherRefChecker::Check() {
    ReportStatus(kChecking);
    CInternetSession* session = GetSession();
    if (!session) {
        ReportStatus(kGopherNotFound);
        return;
    }
    try {
        // A server answers a missing selector with a menu line naming "error.host"; only the
        // first block is looked at, the rest is not needed.
        std::string first;
        session->OpenUrl(m_url->GetUrl(), kFirstBlock, &first);
        ReportStatus(first.find("error.host") == std::string::npos ? kGopherOk : kGopherNotFound);
    } catch (const std::exception& e) {
        ReportExceptionCode(kGopherNotFound, e);
    }
}

void CGopherRefChecker::ReportExceptionCode(uint32_t code, const std::exception& e) {
    CRefChecker::ReportExceptionCode(code, e);
}

}  // namespace pernoly
