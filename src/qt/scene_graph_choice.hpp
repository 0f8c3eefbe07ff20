#pragma once
// Picks Qt Quick's scene graph for the web view from what OpenGL renders with on this display
// (core/shell/scene_graph.hpp has the rule). Call it once, after the QApplication exists and
// before the first web engine profile or view.
namespace zephrik::qt {

void apply_scene_graph_choice();

}  // namespace zephrik::qt
