#include "app/BusyDlg.h"

#include "app/TavrellDoc.h"
#include "platform/StringTable.h"

namespace pernoly {

namespace {
CBusyDlg::WindowFactory& WindowFactoryHook() {
    static CBusyDlg::WindowFactory factory;
    return factory;
}
}  // namespace

void CBusyDlg::SetWindowFactory(WindowFactory factory) { WindowFactoryHook() = std::move(factory); }

CBusyDlg::~CBusyDlg() {
    if (auto gone = std::move(m_gone)) gone();
}

CBusyDlg* CBusyDlg::Create(FinishedHandler finished, CMessageLoop& loop) {
    return new CBusyDlg(std::move(finished), loop);
}

CBusyDlg* CBusyDlg::Create(CTavrellDoc& document, CMessageLoop& loop) {
    CBusyDlg* dialog = new CBusyDlg([&document] { document.OnScanFinished(); }, loop);
    dialog->m_stop = [&document] { document.StopScan(); };
    dialog->m_startAddress = document.GetFirstStartUrlField();
    dialog->m_status = "Searching Site ...";
    if (WindowFactoryHook()) WindowFactoryHook()(*dialog);
    return dialog;
}

void CBusyDlg::OnCancel() {
    if (m_stopAnimation) m_stopAnimation();
    if (auto text = LoadStringId(166)) m_status = *text;
    Redraw();
    if (m_stop) m_stop();
}

CBusyDlg::CBusyDlg(FinishedHandler finished, CMessageLoop& loop)
    : CNotifyTarget(loop), m_finished(std::move(finished)) {}

int CBusyDlg::BarFor(uint32_t checked, uint32_t found) {
    if (found == 0) return 0;
    return static_cast<int>(static_cast<uint32_t>(kBarRange * checked) / found);
}

intptr_t CBusyDlg::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    const std::string count = StringPrintf("%d", static_cast<int>(lParam));
    switch (message) {
        case WM_SCAN_FINISHED: {
            // Leave the table first so nothing is delivered to a dialog being deleted.
            Detach();
            if (m_finished) m_finished();
            delete this;
            return 0;
        }
        case WM_SCAN_CHECKED:
            m_checkedCount = static_cast<uint32_t>(lParam);
            m_checked = count;
            m_bar = BarFor(m_checkedCount, m_foundCount);
            break;
        case WM_SCAN_FOUND:
            m_foundCount = static_cast<uint32_t>(lParam);
            m_found = count;
            m_bar = BarFor(m_checkedCount, m_foundCount);
            break;
        case WM_SCAN_KEYPHRASES:
            m_keyPhrases = count;
            break;
        case WM_SCAN_BAD:
            m_bad = count;
            break;
        case WM_SCAN_STATUS: {
            if (wParam == 0) return 0;
            auto text = LoadStringId(static_cast<uint32_t>(wParam));
            if (!text) return 0;
            m_status = *text;
            break;
        }
        default:
            return 0;  // WM_APP+5 and anything else do nothing
    }
    Redraw();
    return 0;
}

void CBusyDlg::SetStatusText(const std::string& text) {
    m_status = text;
    Redraw();
}

void CBusyDlg::Destroy() { delete this; }

void CBusyDlg::Redraw() {
    if (m_redraw) m_redraw(*this);
}

}  // namespace pernoly
