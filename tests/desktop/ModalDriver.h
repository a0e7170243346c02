// Drives a modal dialog from inside its own loop: the steps run one per timer tick while the
// dialog is shown; a dialog still shown long after the last step is ended as Cancel and the
// test fails, so no modal loop of a test waits forever.
#pragma once

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/timer.h>

#include <functional>
#include <string>
#include <vector>

namespace pernoly::test {

class CModalDriver : public wxTimer {
public:
    using Finder = std::function<wxDialog*()>;
    using Step = std::function<void(wxDialog&)>;

    CModalDriver(Finder find, std::vector<Step> steps) : m_find(std::move(find)), m_steps(std::move(steps)) {
        Start(50);
    }
    // The top-level window of that XRC name (nested dialogs).
    static Finder Named(const char* name) {
        return [name] { return wxDynamicCast(wxWindow::FindWindowByName(name), wxDialog); };
    }
    static Finder Is(wxDialog& dialog) {
        return [&dialog] { return &dialog; };
    }
    void Notify() override {
        wxDialog* dialog = m_find();
        if (!dialog || !dialog->IsShown() || !dialog->IsModal() || m_busy) return;
        m_busy = true;
        if (m_next < m_steps.size()) {
            m_steps[m_next++](*dialog);
        } else if (++m_idleTicks > 400) {
            ADD_FAILURE() << "the dialog was not closed";
            dialog->EndModal(wxID_CANCEL);
        }
        m_busy = false;
    }
    bool Done() const { return m_next == m_steps.size(); }

private:
    Finder m_find;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    int m_idleTicks = 0;
    bool m_busy = false;
};

// A click on the window's button or check box, as its own event.
inline void Press(wxWindow& owner, int id, wxEventType type = wxEVT_BUTTON) {
    wxWindow* control = owner.FindWindow(id);
    ASSERT_NE(control, nullptr) << id;
    wxCommandEvent click(type, id);
    click.SetEventObject(control);
    click.SetInt(1);
    control->GetEventHandler()->ProcessEvent(click);
}

// The window's control of that id as its class; null when it is another.
template <class T>
T* Ctrl(wxWindow& owner, int id) {
    return wxDynamicCast(owner.FindWindow(id), T);
}

// The lines of a list box, in order.
inline std::vector<std::string> Items(wxListBox* box) {
    std::vector<std::string> items;
    for (unsigned i = 0; i < box->GetCount(); ++i) items.push_back(box->GetString(i).utf8_string());
    return items;
}

}  // namespace pernoly::test
