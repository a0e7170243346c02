// Draws the desktop's splash (bitmap 211) as a PNG at build time, pixel by pixel, so no display
// is needed. (The scan animation, clip 157, comes with the Helpers images.)
// Run by the build: make_desktop_art RESOURCES_DIR
#include <wx/image.h>
#include <wx/init.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

struct Rgb {
    unsigned char r, g, b;
};

// Clips the rectangle to the image first, so callers may pass one that sticks out: y0 = -2 with h
// = 3 paints row 0 alone.
void Fill(wxImage& image, int x0, int y0, int w, int h, Rgb c) {
    for (int y = std::max(0, y0); y < std::min(image.GetHeight(), y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(image.GetWidth(), x0 + w); ++x) image.SetRGB(x, y, c.r, c.g, c.b);
}

// A 5 x 7 face for the letters of the name.
const char* Glyph(char letter) {
    // Seven rows of five digits, top row first; Text reads up to index 34, so a new letter needs
    // exactly 35. A letter not listed is blank but still takes its width.
    switch (letter) {
        case 'P': return "11110100011000111110100001000010000";
        case 'E': return "11111100001000011110100001000011111";
        case 'R': return "11110100011000111110101001001010001";
        case 'N': return "10001110011010110011100011000110001";
        case 'O': return "01110100011000110001100011000101110";
        case 'L': return "10000100001000010000100001000011111";
        case 'Y': return "10001100010101000100001000010000100";
        default: return "00000000000000000000000000000000000";
    }
}

void Text(wxImage& image, const std::string& text, int x, int y, int scale, Rgb c) {
    for (char letter : text) {
        const char* bits = Glyph(letter);
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (bits[row * 5 + col] == '1') Fill(image, x + col * scale, y + row * scale, scale, scale, c);
        // Five columns plus an empty one: at scale 8 each letter moves x by 48, so PERNOLY,
        // started at 46, ends at 374, just short of the rule's end at 376.
        x += 6 * scale;
    }
}

wxImage Splash() {
    const int w = 420, h = 260;
    wxImage image(w, h);
    for (int y = 0; y < h; ++y) {
        // t stays just under 1, taking the colour from (30, 90, 170) at the top to about (11, 42,
        // 85) at the bottom.
        const double t = static_cast<double>(y) / h;
        Fill(image, 0, y, w, 1, {static_cast<unsigned char>(30 - 19 * t), static_cast<unsigned char>(90 - 48 * t),
                                 static_cast<unsigned char>(170 - 85 * t)});
    }
    // A web of threads behind the name.
    for (int spoke = 0; spoke < 12; ++spoke) {
        const double a = spoke * M_PI / 6;
        for (int r = 0; r < 120; ++r) {
            const int x = 330 + static_cast<int>(r * std::cos(a)), y = 70 + static_cast<int>(r * std::sin(a));
            // The centre is less than 120 pixels from the top and right edges, so spokes leave the
            // image there and SetRGB must not be called.
            if (x >= 0 && y >= 0 && x < w && y < h) image.SetRGB(x, y, 90, 140, 210);
        }
    }
    for (int ring = 20; ring < 120; ring += 20)
        for (int step = 0; step < 720; ++step) {
            // Half a degree a step is about 0.87 pixels on the largest ring, radius 100, so the
            // circles have no gaps.
            const double a = step * M_PI / 360;
            const int x = 330 + static_cast<int>(ring * std::cos(a)), y = 70 + static_cast<int>(ring * std::sin(a));
            if (x >= 0 && y >= 0 && x < w && y < h) image.SetRGB(x, y, 90, 140, 210);
        }
    Text(image, "PERNOLY", 46, 100, 8, {255, 255, 255});
    Fill(image, 46, 170, 330, 4, {220, 170, 40});
    Fill(image, 0, 0, w, 3, {220, 170, 40});
    Fill(image, 0, h - 3, w, 3, {220, 170, 40});
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_desktop_art RESOURCES_DIR\n");
        return 2;
    }
    wxInitializer init;
    // SaveFile can only write a PNG once this handler is registered; wxImage then owns and deletes
    // it.
    wxImage::AddHandler(new wxPNGHandler);
    const std::string dir = argv[1];
    return Splash().SaveFile(wxString::FromUTF8((dir + "/splash211.png").c_str()), wxBITMAP_TYPE_PNG) ? 0 : 1;
}
