#include "qt/qt_backend.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/context/embedded.hpp"
#include "core/shell/app.hpp"
#include "core/shell/page_scripts.hpp"
#include "core/shell/renderer_restarts.hpp"
#include "qt/bridge_transport.hpp"
#include "qt/fatal_phase.hpp"
#include "qt/page_scheme.hpp"
#include "qt/qt_embedded.hpp"
#include "qt/qt_text.hpp"
#include "qt/quit_signals.hpp"
#include "qt/scene_graph_choice.hpp"
#include "qt/web_profiles.hpp"
#include "qt/window_setup.hpp"

Q_LOGGING_CATEGORY(lcAssets, "zephrik.assets", QtWarningMsg)
// What the page's scripts write to their console, the shell's own injected ones among them. Off
// unless QT_LOGGING_RULES turns it on ("zephrik.console.info=true"): a script that breaks can
// then be seen.
Q_LOGGING_CATEGORY(lcConsole, "zephrik.console", QtWarningMsg)

namespace zephrik::qt {

namespace {

// The script world of the page-to-shell transport: not the page's own.
constexpr quint32 k_transport_world = QWebEngineScript::ApplicationWorld;
// How many loads after a renderer ended may be loaded again for lacking the shell's scripts.
constexpr int k_script_checks = 3;

// A page whose console goes to the console category, at the info level whatever the message's own.
class Page final : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override {
    static constexpr const char* k_levels[] = {"info", "warning", "error"};
    qCInfo(lcConsole, "%s: %s:%d: %s", k_levels[std::clamp(static_cast<int>(level), 0, 2)], qUtf8Printable(source),
           line, qUtf8Printable(message));
  }
};

// The Qt objects of one web view, kept in the bridge's record of it from the moment they are made.
// The page goes before its window, and both before their profile.
struct View final : bridge::PlatformView {
  ~View() override {
    delete page.data();
    delete window.data();
  }
  QPointer<QWebEngineProfile> profile;
  QPointer<QMainWindow> window;
  QPointer<QWebEngineView> view;
  QPointer<Page> page;
  shell::RendererRestarts restarts;
  int script_checks = 0;  // loads still to be checked for the shell's scripts, after a renderer ended
};

// Whether a document has the shell's scripts: its transport, in the transport's world, and the
// shell's page script in the page's own.
constexpr auto k_transport_present = "typeof QWebChannel === 'function'";
constexpr auto k_page_script_present = "typeof window.__BRIDGE_INTERNALS__ === 'object'";

// How a renderer process ended, for a report: "crashed (code 11)".
std::string ending(QWebEnginePage::RenderProcessTerminationStatus status, int code) {
  const char* how = status == QWebEnginePage::NormalTerminationStatus     ? "ended"
                    : status == QWebEnginePage::AbnormalTerminationStatus ? "failed"
                    : status == QWebEnginePage::CrashedTerminationStatus  ? "crashed"
                                                                          : "was killed";
  return std::string(how) + " (code " + std::to_string(code) + ")";
}

// The windowing system can be reached: the xcb platform needs a display to connect to.
Result<void> check_display() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  bool xcb = !platform || std::string_view(platform).empty() || std::string_view(platform) == "xcb";
  auto unset = [](const char* var) {
    const char* v = std::getenv(var);
    return !v || !*v;
  };
  if (xcb && unset("DISPLAY") && unset("WAYLAND_DISPLAY"))
    return Error{"no display: the windowing system cannot be reached (DISPLAY is not set)"};
  return {};
}

class QtBackend final : public shell::Backend {
 public:
  ~QtBackend() override = default;

  Result<void> build(const AppContext& context, shell::BackendHost& host) override {
    host_ = &host;
    origin_ = context.page_origin;
    if (auto display = check_display(); !display) return display;
    FatalPhaseScope phase(FatalPhase::building);
    register_page_scheme(origin_);
    make_application(context);
    profiles_ = std::make_unique<WebProfiles>(app_.get(), *host_, origin_);
    if (auto made = make_scripts(context); !made) return made;
    alive_ = true;
    return {};
  }

  int exec() override {
    QMetaObject::invokeMethod(
        app_.get(), [this] { host_->on_ready(); }, Qt::QueuedConnection);
    return app_->exec();
  }

  void quit(int status) override { QCoreApplication::exit(status); }

  Result<void> post(std::function<void()> job) override {
    std::lock_guard lock(post_mutex_);
    if (!alive_) return Error{"the event loop is gone"};
    QMetaObject::invokeMethod(app_.get(), std::move(job), Qt::QueuedConnection);
    return {};
  }

  void post_after(std::chrono::milliseconds delay, std::function<void()> job) override {
    QTimer::singleShot(delay, app_.get(), std::move(job));
  }

  Result<void> create_window(const WindowDefinition& def, const std::optional<Image>& icon) override {
    FatalPhaseScope phase(FatalPhase::creating_windows);
    const bridge::WebViewInfo info{next_id_++, def.label, def.label};
    auto made = std::make_shared<View>();
    View& v = *made;
    v.profile = profiles_->for_window(def);
    v.window = make_window(def, icon);
    connect_page(info.id, v, add_web_view(v));
    apply_web_view_switches(*v.page, *v.view, def);
    install_scripts(*v.page);

    // From here on the bridge's record holds the view: the page's first calls are answered even
    // while its first load is still underway.
    auto& bridge = host_->bridge();
    bridge.attach_webview(info, std::move(made));
    v.page->load(page_address(def.page));
    show_window(*v.window, def);

    // The web view is made once its renderer has brought up the first page. A renderer that
    // cannot start ends before that load finishes; then the window is not made at all.
    if (auto ended = wait_for_first_load(*v.page)) {
      bridge.detach_webview(info.id);
      return Error{"the web view cannot be made: its renderer process " + *ended + " before the page loaded"};
    }
    reload_when_renderer_ends(info, v, page_address(def.page));
    return {};
  }

  Result<void> set_window_title(const bridge::WebViewInfo& held, std::string_view title) override {
    auto* v = view_of(held.id);
    if (!v || !v->window) return Error{"no such window"};
    v->window->setWindowTitle(qs(title));
    return {};
  }

  bool eval(bridge::WebViewId webview, std::string script) override {
    auto* page = page_of(webview);
    if (!page) return false;
    page->runJavaScript(QString::fromStdString(script), QWebEngineScript::MainWorld);
    return true;
  }

  bool eval_then(bridge::WebViewId webview, std::string script, std::function<void()> taken) override {
    // The result comes back once the page's own thread has run the script.
    auto* page = page_of(webview);
    if (!page) return false;
    page->runJavaScript(QString::fromStdString(script), QWebEngineScript::MainWorld,
                        [taken = std::move(taken)](const QVariant&) { taken(); });
    return true;
  }

  void debug_log(const std::string& text) override { qCDebug(lcAssets, "%s", text.c_str()); }

  void shutdown() override {
    {
      std::lock_guard lock(post_mutex_);
      alive_ = false;
    }
    // Pages go before their profile, so that the profile writes its storage out cleanly. A dying
    // page calls back for the scripts it never ran; by then the bridge no longer holds its view.
    auto& bridge = host_->bridge();
    for (auto id : bridge.webview_ids()) bridge.detach_webview(id);
    profiles_.reset();
    app_.reset();
  }

 private:
  // The application object, its names and logging, with Qt's fatal messages made start-up failures.
  void make_application(const AppContext& context) {
    QCoreApplication::setApplicationName(qs(context.config.identifier));
    QCoreApplication::setApplicationVersion(qs(context.package.version.to_string()));
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    // Nothing is logged in normal running; QT_LOGGING_RULES still turns categories on.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    install_fatal_handler(context.package.name);
    static int argc = 1;
    static char arg0[] = "zephrik-station";
    static char* argv[] = {arg0, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationDisplayName(qs(context.package.name));
    quit_on_signals(app_.get());
    apply_scene_graph_choice();  // before the web engine starts: it follows the scene graph
  }

  // The web view and its page inside the window, with the channel that carries the bridge's messages.
  BridgeTransport& add_web_view(View& v) {
    v.view = new QWebEngineView(v.window);
    v.page = new Page(v.profile, v.view);
    v.view->setPage(v.page);
    v.window->setCentralWidget(v.view);

    auto* channel = new QWebChannel(v.page);
    auto* transport = new BridgeTransport(v.page);
    channel->registerObject(QStringLiteral("zephrik_bridge"), transport);
    v.page->setWebChannel(channel, k_transport_world);
    return *transport;
  }

  // The page's messages go to the bridge as web view `id`. Each document opens itself with its
  // first message; a navigation that brings no new document leaves everything as it was.
  void connect_page(bridge::WebViewId id, View& v, BridgeTransport& transport) {
    QPointer<Page> page = v.page;
    QObject::connect(&transport, &BridgeTransport::received, &transport, [this, id, page](const QString& text) {
      if (!page) return;
      auto& bridge = host_->bridge();
      if (bridge.admits_length(static_cast<std::size_t>(text.size())))
        bridge.on_message(id, page->url().toString(QUrl::FullyEncoded).toStdString(), text.toStdString());
    });
    follow_full_screen(*v.page, v.window);
  }

  QUrl page_address(const PageAddress& page) const {
    return page.embedded ? QUrl(qs(shell::page_url(origin_, page.path))) : QUrl(qs(page.path));
  }

  View* view_of(bridge::WebViewId webview) const { return static_cast<View*>(host_->bridge().platform_of(webview)); }

  Page* page_of(bridge::WebViewId webview) const {
    auto* v = view_of(webview);
    return v ? v->page.data() : nullptr;
  }

  // A renderer that ends after the first load leaves the page blank: the page is loaded again, as
  // often as the view's restarts allow; past that the window stays blank, as one line says.
  void reload_when_renderer_ends(const bridge::WebViewInfo& info, View& v, QUrl page) {
    QObject::connect(v.page, &QWebEnginePage::renderProcessTerminated, v.page,
                     [this, id = info.id, label = info.label, page](
                         QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                       auto* v = view_of(id);
                       if (!v || !v->page) return;
                       if (!v->restarts.reload_after_end(shell::RendererRestarts::Clock::now())) {
                         auto line = shell::RendererRestarts::given_up_line(label, ending(status, code));
                         std::fprintf(stderr, "%s\n", line.c_str());
                         return;
                       }
                       // Loaded from the event loop, once the engine has finished with the renderer that ended.
                       v->script_checks = k_script_checks;
                       QMetaObject::invokeMethod(
                           v->page,
                           [p = QPointer<Page>(v->page), page] {
                             if (p) p->load(page);
                           },
                           Qt::QueuedConnection);
                     });
    // A new renderer can take the first document without the page's scripts (seen about one time
    // in fifteen): that document has no bridge. Each load after a renderer ended is checked, and
    // one that lacks the scripts gets them handed over again and is loaded again, a few times at most.
    QObject::connect(v.page, &QWebEnginePage::loadFinished, v.page, [this, id = info.id, page](bool ok) {
      auto* v = view_of(id);
      if (!ok || !v || !v->page || v->script_checks == 0) return;  // a load cut short: the next one counts
      --v->script_checks;
      check_scripts(id, page);
    });
  }

  // The page's own collection of the shell's scripts, afresh: the engine hands a collection that
  // changes to the page's renderer at once.
  void install_scripts(QWebEnginePage& page) {
    page.scripts().clear();
    for (const auto& script : scripts_) page.scripts().insert(script);
  }

  void check_scripts(bridge::WebViewId id, QUrl page) {
    auto* v = view_of(id);
    if (!v || !v->page) return;
    v->page->runJavaScript(
        QLatin1String(k_transport_present), k_transport_world, [this, id, page](const QVariant& transport) {
          auto* v = view_of(id);
          if (!v || !v->page) return;
          v->page->runJavaScript(QLatin1String(k_page_script_present), QWebEngineScript::MainWorld,
                                 [this, id, page, transport = transport.toBool()](const QVariant& page_script) {
                                   auto* v = view_of(id);
                                   if (!v || !v->page) return;
                                   if (transport && page_script.toBool()) {
                                     v->script_checks = 0;
                                   } else if (v->script_checks > 0) {
                                     // Handed to the renderer once more, then the page loaded again.
                                     install_scripts(*v->page);
                                     v->page->load(page);
                                   }
                                 });
        });
  }

  // Runs the event loop until the page's first load has finished, or its renderer has ended
  // before that; in the second case, how it ended.
  static std::optional<std::string> wait_for_first_load(QWebEnginePage& page) {
    QEventLoop loop;
    std::optional<std::string> ended;
    QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
    QObject::connect(&page, &QWebEnginePage::renderProcessTerminated, &loop,
                     [&](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                       ended = ending(status, code);
                       loop.quit();
                     });
    loop.exec();
    return ended;
  }

  // The scripts every page gets, in its own collection: a renderer that the engine starts anew
  // after one ended runs them too. The transport (with Qt's qwebchannel.js) goes into a world of
  // its own, where no page script reaches the channel or the key; the shell's own script and the
  // global scripts go into the page's world, ahead of the page's scripts.
  Result<void> make_scripts(const AppContext& context) {
    auto core_transport = shell::transport_script(host_->bridge().invoke_key());
    if (!core_transport) return core_transport.error();
    QString transport;
    QFile webchannel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (webchannel.open(QIODevice::ReadOnly)) transport += QString::fromUtf8(webchannel.readAll());
    // The core's transport, applied to the Qt part.
    transport += qs(*core_transport) + u'(' + qs(embedded::qt_transport_script()) + QStringLiteral(");\n");

    auto add = [this](const QString& name, const QString& source, quint32 world) {
      QWebEngineScript script;
      script.setName(name);
      script.setSourceCode(source);
      script.setInjectionPoint(QWebEngineScript::DocumentCreation);
      script.setWorldId(world);
      script.setRunsOnSubFrames(false);
      scripts_.push_back(script);
    };
    add(QStringLiteral("zephrik-transport"), transport, k_transport_world);
    add(QStringLiteral("zephrik-init"), qs(shell::init_script()), QWebEngineScript::MainWorld);
    if (context.config.app.with_global_api && context.global_scripts) {
      int n = 0;
      for (auto source : *context.global_scripts)
        add(QStringLiteral("zephrik-global-%1").arg(n++), qs(source), QWebEngineScript::MainWorld);
    }
    return {};
  }

  shell::BackendHost* host_ = nullptr;
  access::PageOrigin origin_;
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<WebProfiles> profiles_;
  QList<QWebEngineScript> scripts_;
  bridge::WebViewId next_id_ = 1;
  std::mutex post_mutex_;
  bool alive_ = false;
};

}  // namespace

std::unique_ptr<shell::Backend> make_backend() { return std::make_unique<QtBackend>(); }

}  // namespace zephrik::qt
