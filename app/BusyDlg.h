// The scan progress dialog as a scan's notify target. It turns the crawl's messages into the
// scan's progress in numbers, keeps the texts and the bar a window draws, and passes the
// numbers on to the document's progress sink.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/ScanProgress.h"
#include "platform/Notify.h"

namespace pernoly {

inline constexpr uint32_t WM_SCAN_FINISHED = WM_APP + 0;
inline constexpr uint32_t WM_SCAN_CHECKED = WM_APP + 1;
inline constexpr uint32_t WM_SCAN_KEYPHRASES = WM_APP + 2;
inline constexpr uint32_t WM_SCAN_FOUND = WM_APP + 3;
inline constexpr uint32_t WM_SCAN_BAD = WM_APP + 4;
inline constexpr uint32_t WM_SCAN_UNUSED = WM_APP + 5;
inline constexpr uint32_t WM_SCAN_STATUS = WM_APP + 6;

class CTavrellDoc;

class CBusyDlg : public CNotifyTarget, public IScanProgress {
public:
    static constexpr int kBarRange = 25;

    // Called with WM_APP+0, before the dialog deletes itself.
    using FinishedHandler = std::function<void()>;
    using RedrawHandler = std::function<void(const CBusyDlg&)>;

    // Created on the heap; it deletes itself once it has passed on WM_APP+0.
    static CBusyDlg* Create(FinishedHandler finished, CMessageLoop& loop = CMessageLoop::Current());
    // The progress dialog of a document's scan: it shows the document's first start URL, starts
    // with "Searching Site ...", stops the document's scan on Stop and hands the end to
    // CTavrellDoc::OnScanFinished.
    static CBusyDlg* Create(CTavrellDoc& document, CMessageLoop& loop = CMessageLoop::Current());

    // Stop: the animation stops, the status line says "Stopping..." and the scan is asked to
    // stop; the dialog stays until the scan's end arrives.
    void OnCancel();
    void SetStopAnimationHandler(std::function<void()> handler) { m_stopAnimation = std::move(handler); }
    const std::string& StartAddress() const { return m_startAddress; }

    intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    // Shows a text in the status line (the post-scan progress callback).
    void SetStatusText(const std::string& text);
    // The progress as the document reports it (the phase after the crawl); passed on.
    void OnScanProgress(const CScanProgress& progress) override;
    void OnScanEnded(const CScanFigures& figures) override;
    const CScanProgress& Progress() const { return m_progress; }
    // Where the numbers go besides this dialog; not owned.
    void SetSink(IScanProgress* sink) { m_sink = sink; }
    void SetRedrawHandler(RedrawHandler redraw) { m_redraw = std::move(redraw); }
    // Destroys the dialog without a finish (the document closing).
    void Destroy();

    // The desktop's window over a document's dialog: made with the dialog, told (through the gone
    // handler) when the dialog is deleted, by the scan's end or the document's Destroy.
    using WindowFactory = std::function<void(CBusyDlg& dialog)>;
    static void SetWindowFactory(WindowFactory factory);
    void SetGoneHandler(std::function<void()> handler) { m_gone = std::move(handler); }

    const std::string& CheckedText() const { return m_checked; }
    const std::string& FoundText() const { return m_found; }
    const std::string& KeyPhrasesText() const { return m_keyPhrases; }
    const std::string& BadText() const { return m_bad; }
    const std::string& StatusText() const { return m_progress.status; }
    int BarPosition() const { return m_bar; }

    // The bar for these counts: 25 x checked / found in unsigned 32-bit arithmetic.
    static int BarFor(uint32_t checked, uint32_t found);

private:
    CBusyDlg(FinishedHandler finished, CMessageLoop& loop);
    ~CBusyDlg() override;
    void Redraw();
    // The texts and the bar from the numbers, then a redraw and the sink.
    void Changed();

    FinishedHandler m_finished;
    std::function<void()> m_stop;
    std::function<void()> m_stopAnimation;
    std::string m_startAddress;
    RedrawHandler m_redraw;
    std::function<void()> m_gone;
    IScanProgress* m_sink = nullptr;
    CScanProgress m_progress;
    std::string m_checked = "0", m_found = "0", m_keyPhrases = "0", m_bad = "0";
    int m_bar = 0;
};

}  // namespace pernoly
