// The platform's text editor: the desktop's default application for text/plain files.
#pragma once

#include <string>

namespace pernoly {

// The program of that application (as its desktop entry names it), for ShellOpenWith; empty
// when the desktop has none. xdg-open would not serve: it opens an .htm file in a browser.
std::string DefaultTextEditor();

}  // namespace pernoly
