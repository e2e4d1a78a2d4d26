#pragma once
// The features beyond the original graph window (its drawing, matrix files,
// the saved log) reach it only from here, through context menus on the matrix
// grid and on the log; the window's own layout and commands stay as they are.

namespace graphs {

class TForm1;

void installGraphExtensions(TForm1& window);

} // namespace graphs
