/*
 * Picks the scene graph: a non-empty user variable wins. Otherwise the OpenGL renderer string is
 * probed, and a software rasteriser, or no context at all, selects the software graph.
 */
#include "core/shell/scene_graph.hpp"

#include <algorithm>
#include <cctype>

namespace zephrik::shell {
namespace {

// Words of the renderer strings of software OpenGL: Mesa's llvmpipe, softpipe and swrast,
// Google's SwiftShader and Windows' own GDI renderer.
constexpr std::string_view k_software_renderers[] = {"llvmpipe", "softpipe", "software rasterizer", "swiftshader",
                                                     "gdi generic"};

bool contains_folded(std::string_view text, std::string_view word) {
  // Both chars go through unsigned char first, since std::tolower is undefined for negative values
  // other than EOF.
  const auto fold = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  return std::search(text.begin(), text.end(), word.begin(), word.end(), fold) != text.end();
}

}  // namespace

bool is_software_renderer(std::string_view gl_renderer) {
  // A word may match anywhere in the renderer string and in any case, so a string holding
  // "LLVMpipe" counts as software.
  return std::any_of(std::begin(k_software_renderers), std::end(k_software_renderers),
                     [&](std::string_view word) { return contains_folded(gl_renderer, word); });
}

SceneGraph choose_scene_graph(const std::function<std::string(std::string_view)>& env,
                              const std::function<std::optional<std::string>()>& gl_renderer) {
  for (std::string_view name : k_scene_graph_variables) {
    // gl_renderer is never called when any of these variables is non-empty; a variable that is set
    // but empty counts as unset.
    if (!env(name).empty()) return SceneGraph::users_choice;
  }
  const std::optional<std::string> renderer = gl_renderer();
  return !renderer || is_software_renderer(*renderer) ? SceneGraph::software : SceneGraph::hardware;
}

std::string_view scene_graph_name(SceneGraph choice) {
  // clang-format off
  switch (choice) {
    case SceneGraph::users_choice: return "users_choice";
    case SceneGraph::hardware: return "hardware";
    case SceneGraph::software: return "software";
  }
  // clang-format on
  return "software";
}

}  // namespace zephrik::shell
