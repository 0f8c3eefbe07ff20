#pragma once
// Which of Qt Quick's scene graphs draws the window's web view. The hardware one composites
// through OpenGL; where OpenGL is only a software rasteriser (llvmpipe under Xvfb, for one) or
// cannot start at all, that compositing runs on the CPU at several times the cost of Qt Quick's
// own software scene graph, so the software one is chosen there. A user's own choice in the
// environment always wins.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zephrik::shell {

enum class SceneGraph {
  users_choice,  // the environment names a backend: Qt follows it, nothing is set
  hardware,      // OpenGL renders on a GPU
  software,      // Qt Quick's software scene graph
};

// The environment variables through which a user picks Qt Quick's backend themselves.
inline constexpr std::string_view k_scene_graph_variables[] = {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE",
                                                               "QSG_RHI_BACKEND"};

// True when an OpenGL renderer string (GL_RENDERER) names a software rasteriser.
bool is_software_renderer(std::string_view gl_renderer);

// `env` gives a variable's value (empty when unset); `gl_renderer` gives OpenGL's renderer string,
// or nothing when no OpenGL context can be made current. The probe is only asked when the
// environment leaves the choice to the program.
SceneGraph choose_scene_graph(const std::function<std::string(std::string_view)>& env,
                              const std::function<std::optional<std::string>()>& gl_renderer);

// "users_choice", "hardware" or "software".
std::string_view scene_graph_name(SceneGraph choice);

}  // namespace zephrik::shell
