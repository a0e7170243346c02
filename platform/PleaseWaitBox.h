// The modeless progress box of long operations: a text line, an optional progress bar and an
// optional Cancel button. The box lives on the heap and deletes itself on Close. Drawing is
// left to a view that the desktop program supplies; without one (scheduled runs, tests) the
// box keeps its state and draws nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pernoly {

// The position model of the bar: 0..maximum, stepping wraps to 0 past the maximum.
class CProgressModel {
public:
    void SetRange(int maximum, int step);
    void StepIt();
    void Complete() { m_position = m_maximum; }
    void Reset() { m_position = 0; }
    int Position() const { return m_position; }
    int Maximum() const { return m_maximum; }
    int Step() const { return m_step; }

private:
    int m_maximum = 20;
    int m_step = 1;
    int m_position = 0;
};

class CPleaseWaitBox;

// What a window implementation draws; every call is on the GUI thread.
class IPleaseWaitView {
public:
    virtual ~IPleaseWaitView() = default;
    virtual bool Create(bool showProgress, bool showCancel) = 0;
    virtual void ShowText(const std::string& text) = 0;
    virtual void ShowPosition(int position, int maximum) = 0;
    virtual bool CancelPressed() = 0;
    virtual void Destroy() = 0;
};

using PleaseWaitViewFactory = std::function<std::unique_ptr<IPleaseWaitView>(void* parent)>;
// The desktop program installs its window factory; none means headless.
void SetPleaseWaitViewFactory(PleaseWaitViewFactory factory);
bool HasPleaseWaitViewFactory();

class CPleaseWaitBox {
public:
    CPleaseWaitBox(void* parent, bool showProgress, bool showCancel);
    CPleaseWaitBox(const CPleaseWaitBox&) = delete;
    CPleaseWaitBox& operator=(const CPleaseWaitBox&) = delete;

    bool Create();
    void SetText(const std::string& text);
    void SetRange(int maximum, int step);
    void StepIt();
    void Complete();
    void Reset();
    bool Cancelled();
    // Destroys the window and deletes the object; the caller drops its pointer.
    void Close();

    const std::string& Text() const { return m_text; }
    const CProgressModel& Progress() const { return m_model; }
    bool Created() const { return m_created; }
    // True when a window draws the box: only then is a bar's range worth counting for.
    bool Drawn() const { return m_view != nullptr; }

private:
    ~CPleaseWaitBox();
    void ShowPosition();

    void* m_parent;
    bool m_showProgress;
    bool m_showCancel;
    bool m_created = false;
    std::string m_text;
    CProgressModel m_model;
    std::unique_ptr<IPleaseWaitView> m_view;
};

}  // namespace pernoly
