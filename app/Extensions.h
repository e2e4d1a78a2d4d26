#pragma once
// The features beyond the original windows (drawings, analyses, exchange)
// reach the main window only from here: each adds its items to the "Анализ"
// menu and follows the net through the panel's signals, leaving the original
// menus, controls and texts as they are.

namespace app {

class TFormP;

void installExtensions(TFormP& window);

} // namespace app
