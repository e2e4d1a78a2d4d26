#pragma once
// What screen readers are told about a drawing: the view is a canvas whose
// children are its nodes, each named by its accessibleName; a node's own
// children are the lines that leave it. Nodes off the viewport or in a view
// that is not shown (a hidden tab) say so, rather than "showing". Windows
// made from DrawingWindow are windows, not fillers.

namespace layout {

// Installs the interface factory once; every SceneView calls it.
void installSceneAccessibility();

} // namespace layout
