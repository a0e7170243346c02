// The desktop's own pictures, drawn when first asked for: the tool-bar glyphs (16 x 15), the
// category icons (32 x 32), the side bar's scroll-button faces (68 x 16) and the program icon.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>

namespace pernoly {

// The glyph of a tool-bar command; a plain square for an id without its own.
wxBitmap ToolBitmap(int commandId);
// The icon of a category 0..5 (resources 159, 143, 141, 140, 142, 192).
wxBitmap CategoryIcon(int category);
// A scroll-button face: up or down; state 0 normal, 1 pressed, 2 focused, 3 disabled.
wxBitmap ScrollButtonBitmap(bool up, int state);
wxIcon ProgramIcon();

}  // namespace pernoly
