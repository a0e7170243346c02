/*
 * Keeps the text and bar position of a progress box in the box itself and passes changes on to a
 * view when there is one. The view comes from a process-wide factory during Create, which also
 * shows whatever text and position were set before it. Without a view the same calls just update
 * the state, and Close ends the object's life.
 */
#include "platform/PleaseWaitBox.h"

#include <mutex>

namespace pernoly {

namespace {
std::mutex g_factoryMutex;
PleaseWaitViewFactory g_factory;
}  // namespace

void SetPleaseWaitViewFactory(PleaseWaitViewFactory factory) {
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    g_factory = std::move(factory);
}

bool HasPleaseWaitViewFactory() {
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    return static_cast<bool>(g_factory);
}

void CProgressModel::SetRange(int maximum, int step) {
    m_maximum = maximum < 0 ? 0 : maximum;
    m_step = step;
    m_position = 0;
}

void CProgressModel::StepIt() {
    ++m_position;
    // With a maximum of 20, a step from 19 shows 20; the next gives 21 and wraps to 0.
    if (m_position > m_maximum) m_position = 0;
}

CPleaseWaitBox::CPleaseWaitBox(void* parent, bool showProgress, bool showCancel)
    : m_parent(parent), m_showProgress(showProgress), m_showCancel(showCancel) {}

CPleaseWaitBox::~CPleaseWaitBox() = default;

bool CPleaseWaitBox::Create() {
    PleaseWaitViewFactory factory;
    {
        // Copied under the lock and called after it is released, so the factory may itself use the
        // registration functions without deadlock.
        std::lock_guard<std::mutex> lock(g_factoryMutex);
        factory = g_factory;
    }
    if (factory) {
        m_view = factory(m_parent);
        // A view that fails to create is dropped and the box goes on headless.
        if (m_view && !m_view->Create(m_showProgress, m_showCancel)) m_view.reset();
    }
    m_created = true;
    if (m_view) {
        m_view->ShowText(m_text);
        ShowPosition();
    }
    return true;
}

void CPleaseWaitBox::SetText(const std::string& text) {
    m_text = text;
    if (m_view) m_view->ShowText(m_text);
}

void CPleaseWaitBox::SetRange(int maximum, int step) {
    m_model.SetRange(maximum, step);
    ShowPosition();
}

void CPleaseWaitBox::StepIt() {
    m_model.StepIt();
    ShowPosition();
}

void CPleaseWaitBox::Complete() {
    m_model.Complete();
    ShowPosition();
}

void CPleaseWaitBox::Reset() {
    m_model.Reset();
    ShowPosition();
}

bool CPleaseWaitBox::Cancelled() { return m_view && m_showCancel && m_view->CancelPressed(); }

void CPleaseWaitBox::ShowPosition() {
    if (m_view && m_showProgress) m_view->ShowPosition(m_model.Position(), m_model.Maximum());
}

void CPleaseWaitBox::Close() {
    // A box that was never created deletes itself all the same.
    if (m_view) m_view->Destroy();
    delete this;
}

}  // namespace pernoly
