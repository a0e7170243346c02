// Driving real windows from a test: presses, clicks, selections and keys delivered as the
// toolkit delivers them, to the control found by its resource id.
#pragma once

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/event.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <string>

namespace pernoly::test {

inline wxWindow* Control(wxWindow* parent, int id) {
    wxWindow* w = parent->FindWindow(id);
    EXPECT_NE(w, nullptr) << "no control " << id;
    return w;
}

inline void Press(wxWindow* parent, int id) {
    wxWindow* button = Control(parent, id);
    if (!button) return;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

inline void Click(wxWindow* parent, int id, bool on) {
    auto* box = dynamic_cast<wxCheckBox*>(Control(parent, id));
    if (!box) return;
    box->SetValue(on);
    wxCommandEvent click(wxEVT_CHECKBOX, id);
    click.SetEventObject(box);
    click.SetInt(on ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(click);
}

inline void Choose(wxWindow* parent, int id) {
    auto* radio = dynamic_cast<wxRadioButton*>(Control(parent, id));
    if (!radio) return;
    radio->SetValue(true);
    wxCommandEvent click(wxEVT_RADIOBUTTON, id);
    click.SetEventObject(radio);
    radio->GetEventHandler()->ProcessEvent(click);
}

inline void SelectLine(wxWindow* parent, int id, int line) {
    auto* list = dynamic_cast<wxListBox*>(Control(parent, id));
    if (!list) return;
    list->SetSelection(line);
    wxCommandEvent change(wxEVT_LISTBOX, id);
    change.SetEventObject(list);
    change.SetInt(line);
    list->GetEventHandler()->ProcessEvent(change);
}

// Types the text: the box's value changes with its change event.
inline void Type(wxWindow* parent, int id, const std::string& text) {
    auto* box = dynamic_cast<wxTextCtrl*>(Control(parent, id));
    if (box) box->SetValue(wxString::FromUTF8(text.c_str()));
}

// A key as the toolkit first reports it: the char hook of the window, which climbs to its
// parents. True when nobody skipped it.
inline bool SendKey(wxWindow* target, int keyCode, int modifiers = wxMOD_NONE) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = keyCode;
    key.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
    key.SetEventObject(target);
    key.SetId(target->GetId());
    return target->GetEventHandler()->ProcessEvent(key);
}

}  // namespace pernoly::test
