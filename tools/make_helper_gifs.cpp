// Writes the images of the Helpers folder (letter tiles, arrows, tree icons, badges) and the copy
// and scan animations as GIF files (the scan clip, clip157.gif, beside CLIP_PATH). Run by the
// build: make_helper_gifs HELPERS_DIR CLIP_PATH.
// Everything is drawn here: a small LZW GIF writer and a 5x7 bitmap font of our own.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Draws small pictures as grids of palette indices and encodes them as GIF files. The drawing
// functions each return an Image, GifWriter turns images into bytes, and Save puts the bytes on
// disk. A still takes that path through SaveStill, while main drives a GifWriter itself for the
// two animations, adding one frame after another. A writer needs Begin first, then its frames,
// then End. The Color values and kPalette tie the two halves together: an Image holds only
// indices, and the colours enter when Begin writes the table.
struct Rgb {
    uint8_t r, g, b;
};

// Palette indices shared by every image.
enum Color : uint8_t {
    kWhite,
    kBlack,
    kNavy,
    kBlue,
    kSky,
    kGrey,
    kLight,
    kYellow,
    kOrange,
    kGreen,
    kRed,
    kDarkYellow,
    // See-through only in a frame written with its transparent argument set; in other frames this
    // index shows as its palette colour.
    kTransparent,
    kCount
};
// A colour's position here is its Color value, so the two lists must change together. The header
// written by Begin announces 16 entries, so the places after kTransparent are filled up with
// black.
const Rgb kPalette[16] = {{255, 255, 255}, {0, 0, 0},     {20, 40, 110},  {40, 90, 190},  {170, 205, 245},
                          {128, 128, 128}, {220, 220, 220}, {250, 220, 90}, {240, 150, 40}, {40, 150, 70},
                          {200, 40, 40},   {190, 150, 30},  {255, 0, 255},  {0, 0, 0},      {0, 0, 0},
                          {0, 0, 0}};

// Glyphs of 5 columns x 7 rows, one string per row, '#' for a set pixel.
const std::map<char, std::vector<const char*>>& Font() {
    // Built on the first call and shared by later ones. Text reads 7 rows of 5 characters without
    // checking, so a new glyph must have exactly that shape.
    static const std::map<char, std::vector<const char*>> font = {
        {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
        {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
        {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
        {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
        {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
        {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
        {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
        {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
        {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
        {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
        {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
        {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
        {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
        {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
        {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
        {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
        {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
        {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
        {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"}},
        {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
        {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
        {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
        {'#', {" # # ", " # # ", "#####", " # # ", "#####", " # # ", " # # "}},
        {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
        {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
    };
    return font;
}

// A canvas of one palette index per pixel, stored row by row from the top. Indices must stay below
// 16, because the encoder uses 16 and 17 as control codes.
class Image {
public:
    Image(int w, int h, uint8_t fill) : m_w(w), m_h(h), m_pixels(static_cast<size_t>(w * h), fill) {}
    int Width() const { return m_w; }
    int Height() const { return m_h; }
    const std::vector<uint8_t>& Pixels() const { return m_pixels; }

    // Pixels outside the canvas are dropped, so the shapes built on this may run over an edge
    // without writing outside the buffer.
    void Set(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < m_w && y < m_h) m_pixels[static_cast<size_t>(y * m_w + x)] = c;
    }
    // Both corners are included: 0 to 19 covers 20 pixels. When an end lies before its start,
    // nothing is drawn.
    void Fill(int x0, int y0, int x1, int y1, uint8_t c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) Set(x, y, c);
    }
    void Frame(int x0, int y0, int x1, int y1, uint8_t c) {
        for (int x = x0; x <= x1; ++x) Set(x, y0, c), Set(x, y1, c);
        for (int y = y0; y <= y1; ++y) Set(x0, y, c), Set(x1, y, c);
    }
    // Text in the 5x7 font, each font pixel scale x scale, one blank column between glyphs.
    void Text(const std::string& text, int x, int y, int scale, uint8_t c) {
        for (char ch : text) {
            auto it = Font().find(ch);
            if (it != Font().end()) {
                for (int row = 0; row < 7; ++row)
                    for (int col = 0; col < 5; ++col)
                        if (it->second[static_cast<size_t>(row)][col] == '#')
                            Fill(x + col * scale, y + row * scale, x + col * scale + scale - 1,
                                 y + row * scale + scale - 1, c);
            }
            // A character without a glyph still moves the position on, which keeps the drawn text
            // in step with TextWidth.
            x += 6 * scale;
        }
    }
    static int TextWidth(const std::string& text, int scale) {
        // The last glyph has no blank column after it, so one scale is taken off: "SEARCH" at
        // scale 2 is 6 * 6 * 2 - 2 = 70 pixels wide.
        return text.empty() ? 0 : static_cast<int>(text.size()) * 6 * scale - scale;
    }
    void CentredText(const std::string& text, int scale, uint8_t c, int dy = 0) {
        // For "SEARCH" at scale 2 on an 88 x 31 badge, the text starts at x = (88 - 70) / 2 = 9
        // and y = (31 - 14) / 2 = 8.
        Text(text, (m_w - TextWidth(text, scale)) / 2, (m_h - 7 * scale) / 2 + dy, scale, c);
    }

private:
    int m_w, m_h;
    std::vector<uint8_t> m_pixels;
};

// GIF encoding: 4-bit palette, LZW with a 12-bit dictionary.
class GifWriter {
public:
    void Begin(int w, int h, bool animated) {
        // Dropping earlier bytes lets one writer start a new file. The animated flag is kept
        // because Frame chooses the disposal by it.
        m_out.clear();
        m_animated = animated;
        Put("GIF89a");
        U16(static_cast<uint16_t>(w));
        U16(static_cast<uint16_t>(h));
        m_out.push_back(0xF3);  // global table, 8-bit colour resolution, 16 entries
        m_out.push_back(0);
        m_out.push_back(0);
        for (const Rgb& c : kPalette) m_out.insert(m_out.end(), {c.r, c.g, c.b});
        if (animated) {
            // Put measures its text with strlen, so the block's zero bytes have to be added
            // separately below. The escape \x0B ends before the N, which is no hex digit.
            Put("\x21\xFF\x0BNETSCAPE2.0");
            m_out.insert(m_out.end(), {0x03, 0x01, 0x00, 0x00, 0x00});  // loop forever
        }
    }
    // Appends one picture with its own control block. The image should have the size given to
    // Begin, as it is placed at 0,0. The delay counts hundredths of a second, so 10 means 0.1 s.
    void Frame(const Image& img, uint16_t delayCs, bool transparent) {
        // A still keeps its frame (disposal 1); an animation's frame goes back to the background
        // (disposal 2), so its transparent pixels never show the frame before.
        const uint8_t disposal = m_animated ? 0x08 : 0x04;
        m_out.insert(m_out.end(), {0x21, 0xF9, 0x04, static_cast<uint8_t>(disposal | (transparent ? 1 : 0))});
        U16(delayCs);
        // The index counts only when the low bit of the flags above is set; otherwise 0 is just a
        // filler.
        m_out.push_back(transparent ? kTransparent : 0);
        m_out.push_back(0);
        m_out.push_back(0x2C);
        U16(0);
        U16(0);
        U16(static_cast<uint16_t>(img.Width()));
        U16(static_cast<uint16_t>(img.Height()));
        // No local colour table and no interlacing: the frame uses the global palette, and its
        // rows run from top to bottom.
        m_out.push_back(0);
        Lzw(img.Pixels(), 4);
    }
    std::vector<uint8_t> End() {
        m_out.push_back(0x3B);
        return m_out;
    }

private:
    void Put(const char* s) { m_out.insert(m_out.end(), s, s + std::strlen(s)); }
    // GIF stores 16-bit numbers low byte first: 200 becomes 200, 0.
    void U16(uint16_t v) {
        m_out.push_back(static_cast<uint8_t>(v & 0xFF));
        m_out.push_back(static_cast<uint8_t>(v >> 8));
    }

    void Lzw(const std::vector<uint8_t>& pixels, int minCodeSize) {
        m_out.push_back(static_cast<uint8_t>(minCodeSize));
        // With 4-bit pixels, codes 0 to 15 are the colours, 16 clears the table, 17 ends the data,
        // and new sequences are numbered from 18.
        const int clear = 1 << minCodeSize, eoi = clear + 1;
        std::vector<uint8_t> data;
        uint32_t bitBuffer = 0;
        int bitCount = 0;
        int codeSize = minCodeSize + 1;
        // Packs codes from the lowest bit up, at the width codeSize has at the time of the call.
        // Clear code 16 followed by colour 2, both 5 bits wide, makes 16 + 2 * 32 = 80: byte 80
        // goes out and two bits wait for the next code.
        auto emit = [&](int code) {
            bitBuffer |= static_cast<uint32_t>(code) << bitCount;
            bitCount += codeSize;
            while (bitCount >= 8) {
                data.push_back(static_cast<uint8_t>(bitBuffer & 0xFF));
                bitBuffer >>= 8;
                bitCount -= 8;
            }
        };
        // Maps a known sequence plus one more pixel to the code of the longer sequence. A row of
        // colour 2 first emits 2 and stores "2 2" as 18, then emits 18 and stores "2 2 2" as 19.
        std::map<std::pair<int, uint8_t>, int> dict;
        int next = eoi + 1;
        emit(clear);
        int prefix = -1;
        for (uint8_t px : pixels) {
            if (prefix < 0) {
                prefix = px;
                continue;
            }
            auto it = dict.find({prefix, px});
            if (it != dict.end()) {
                prefix = it->second;
                continue;
            }
            emit(prefix);
            // The decoder's table runs one entry behind; clearing before 4095 keeps it in range.
            if (next < 4095) {
                dict[{prefix, px}] = next++;
                // The width grows once code 32 has been assigned, not 31, because the decoder is
                // one entry behind. Changing this comparison would make the two sides read
                // different widths.
                if (next > (1 << codeSize) && codeSize < 12) ++codeSize;
            } else {
                // The clear code goes out at the old width; only after it do the table and the
                // width start again.
                emit(clear);
                dict.clear();
                next = eoi + 1;
                codeSize = minCodeSize + 1;
            }
            // The pixel that broke the match is not yet written, so it begins the next sequence,
            // also after a clear.
            prefix = px;
        }
        if (prefix >= 0) emit(prefix);
        emit(eoi);
        // The last bits are sent as a byte padded with zeros.
        if (bitCount > 0) data.push_back(static_cast<uint8_t>(bitBuffer & 0xFF));
        // GIF data travels in blocks of at most 255 bytes, each after its length, and a zero
        // length ends them: 300 bytes become blocks of 255 and 45.
        for (size_t at = 0; at < data.size(); at += 255) {
            size_t n = std::min<size_t>(255, data.size() - at);
            m_out.push_back(static_cast<uint8_t>(n));
            m_out.insert(m_out.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
        }
        m_out.push_back(0);
    }

    std::vector<uint8_t> m_out;
    bool m_animated = false;
};

bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

bool SaveStill(const std::string& path, const Image& img, bool transparent = false) {
    GifWriter gif;
    gif.Begin(img.Width(), img.Height(), false);
    gif.Frame(img, 0, transparent);
    return Save(path, gif.End());
}

// A raised tile of the letter bar.
Image Tile(const std::string& text) {
    Image img(20, 19, kSky);
    img.Frame(0, 0, 19, 18, kNavy);
    for (int x = 1; x < 19; ++x) img.Set(x, 1, kWhite);
    for (int y = 1; y < 18; ++y) img.Set(1, y, kWhite);
    // At scale 2 a glyph covers x 3 to 12 and y 2 to 15, inside the border. There is room for one
    // character: a second would start at 15 and run over the right edge.
    img.Text(text, 3, 2, 2, kNavy);
    return img;
}

Image Arrow(bool up) {
    Image img(20, 19, kSky);
    img.Frame(0, 0, 19, 18, kNavy);
    for (int i = 0; i < 6; ++i) {
        if (up) {
            // Each row is two pixels wider than the one above. At i = 0 the range is 10 to 9 and
            // draws nothing, so the tip is the pair 9 to 10 in row 5 and the base is 5 to 14 in
            // row 9.
            img.Fill(10 - i, 4 + i, 9 + i, 4 + i, kNavy);
        } else {
            // Columns shrink towards the right: y 4 to 14 at x = 10, down to the single pixel y =
            // 9 at x = 15.
            img.Fill(10 + i, 4 + i, 10 + i, 14 - i, kNavy);
        }
    }
    if (up) {
        img.Fill(8, 10, 11, 15, kNavy);
    } else {
        img.Fill(4, 8, 9, 10, kNavy);
    }
    return img;
}

Image Folder(bool open) {
    Image img(16, 16, kTransparent);
    img.Fill(1, 3, 6, 4, kDarkYellow);
    img.Fill(1, 5, 14, 13, kYellow);
    img.Frame(1, 5, 14, 13, kDarkYellow);
    if (open) {
        // Painted after the closed shape, so the front flap covers its lower right part and
        // reaches one column beyond it.
        img.Fill(3, 8, 15, 13, kOrange);
        for (int x = 3; x <= 15; ++x) img.Set(x, 8, kDarkYellow);
    }
    return img;
}

Image PageIcon() {
    Image img(16, 16, kTransparent);
    img.Fill(3, 1, 12, 14, kWhite);
    img.Frame(3, 1, 12, 14, kGrey);
    for (int y = 4; y <= 11; y += 2) img.Fill(5, y, 10, y, kBlue);
    return img;
}

Image Badge(int w, int h, const std::string& text, uint8_t back, uint8_t fore, int scale) {
    Image img(w, h, back);
    img.Frame(0, 0, w - 1, h - 1, kBlack);
    img.CentredText(text, scale, fore);
    return img;
}

// One frame of the copy animation: a page travelling from the left folder to the right one, on
// a transparent ground so the dialog's colour shows through.
Image CopyFrame(int step, int steps) {
    // Steps must be at least 2, since steps - 1 is a divisor below; step runs from 0 to steps - 1.
    Image img(200, 60, kTransparent);
    auto folder = [&](int x0) {
        img.Fill(x0, 22, x0 + 12, 25, kDarkYellow);
        img.Fill(x0, 26, x0 + 36, 50, kYellow);
        img.Frame(x0, 26, x0 + 36, 50, kDarkYellow);
    };
    folder(8);
    folder(156);
    int x = 30 + (120 * step) / (steps - 1);
    // A curve that is 0 at both ends and highest in the middle. With 10 steps, step 4 gives 4 * 5
    // * 4 / 9 = 8, so the page is at y = 12 instead of 20, while x has reached 30 + 480 / 9 = 83.
    int lift = step * (steps - 1 - step) * 4 / (steps - 1);
    int y = 20 - lift;
    img.Fill(x, y, x + 14, y + 18, kWhite);
    img.Frame(x, y, x + 14, y + 18, kGrey);
    for (int line = y + 4; line <= y + 14; line += 3) img.Fill(x + 3, line, x + 11, line, kBlue);
    return img;
}

// One frame of the scan animation: a page travelling from the site (a globe) into the site
// database.
Image ScanFrame(int step, int steps) {
    Image img(80, 50, kTransparent);
    img.Fill(4, 14, 26, 36, kBlue);
    img.Frame(4, 14, 26, 36, kNavy);
    img.Fill(15, 14, 15, 36, kWhite);
    img.Fill(4, 25, 26, 25, kWhite);
    img.Fill(60, 14, 76, 36, kGreen);
    img.Frame(60, 14, 76, 36, kBlack);
    // Moves from x = 24 to x = 54, overlapping the left shape at the start and the right one at
    // the end. The page is drawn last and so lies on top. Steps must be at least 2 here as well.
    int x = 24 + (30 * step) / (steps - 1);
    img.Fill(x, 18, x + 9, 31, kWhite);
    img.Frame(x, 18, x + 9, 31, kGrey);
    for (int line = 21; line <= 28; line += 3) img.Fill(x + 2, line, x + 7, line, kBlue);
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s HELPERS_DIR CLIP_PATH\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // Collected with &= so that one failed file does not stop the others from being written; a
    // single failure still makes the exit code 1.
    bool ok = true;
    for (char c = 'a'; c <= 'z'; ++c) {
        // The file name keeps the small letter, but the tile needs the capital because the font
        // has no small letters.
        std::string letter(1, static_cast<char>(c - 'a' + 'A'));
        ok &= SaveStill(dir + "/" + std::string(1, c) + ".gif", Tile(letter));
    }
    ok &= SaveStill(dir + "/num.gif", Tile("#"));
    ok &= SaveStill(dir + "/arrowrht.gif", Arrow(false));
    ok &= SaveStill(dir + "/arrowup1.gif", Arrow(true));
    ok &= SaveStill(dir + "/closefolder.gif", Folder(false), true);
    ok &= SaveStill(dir + "/openfolder.gif", Folder(true), true);
    ok &= SaveStill(dir + "/page.gif", PageIcon(), true);
    ok &= SaveStill(dir + "/netscape-rdf.gif", Badge(88, 31, "RDF", kOrange, kWhite, 2));
    ok &= SaveStill(dir + "/pernolylogo.gif", Badge(150, 40, "PERNOLY", kNavy, kYellow, 3));
    ok &= SaveStill(dir + "/cgi_index.gif", Badge(88, 31, "SEARCH", kGreen, kWhite, 2));
    ok &= SaveStill(dir + "/iechannel.gif", Badge(138, 24, "ADD CHANNEL", kBlue, kWhite, 2));

    GifWriter clip;
    clip.Begin(200, 60, true);
    const int steps = 10;
    // Ten frames of 0.1 s make a loop of one second.
    for (int i = 0; i < steps; ++i) clip.Frame(CopyFrame(i, steps), 10, true);
    ok &= Save(argv[2], clip.End());
    // The scan progress dialog's clip beside the copy clip.
    std::string scanPath = argv[2];
    // Keeps the folder part with its slash: "out/copy.gif" gives "out/clip157.gif". Without a
    // slash, npos + 1 wraps to 0 and the file goes to the current folder.
    scanPath = scanPath.substr(0, scanPath.find_last_of('/') + 1) + "clip157.gif";
    GifWriter scan;
    scan.Begin(80, 50, true);
    for (int i = 0; i < 12; ++i) scan.Frame(ScanFrame(i, 12), 10, true);
    ok &= Save(scanPath, scan.End());
    if (!ok) {
        std::fprintf(stderr, "make_helper_gifs: cannot write the images\n");
        return 1;
    }
    return 0;
}
