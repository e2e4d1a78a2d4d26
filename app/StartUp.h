#pragma once
// Start-up: the application object titled "Korvala", the main window first
// (closing it ends the program), then the graph window, hidden until "Графы"
// shows it; the message loop; exit code 0. The one argument the program takes
// is a description file to open, as the desktop passes it when a .dbr file is
// opened from a file manager.

#include <functional>

namespace app {

class TFormP;

// beforeShow runs on the main window just before it is first shown.
int runProgram(int& argc, char** argv, const std::function<void(TFormP&)>& beforeShow = {});

} // namespace app
