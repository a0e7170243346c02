// Reaching the controls of a dialog or page loaded from a resource, by their ids, and the small
// conversions its handlers share.
#pragma once

#include <wx/colour.h>
#include <wx/event.h>
#include <wx/window.h>

#include <cstdint>

namespace pernoly {

// The child control of owner with the id, as a T; null when there is none or it is no T.
template <class T>
T* Control(const wxWindow* owner, int id) {
    return dynamic_cast<T*>(owner->FindWindow(id));
}

// Enables or disables the child control with the id, when there is one.
inline void EnableId(const wxWindow* owner, int id, bool on) {
    if (wxWindow* w = owner->FindWindow(id)) w->Enable(on);
}

// Return or the keypad's Enter.
inline bool IsEnter(const wxKeyEvent& event) {
    return event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER;
}

// Colours are stored as 0x00BBGGRR.
inline wxColour ColourOf(uint32_t c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline uint32_t ColourRef(const wxColour& c) {
    return static_cast<uint32_t>(c.Red()) | (static_cast<uint32_t>(c.Green()) << 8) |
           (static_cast<uint32_t>(c.Blue()) << 16);
}

}  // namespace pernoly
