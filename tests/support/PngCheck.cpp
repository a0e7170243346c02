/*
 * Decodes a PNG file to plain RGB and counts its distinct colours in a set, stopping at a limit.
 * The blank check passes its own threshold as that limit, so a drawn image is settled after few
 * pixels, while a blank one is scanned to its end. An unreadable file, an empty image and too few
 * colours each get their own failure text.
 */
#include "tests/support/PngCheck.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <unordered_set>
#include <vector>

namespace pernoly::test {

int CountPngColours(const std::string& path, int limit, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return -1;
    image.format = PNG_FORMAT_RGB;
    // The size depends on the format, so the format is set first; RGB takes three bytes a pixel.
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return -1;
    }
    if (width) *width = static_cast<int>(image.width);
    if (height) *height = static_cast<int>(image.height);
    std::unordered_set<uint32_t> colours;
    // The result never exceeds the limit. Red 255, green 128, blue 0 is stored as 0xFF8000.
    for (size_t i = 0; i + 2 < pixels.size() && static_cast<int>(colours.size()) < limit; i += 3)
        colours.insert((uint32_t{pixels[i]} << 16) | (uint32_t{pixels[i + 1]} << 8) | pixels[i + 2]);
    return static_cast<int>(colours.size());
}

testing::AssertionResult PngIsNotBlank(const std::string& path, int minColours) {
    int width = 0, height = 0;
    const int colours = CountPngColours(path, minColours, &width, &height);
    if (colours < 0) return testing::AssertionFailure() << path << " is no readable PNG file";
    if (width == 0 || height == 0) return testing::AssertionFailure() << path << " is empty";
    if (colours < minColours)
        return testing::AssertionFailure() << path << " looks blank: " << colours << " colour(s) in " << width << "x"
                                           << height;
    return testing::AssertionSuccess();
}

void ExpectNotBlank(const std::string& path) { EXPECT_TRUE(PngIsNotBlank(path)); }

}  // namespace pernoly::test
