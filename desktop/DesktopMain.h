// The desktop branch of main(): the wx application over CTavrellAppWx. Without a display it ends
// at once with a message and status 1, before GTK is touched.
#pragma once

namespace pernoly {

int RunDesktop(int argc, char** argv);

}  // namespace pernoly
