// The not-blank check of screenshots, shared by the window tests and the headless-browser
// tests: a PNG file read with libpng.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace pernoly::test {

// The number of distinct RGB colours of the image, counted up to the limit; -1 when the file
// is no readable PNG. Width and height are set when given.
int CountPngColours(const std::string& path, int limit = 1 << 20, int* width = nullptr, int* height = nullptr);

// A blank or single-colour window gives one or two colours; drawn text, borders and icons give
// dozens.
testing::AssertionResult PngIsNotBlank(const std::string& path, int minColours = 16);
// A non-fatal test failure, naming the file, when it looks blank.
void ExpectNotBlank(const std::string& path);

}  // namespace pernoly::test
