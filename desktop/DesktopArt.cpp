/*
 * Paints the program's small pictures in code through wx device contexts. Draw is the common path:
 * it hands a painter a memory DC over a magenta ground and afterwards turns what is still magenta
 * into transparency. Tool glyphs and category icons are painted once per number and kept in static
 * maps, while scroll-button faces are painted on each call. The maps have no lock, so requests
 * belong on the GUI thread once wx is running.
 */
#include "desktop/DesktopArt.h"

#include <wx/dcmemory.h>
#include <wx/image.h>

#include <map>

#include "desktop/DesktopIds.h"

namespace pernoly {

namespace {

// None of these may be pure magenta (255, 0, 255), because Draw would make its pixels transparent.
const wxColour kInk(40, 40, 40), kBlue(30, 90, 170), kGreen(40, 140, 60), kRed(190, 40, 40), kPaper(250, 250, 240),
    kGold(220, 170, 40), kGrey(128, 128, 128);

// A bitmap with a mask colour, drawn by the painter.
template <typename Paint>
wxBitmap Draw(int w, int h, Paint paint, bool transparent = true) {
    wxBitmap bitmap(w, h, 24);
    {
        // The inner block ends the DC's life before the bitmap is read: a bitmap still selected
        // into a memory DC must not be used elsewhere.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(transparent ? wxColour(255, 0, 255) : kGrey));
        dc.Clear();
        paint(dc);
    }
    if (transparent) {
        wxImage image = bitmap.ConvertToImage();
        image.SetMaskColour(255, 0, 255);
        // InitAlpha reads the mask colour set just before it, making masked pixels fully
        // transparent and the others opaque, so the two calls can't change places.
        image.InitAlpha();
        return wxBitmap(image);
    }
    return bitmap;
}

// The two outlines mirror each other with x replaced by 15 - x: the left tip at x 2 becomes the
// right tip at x 13. A change to one list needs the same change in the other.
void Arrow(wxDC& dc, bool left, const wxColour& colour) {
    dc.SetPen(wxPen(colour));
    dc.SetBrush(wxBrush(colour));
    const wxPoint l[] = {{2, 7}, {8, 1}, {8, 4}, {14, 4}, {14, 10}, {8, 10}, {8, 13}};
    const wxPoint r[] = {{13, 7}, {7, 1}, {7, 4}, {1, 4}, {1, 10}, {7, 10}, {7, 13}};
    dc.DrawPolygon(7, left ? l : r);
}

// Rules a text line every three pixels inside the frame: y 1 and height 13 give lines at 4, 7 and
// 10. The ink pen and paper brush stay selected afterwards, and callers such as the wxID_NEW glyph
// draw on with that pen.
void Page(wxDC& dc, int x, int y, int w, int h) {
    dc.SetPen(wxPen(kInk));
    dc.SetBrush(wxBrush(kPaper));
    dc.DrawRectangle(x, y, w, h);
    for (int line = y + 3; line < y + h - 2; line += 3) dc.DrawLine(x + 2, line, x + w - 2, line);
}

wxBitmap MakeTool(int id) {
    return Draw(16, 15, [id](wxDC& dc) {
        switch (id) {
            case wxID_NEW: Page(dc, 3, 1, 10, 13); dc.SetBrush(wxBrush(kGold)); dc.DrawCircle(12, 3, 2); break;
            case wxID_OPEN:
                dc.SetPen(wxPen(kInk)); dc.SetBrush(wxBrush(kGold));
                dc.DrawRectangle(1, 4, 14, 9); dc.DrawRectangle(1, 2, 6, 3); break;
            case wxID_SAVE:
                dc.SetPen(wxPen(kInk)); dc.SetBrush(wxBrush(kBlue)); dc.DrawRectangle(1, 1, 14, 13);
                dc.SetBrush(wxBrush(kPaper)); dc.DrawRectangle(4, 1, 8, 5); dc.DrawRectangle(3, 9, 10, 5); break;
            case wxID_PRINT:
                // Order is layering here: the grey body covers the foot of the first sheet, and
                // the second sheet then covers part of the body.
                Page(dc, 4, 0, 8, 6); dc.SetBrush(wxBrush(kGrey)); dc.DrawRectangle(1, 6, 14, 6);
                Page(dc, 4, 10, 8, 5); break;
            case ID_NAVIGATE_BACK: Arrow(dc, true, kGreen); break;
            case ID_NAVIGATE_FORWARD: Arrow(dc, false, kGreen); break;
            case ID_STOP:
                dc.SetPen(wxPen(kRed)); dc.SetBrush(wxBrush(kRed)); dc.DrawCircle(8, 7, 6);
                dc.SetPen(wxPen(*wxWHITE, 2)); dc.DrawLine(5, 4, 11, 10); dc.DrawLine(11, 4, 5, 10); break;
            case ID_REFRESH_BROWSER:
                // wx draws arcs counter-clockwise from the first point to the second, so these are
                // the upper right and lower left quarters of a circle of radius 5.
                dc.SetPen(wxPen(kGreen, 2)); dc.SetBrush(*wxTRANSPARENT_BRUSH); dc.DrawArc(13, 7, 8, 2, 8, 7);
                dc.DrawArc(3, 7, 8, 12, 8, 7); break;
            case ID_EDIT_APPLET:
                Page(dc, 1, 1, 10, 13); dc.SetPen(wxPen(kBlue, 2)); dc.DrawLine(6, 12, 14, 3); break;
            case ID_PUBLISH_APPLET:
                dc.SetPen(wxPen(kBlue)); dc.SetBrush(wxBrush(kBlue)); dc.DrawCircle(8, 7, 6);
                dc.SetPen(wxPen(*wxWHITE)); dc.DrawLine(2, 7, 14, 7); dc.DrawLine(8, 1, 8, 13); break;
            case ID_EDIT_TEMPLATE:
                Page(dc, 2, 1, 12, 13); dc.SetBrush(wxBrush(kGold)); dc.DrawRectangle(4, 3, 8, 3); break;
            case ID_CATEGORY_HELP_BUTTON:
                dc.SetPen(wxPen(kBlue)); dc.SetBrush(wxBrush(*wxWHITE)); dc.DrawCircle(8, 7, 6);
                dc.SetTextForeground(kBlue); dc.SetFont(wxFont(wxFontInfo(wxSize(0, 11)).Bold()));
                dc.DrawText("?", 5, 0); break;
            case ID_OPEN_HTML_FILE:
                Page(dc, 4, 1, 10, 13); dc.SetPen(wxPen(kGold)); dc.SetBrush(wxBrush(kGold));
                dc.DrawRectangle(1, 8, 7, 6); break;
            default: dc.SetPen(wxPen(kInk)); dc.SetBrush(wxBrush(kGrey)); dc.DrawRectangle(3, 3, 10, 9); break;
        }
    });
}

wxBitmap MakeCategoryIcon(int category) {
    return Draw(32, 32, [category](wxDC& dc) {
        dc.SetPen(wxPen(kInk));
        switch (category) {
            case 0:  // Welcome: a sun over a hill
                dc.SetBrush(wxBrush(kGold)); dc.DrawCircle(16, 12, 8);
                // The ellipse reaches down to y 38 on a 32-pixel icon; the part below is cut off
                // and only its top shows as the hill.
                dc.SetBrush(wxBrush(kGreen)); dc.DrawEllipse(1, 20, 30, 18); break;
            case 1:  // Database: a stack of disks
                dc.SetBrush(wxBrush(kBlue));
                // Runs from the bottom up, at y 20, 12 and 4, so that each disk overlaps the one
                // beneath it.
                for (int y = 20; y >= 4; y -= 8) dc.DrawEllipse(4, y, 24, 10);
                break;
            case 2:  // Index: a card with letters
                Page(dc, 4, 2, 24, 28); dc.SetTextForeground(kRed);
                dc.SetFont(wxFont(wxFontInfo(wxSize(0, 12)).Bold())); dc.DrawText("A-Z", 6, 9); break;
            case 3:  // Site map: a tree of boxes
                dc.SetBrush(wxBrush(kGold)); dc.DrawRectangle(12, 2, 8, 7);
                dc.DrawLine(16, 9, 16, 15); dc.DrawLine(6, 15, 26, 15); dc.DrawLine(6, 15, 6, 21);
                dc.DrawLine(26, 15, 26, 21); dc.DrawRectangle(2, 21, 9, 8); dc.DrawRectangle(21, 21, 9, 8); break;
            case 4:  // What's New: a star
            {
                dc.SetBrush(wxBrush(kGold));
                const wxPoint star[] = {{16, 1}, {20, 12}, {31, 12}, {22, 19}, {26, 30}, {16, 23}, {6, 30}, {10, 19}, {1, 12}, {12, 12}};
                dc.DrawPolygon(10, star);
                break;
            }
            default:  // Channels: a dish with waves
                dc.SetBrush(wxBrush(kRed)); dc.DrawCircle(8, 24, 5);
                dc.SetBrush(*wxTRANSPARENT_BRUSH); dc.SetPen(wxPen(kBlue, 2));
                dc.DrawArc(8, 12, 20, 24, 8, 24); dc.DrawArc(8, 4, 28, 24, 8, 24); break;
        }
    });
}

}  // namespace

wxBitmap ToolBitmap(int commandId) {
    static std::map<int, wxBitmap> cache;
    auto it = cache.find(commandId);
    // The lookup comes first because emplace's argument would run the painter even for an id
    // already held. Copies of a wxBitmap share their pixels, so returning by value is cheap.
    if (it == cache.end()) it = cache.emplace(commandId, MakeTool(commandId)).first;
    return it->second;
}

wxBitmap CategoryIcon(int category) {
    static std::map<int, wxBitmap> cache;
    auto it = cache.find(category);
    if (it == cache.end()) it = cache.emplace(category, MakeCategoryIcon(category)).first;
    return it->second;
}

wxBitmap ScrollButtonBitmap(bool up, int state) {
    return Draw(68, 16, [up, state](wxDC& dc) {
        // The states exclude one another: 1 darkens the face, 2 whitens the outline, 3 dims the
        // arrow, and other values give the normal look.
        const wxColour face = state == 1 ? wxColour(96, 96, 96) : wxColour(160, 160, 160);
        dc.SetPen(wxPen(state == 2 ? *wxWHITE : kInk));
        dc.SetBrush(wxBrush(face));
        dc.DrawRectangle(0, 0, 68, 16);
        const wxColour arrow = state == 3 ? wxColour(120, 120, 120) : *wxWHITE;
        dc.SetPen(wxPen(arrow));
        dc.SetBrush(wxBrush(arrow));
        const wxPoint u[] = {{34, 3}, {40, 12}, {28, 12}};
        const wxPoint d[] = {{34, 12}, {40, 3}, {28, 3}};
        // The rectangle covers the whole 68 x 16 face, so no transparency is wanted.
        dc.DrawPolygon(3, up ? u : d);
    }, false);
}

wxIcon ProgramIcon() {
    wxIcon icon;
    // Category 3 is the site map's tree of boxes, taken from the same cache as the side bar's
    // icon.
    icon.CopyFromBitmap(CategoryIcon(3));
    return icon;
}

}  // namespace pernoly
