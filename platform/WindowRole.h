#pragma once
// Screen readers meet a plain top-level QWidget as a "filler"; a window made
// of one is announced as a frame (QAccessible::Window) instead, named by its
// title, as QMainWindow is.

class QWidget;

namespace platform {

void announceAsWindow(QWidget* window);

} // namespace platform
