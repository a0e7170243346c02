// Code arithmetic shared by every Japanese converter: the scan backend's transcoding file and the
// key-phrase engine's Japanese path both turn JIS X 0208 pairs into Shift-JIS with it.
#pragma once

namespace pernoly {

// JIS X 0208 row/cell bytes (each 0x21 to 0x7E) to the Shift-JIS lead and trail bytes.
inline void KxJisPairToShiftJis(int j1, int j2, unsigned char* lead, unsigned char* trail) {
    *lead = static_cast<unsigned char>((j1 + 1) / 2 + (j1 < 0x5F ? 0x70 : 0xB0));
    if (j1 % 2 == 0)
        *trail = static_cast<unsigned char>(j2 + 0x7E);
    else
        *trail = static_cast<unsigned char>(j2 + (j2 < 0x60 ? 0x1F : 0x20));
}

// The reverse: a Shift-JIS pair (lead 0x81-0x9F or 0xE0-0xEF, trail 0x40-0xFC) to its JIS bytes.
inline void KxShiftJisPairToJis(int lead, int trail, unsigned char* j1, unsigned char* j2) {
    int row = (lead < 0xA0 ? lead - 0x70 : lead - 0xB0) * 2;  // the even row of the pair
    if (trail < 0x9F) {
        --row;
        *j2 = static_cast<unsigned char>(trail - (trail < 0x80 ? 0x1F : 0x20));
    } else {
        *j2 = static_cast<unsigned char>(trail - 0x7E);
    }
    *j1 = static_cast<unsigned char>(row);
}

}  // namespace pernoly
