/*
 * Keeps the figures of a running scan in m_progress and shows them as texts and a bar. Changes
 * arrive as messages in OnMessage or as direct calls, and go through Changed, which rebuilds the
 * texts, redraws and then informs the sink. The dialog lives on the heap and ends by deleting
 * itself, on WM_SCAN_FINISHED or through Destroy.
 */
#include "app/BusyDlg.h"

#include "app/TavrellDoc.h"
#include "platform/StringTable.h"

namespace pernoly {

namespace {
// A static inside the function is built on first use, so the factory can be set even during static
// initialisation.
CBusyDlg::WindowFactory& WindowFactoryHook() {
    static CBusyDlg::WindowFactory factory;
    return factory;
}
}  // namespace

void CBusyDlg::SetWindowFactory(WindowFactory factory) { WindowFactoryHook() = std::move(factory); }

CBusyDlg::~CBusyDlg() {
    // Moved to a local first, so the handler outlives its own call even if it replaces m_gone.
    if (auto gone = std::move(m_gone)) gone();
}

CBusyDlg* CBusyDlg::Create(FinishedHandler finished, CMessageLoop& loop) {
    return new CBusyDlg(std::move(finished), loop);
}

// The lambdas hold the document by reference, so it must outlive the dialog. The factory runs last
// and finds address, status and sink already set.
CBusyDlg* CBusyDlg::Create(CTavrellDoc& document, CMessageLoop& loop) {
    CBusyDlg* dialog = new CBusyDlg([&document] { document.OnScanFinished(); }, loop);
    dialog->m_stop = [&document] { document.StopScan(); };
    dialog->m_startAddress = document.GetFirstStartUrlField();
    dialog->m_progress.status = "Searching Site ...";
    dialog->m_sink = document.GetProgressSink();
    if (WindowFactoryHook()) WindowFactoryHook()(*dialog);
    return dialog;
}

// The stopping phase is shown and passed on before the scan is asked to stop. If string 166 is not
// found, the old status text stays.
void CBusyDlg::OnCancel() {
    if (m_stopAnimation) m_stopAnimation();
    m_progress.phase = EScanPhase::stopping;
    if (auto text = LoadStringId(166)) m_progress.status = *text;
    Changed();
    if (m_stop) m_stop();
}

CBusyDlg::CBusyDlg(FinishedHandler finished, CMessageLoop& loop)
    : CNotifyTarget(loop), m_finished(std::move(finished)) {}

// The division rounds down: 30 checked of 120 found gives 750 / 120 = 6, and the full 25 needs
// checked to reach found.
int CBusyDlg::BarFor(uint32_t checked, uint32_t found) {
    if (found == 0) return 0;
    return static_cast<int>(static_cast<uint32_t>(kBarRange * checked) / found);
}

// The count messages carry a new total in lParam, which replaces the old one. The status message
// carries a string id in wParam; an id of 0 or one without a text changes nothing.
intptr_t CBusyDlg::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    const uint32_t count = static_cast<uint32_t>(lParam);
    switch (message) {
        case WM_SCAN_FINISHED: {
            // Leave the table first so nothing is delivered to a dialog being deleted.
            Detach();
            if (m_finished) m_finished();
            // The finished handler must not call Destroy, or the dialog would be deleted twice. No
            // member may be touched after this line.
            delete this;
            return 0;
        }
        case WM_SCAN_CHECKED: m_progress.checked = count; break;
        case WM_SCAN_FOUND: m_progress.found = count; break;
        case WM_SCAN_KEYPHRASES: m_progress.keyPhrases = count; break;
        case WM_SCAN_BAD: m_progress.bad = count; break;
        case WM_SCAN_STATUS: {
            if (wParam == 0) return 0;
            auto text = LoadStringId(static_cast<uint32_t>(wParam));
            if (!text) return 0;
            m_progress.status = *text;
            break;
        }
        default:
            return 0;  // WM_APP+5 and anything else do nothing
    }
    Changed();
    return 0;
}

void CBusyDlg::SetStatusText(const std::string& text) {
    m_progress.status = text;
    Changed();
}

void CBusyDlg::OnScanProgress(const CScanProgress& progress) {
    m_progress = progress;
    Changed();
}

void CBusyDlg::OnScanEnded(const CScanFigures& figures) {
    if (m_sink) m_sink->OnScanEnded(figures);
}

void CBusyDlg::Changed() {
    const auto text = [](uint32_t count) { return StringPrintf("%d", static_cast<int>(count)); };
    m_checked = text(m_progress.checked);
    m_found = text(m_progress.found);
    m_keyPhrases = text(m_progress.keyPhrases);
    m_bad = text(m_progress.bad);
    m_bar = BarFor(m_progress.checked, m_progress.found);
    Redraw();
    if (m_sink) m_sink->OnScanProgress(m_progress);
}

void CBusyDlg::Destroy() { delete this; }

void CBusyDlg::Redraw() {
    if (m_redraw) m_redraw(*this);
}

}  // namespace pernoly
