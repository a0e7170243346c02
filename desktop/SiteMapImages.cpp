/*
 * Paints page and folder pictures into a white strip of 16-pixel cells, each at 16 times its image
 * index, and turns the strip into a masked image list. Cells that are not painted stay white and
 * so come out transparent.
 */
#include "desktop/SiteMapImages.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>

namespace pernoly {

namespace {

void DrawPage(wxDC& dc, int x, const wxColour& fold) {
    const wxPoint outline[] = {{x + 3, 1}, {x + 10, 1}, {x + 13, 4}, {x + 13, 14}, {x + 3, 14}};
    dc.SetPen(wxPen(wxColour(64, 64, 64)));
    // The paper is slightly off white because pure white is the mask colour and would make the
    // page see-through.
    dc.SetBrush(wxBrush(wxColour(250, 250, 240)));
    dc.DrawPolygon(5, outline);
    dc.SetBrush(wxBrush(fold));
    const wxPoint corner[] = {{x + 10, 1}, {x + 10, 4}, {x + 13, 4}};
    dc.DrawPolygon(3, corner);
    dc.SetPen(wxPen(wxColour(120, 140, 200)));
    for (int y = 6; y <= 12; y += 2) dc.DrawLine(x + 5, y, x + 12, y);
}

void DrawFolder(wxDC& dc, int x, bool open) {
    dc.SetPen(wxPen(wxColour(120, 90, 20)));
    dc.SetBrush(wxBrush(wxColour(230, 190, 80)));
    dc.DrawRectangle(x + 1, 3, 6, 3);
    dc.DrawRectangle(x + 1, 5, 14, 9);
    if (open) {
        dc.SetBrush(wxBrush(wxColour(250, 220, 120)));
        const wxPoint flap[] = {{x + 3, 8}, {x + 15, 8}, {x + 13, 14}, {x + 1, 14}};
        dc.DrawPolygon(4, flap);
    }
}

}  // namespace

wxBitmap MakeSiteMapBitmap() {
    wxBitmap strip(16 * kImageCount, 16, 24);
    wxMemoryDC dc(strip);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    DrawPage(dc, 16 * kImagePage, wxColour(200, 200, 200));
    DrawPage(dc, 16 * kImageSelectedPage, wxColour(70, 110, 220));
    DrawFolder(dc, 16 * kImageFolder, false);
    DrawFolder(dc, 16 * kImageOpenFolder, true);
    // The bitmap must leave the DC before it is handed on; wx restricts the use of a bitmap still
    // selected into one.
    dc.SelectObject(wxNullBitmap);
    return strip;
}

wxImageList* CreateSiteMapImageList() {
    auto* images = new wxImageList(16, 16, true, kImageCount);
    images->Add(MakeSiteMapBitmap(), *wxWHITE);
    return images;
}

}  // namespace pernoly
