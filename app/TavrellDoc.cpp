#include "app/TavrellDoc.h"

#include "app/BusyDlg.h"

namespace pernoly {

void CTavrellDoc::PostScanProgress(void* document, const std::string& text) {
    auto* doc = static_cast<CTavrellDoc*>(document);
    if (doc && doc->m_busyDlg) doc->m_busyDlg->SetStatusText(text);
}

}  // namespace pernoly
