// Bitmap 141: the strip of 16-pixel images of the site-map editor and its palette, drawn by the
// program (white is the mask). Image 6 is a page, 31 a selected page, 28 a closed folder and
// 29 an open one; the other places of the strip are plain.
#pragma once

class wxBitmap;
class wxImageList;

namespace pernoly {

enum : int { kImagePage = 6, kImageFolder = 28, kImageOpenFolder = 29, kImageSelectedPage = 31, kImageCount = 32 };

wxBitmap MakeSiteMapBitmap();
// A new image list of the strip, 16 x 16 with white as mask; the caller owns it.
wxImageList* CreateSiteMapImageList();

}  // namespace pernoly
