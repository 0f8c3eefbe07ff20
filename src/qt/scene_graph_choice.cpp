#include "qt/scene_graph_choice.hpp"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/shell/scene_graph.hpp"

// Off in normal running; QT_LOGGING_RULES="zephrik.scenegraph.info=true" prints the choice.
Q_LOGGING_CATEGORY(lcSceneGraph, "zephrik.scenegraph", QtWarningMsg)

namespace zephrik::qt {
namespace {

// GL_RENDERER of a context made current on an offscreen surface; nothing when OpenGL cannot
// give one. The web engine's shared context is used when it exists, so no context of its own
// is made.
std::optional<std::string> gl_renderer() {
  QOpenGLContext own;
  QOpenGLContext* context = QOpenGLContext::globalShareContext();
  if (!context) {
    if (!own.create()) return std::nullopt;
    context = &own;
  }
  QOffscreenSurface surface;
  surface.setFormat(context->format());
  surface.create();
  if (!surface.isValid() || !context->makeCurrent(&surface)) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
  std::optional<std::string> renderer;
  if (text) renderer = text;
  context->doneCurrent();
  return renderer;
}

}  // namespace

void apply_scene_graph_choice() {
  QElapsedTimer timer;
  timer.start();
  std::string renderer = "not asked";
  const auto env = [](std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    return value ? std::string(value) : std::string();
  };
  const auto probe = [&renderer] {
    auto found = gl_renderer();
    renderer = found ? *found : "none";
    return found;
  };
  const shell::SceneGraph choice = shell::choose_scene_graph(env, probe);
  if (choice == shell::SceneGraph::software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  const std::string_view name = shell::scene_graph_name(choice);
  qCInfo(lcSceneGraph, "scene graph: %.*s (OpenGL renderer: %s; chosen in %lld ms)", static_cast<int>(name.size()),
         name.data(), renderer.c_str(), static_cast<long long>(timer.elapsed()));
}

}  // namespace zephrik::qt
