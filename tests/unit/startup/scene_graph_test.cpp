// The choice between Qt Quick's hardware and software scene graphs: the renderer rule and the
// environment's precedence over the probe.
#include <gtest/gtest.h>

#include <map>

#include "core/shell/scene_graph.hpp"

namespace zephrik::testing {
namespace {

using shell::SceneGraph;

// The software names cover llvmpipe, softpipe, "software rasterizer" in either case, SwiftShader
// and GDI Generic. An "LLVM" inside a GPU's string, as in the AMD case, does not make it software.
// An empty string is not software.
TEST(SceneGraph, SoftwareRenderersAreToldFromGpus) {
  const struct {
    std::string_view renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa X11 software rasterizer", true},
      {"Google SwiftShader", true},
      {"GDI Generic", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::is_software_renderer(c.renderer), c.software) << c.renderer;
}

// The probe runs only when none of the three variables has a value. Any non-empty one gives
// users_choice without probing. When the probe runs, a GPU gives hardware, and a software renderer
// or no OpenGL gives software.
TEST(SceneGraph, TheProbeDecidesUnlessTheUserChose) {
  const struct {
    std::string_view name;
    // std::less<> lets find take the std::string_view name without building a std::string.
    std::map<std::string, std::string, std::less<>> env;
    std::optional<std::string> renderer;
    SceneGraph expected;
    bool probed;
  } cases[] = {
      // clang-format off
      {"a GPU", {}, "Mesa Intel(R) UHD Graphics 620", SceneGraph::hardware, true},
      {"software OpenGL", {}, "llvmpipe (LLVM 15.0.6, 256 bits)", SceneGraph::software, true},
      {"no usable OpenGL", {}, std::nullopt, SceneGraph::software, true},
      {"an empty variable is unset", {{"QT_QUICK_BACKEND", ""}}, "llvmpipe", SceneGraph::software, true},
      {"QT_QUICK_BACKEND over software OpenGL", {{"QT_QUICK_BACKEND", "rhi"}}, "llvmpipe", SceneGraph::users_choice, false},
      {"QT_QUICK_BACKEND over a GPU", {{"QT_QUICK_BACKEND", "software"}}, "NVIDIA GeForce", SceneGraph::users_choice, false},
      {"QMLSCENE_DEVICE", {{"QMLSCENE_DEVICE", "softwarecontext"}}, "NVIDIA GeForce", SceneGraph::users_choice, false},
      {"QSG_RHI_BACKEND", {{"QSG_RHI_BACKEND", "opengl"}}, std::nullopt, SceneGraph::users_choice, false},
      // clang-format on
  };
  for (const auto& c : cases) {
    bool probed = false;
    // An unset variable reads as an empty string, the same as one set empty, so both lead to the
    // probe.
    const auto env = [&](std::string_view name) {
      const auto found = c.env.find(name);
      return found == c.env.end() ? std::string() : found->second;
    };
    // Records whether choose_scene_graph called the probe at all.
    const auto probe = [&] {
      probed = true;
      return c.renderer;
    };
    EXPECT_EQ(shell::choose_scene_graph(env, probe), c.expected) << c.name;
    EXPECT_EQ(probed, c.probed) << c.name;
  }
}

}  // namespace
}  // namespace zephrik::testing
