#include "qt/qt_backend.hpp"

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWebChannel>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "core/access/page_file_request.hpp"
#include "core/context/embedded.hpp"
#include "core/shell/app.hpp"
#include "core/fatal.hpp"
#include "qt/bridge_transport.hpp"
#include "qt/qt_embedded.hpp"
#include "qt/window_setup.hpp"
#include "qt/scene_graph_choice.hpp"

Q_LOGGING_CATEGORY(lcAssets, "zephrik.assets", QtWarningMsg)

namespace zephrik::qt {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The script world of the page-to-shell transport: not the page's own.
constexpr quint32 k_transport_world = QWebEngineScript::ApplicationWorld;

// A fatal message from Qt while the application is built, or while its windows are made, is that
// step's failure: it ends with the step's own report and status 101 instead of an abort.
enum class Phase : int { running, building, creating_windows };
std::atomic<Phase> g_phase{Phase::running};
QtMessageHandler g_previous_handler = nullptr;
std::string g_product_name;  // set before the handler is installed

void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  Phase phase = g_phase.load();
  if (type == QtFatalMsg && phase != Phase::running) {
    std::string message = phase == Phase::building ? run_failure(g_product_name, text.toStdString())
                                                   : setup_failure(text.toStdString());
    fatal_exit(fatal_report(message, k_run_place));
  }
  if (g_previous_handler) g_previous_handler(type, context, text);
}

// Sets a phase for the life of a scope.
class PhaseScope {
 public:
  explicit PhaseScope(Phase phase) { g_phase = phase; }
  ~PhaseScope() { g_phase = Phase::running; }
  PhaseScope(const PhaseScope&) = delete;
  PhaseScope& operator=(const PhaseScope&) = delete;
};

// SIGTERM and SIGINT ask the event loop to end, like closing the window, so that the web view's
// storage is written out; the handler only wakes the loop through a pipe.
int g_signal_pipe[2] = {-1, -1};

void on_quit_signal(int) {
  char byte = 1;
  [[maybe_unused]] auto written = ::write(g_signal_pipe[1], &byte, 1);
}

void quit_on_signals(QObject* parent) {
  if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
    char buf[16];
    while (::read(g_signal_pipe[0], buf, sizeof buf) > 0) {
    }
    QCoreApplication::exit(0);
  });
  struct sigaction action {};
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

// Answers the page scheme from the embedded files: only to the shell's own page, and to loads that
// no web content started; content of any other origin is refused.
class AssetSchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  AssetSchemeHandler(shell::BackendHost& host, access::PageOrigin origin, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), host_(host), origin_(std::move(origin)),
        page_host_(QString::fromStdString(origin_.host)) {}

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QUrl url = job->requestUrl();
    if (url.host() != page_host_) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    if (!access::serves_page_files_to(job->initiator().toString(QUrl::FullyEncoded).toStdString(), origin_)) {
      job->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    auto served = host_.serve(url.path(QUrl::FullyEncoded).toStdString());
    if (!served) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(reinterpret_cast<const char*>(served->bytes.data()), static_cast<qsizetype>(served->bytes.size()));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArray(served->mime.data(), static_cast<qsizetype>(served->mime.size())), buffer);
  }

 private:
  shell::BackendHost& host_;
  access::PageOrigin origin_;
  QString page_host_;
};

// A page that keeps the console to itself: nothing is logged in normal running.
class Page final : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

// The Qt objects of one web view; the shell's bridge keeps what the web view is.
struct View {
  QPointer<QWebEngineProfile> profile;
  QPointer<QMainWindow> window;
  QPointer<QWebEngineView> view;
  QPointer<Page> page;
};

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

QByteArray scheme_name(const access::PageOrigin& origin) { return QByteArray::fromStdString(origin.scheme); }

// The page scheme, known before the application exists.
void register_page_scheme(const access::PageOrigin& origin) {
  QWebEngineUrlScheme scheme(scheme_name(origin));
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

// A named profile keeps local storage across runs, under the user's data folder.
void set_profile_defaults(QWebEngineProfile& profile) {
  profile.setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  auto* settings = profile.settings();
  settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
  settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  // The page is served from a secure origin but talks to match servers on plain http.
  settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, true);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
}

// The window's size and its limits. Qt says "not resizable" as a window whose minimum and maximum
// are its size.
void apply_size(QMainWindow& window, const WindowDefinition& def) {
  window.resize(static_cast<int>(def.width), static_cast<int>(def.height));
  const auto limits = size_limits(def);
  window.setMinimumSize(limits.min);
  window.setMaximumSize(limits.max);
}

// The window's place: where the definition puts it, else centred on the primary screen if asked.
void apply_position(QMainWindow& window, const WindowDefinition& def) {
  if (def.x && def.y) {
    window.move(static_cast<int>(*def.x), static_cast<int>(*def.y));
  } else if (def.center) {
    if (auto* screen = QGuiApplication::primaryScreen()) {
      QRect frame(QPoint(), window.size());
      frame.moveCenter(screen->availableGeometry().center());
      window.move(frame.topLeft());
    }
  }
}

QIcon window_icon(const Image& icon) {
  QImage image(icon.rgba.data(), static_cast<int>(icon.width), static_cast<int>(icon.height),
               QImage::Format_RGBA8888);
  return QIcon(QPixmap::fromImage(image.copy()));
}

// A top-level window made from the definition, not yet shown.
QMainWindow* make_window(const WindowDefinition& def, const std::optional<Image>& icon) {
  auto* window = new QMainWindow(nullptr, window_flags(def));
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setWindowTitle(qs(def.title));
  apply_size(*window, def);
  apply_position(*window, def);
  window->setWindowState(window_states(def));
  if (!def.focus) window->setAttribute(Qt::WA_ShowWithoutActivating);
  if (def.transparent) window->setAttribute(Qt::WA_TranslucentBackground);
  if (icon) window->setWindowIcon(window_icon(*icon));
  return window;
}

// Keeps drops out of a web view. The widget that draws the page is a child of the view that takes
// drops of its own and may be made again later; each child is told not to as it is polished.
class RefuseDrops final : public QObject {
 public:
  explicit RefuseDrops(QWidget& view) : QObject(&view) {
    view.setAcceptDrops(false);
    for (auto* child : view.findChildren<QWidget*>()) child->setAcceptDrops(false);
    view.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ChildPolished)
      if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) child->setAcceptDrops(false);
    return false;
  }
};

// The definition's switches that Qt keeps per page and per view: the page's background, scripts
// off, and whether the view takes drops.
void apply_web_view_switches(QWebEnginePage& page, QWebEngineView& view, const WindowDefinition& def) {
  if (auto color = page_background(def)) page.setBackgroundColor(*color);
  if (def.transparent) view.setAttribute(Qt::WA_TranslucentBackground);
  if (def.javascript_disabled) page.settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  if (!def.drag_drop) new RefuseDrops(view);
}

// Shows the window if the definition makes it visible, in front when it takes the focus.
void show_window(QMainWindow& window, const WindowDefinition& def) {
  if (!def.visible) return;
  window.show();
  if (def.focus) {
    window.raise();
    window.activateWindow();
  }
}

// A page's full-screen request turns its window full screen or back.
void follow_full_screen(Page& page, QPointer<QMainWindow> window) {
  QObject::connect(&page, &QWebEnginePage::fullScreenRequested, &page,
                   [window](QWebEngineFullScreenRequest request) {
                     request.accept();
                     if (!window) return;
                     if (request.toggleOn())
                       window->showFullScreen();
                     else
                       window->showNormal();
                   });
}

class QtBackend final : public shell::Backend {
 public:
  ~QtBackend() override = default;

  Result<void> build(const AppContext& context, shell::BackendHost& host) override {
    host_ = &host;
    origin_ = context.page_origin;
    if (auto display = check_display(); !display) return display;
    PhaseScope phase(Phase::building);
    register_page_scheme(origin_);
    make_application(context);
    make_profile();
    install_scripts(context);
    alive_ = true;
    return {};
  }

  int exec() override {
    QMetaObject::invokeMethod(app_.get(), [this] { host_->on_ready(); }, Qt::QueuedConnection);
    return app_->exec();
  }

  void quit(int status) override { QCoreApplication::exit(status); }

  Result<void> post(std::function<void()> job) override {
    std::lock_guard lock(post_mutex_);
    if (!alive_) return Error{"the event loop is gone"};
    QMetaObject::invokeMethod(app_.get(), std::move(job), Qt::QueuedConnection);
    return {};
  }

  Result<void> create_window(const WindowDefinition& def, const std::optional<Image>& icon) override {
    PhaseScope phase(Phase::creating_windows);
    const bridge::WebViewInfo info{next_id_++, def.label, def.label};
    View v;
    v.profile = profile_for(def);
    v.window = make_window(def, icon);
    connect_page(info.id, v, add_web_view(v));
    apply_web_view_switches(*v.page, *v.view, def);

    host_->bridge().attach_webview(info);
    v.page->load(page_address(def.page));
    show_window(*v.window, def);

    // The web view is made once its renderer has brought up the first page. A renderer that
    // cannot start ends before that load finishes; then the window is not made at all.
    if (auto ended = wait_for_first_load(*v.page)) {
      host_->bridge().detach_webview(info.id);
      delete v.window.data();
      return Error{"the web view cannot be made: its renderer process " + *ended + " before the page loaded"};
    }
    views_.emplace(info.id, std::move(v));
    return {};
  }

  Result<void> set_window_title(const bridge::WebViewInfo& held, std::string_view title) override {
    auto v = views_.find(held.id);
    if (v == views_.end() || !v->second.window) return Error{"no such window"};
    v->second.window->setWindowTitle(qs(title));
    return {};
  }

  void eval(bridge::WebViewId webview, std::string script) override {
    if (auto* page = page_of(webview))
      page->runJavaScript(QString::fromStdString(script), QWebEngineScript::MainWorld);
  }

  void eval_then(bridge::WebViewId webview, std::string script, std::function<void()> taken) override {
    // The result comes back once the page's own thread has run the script.
    if (auto* page = page_of(webview))
      page->runJavaScript(QString::fromStdString(script), QWebEngineScript::MainWorld,
                          [taken = std::move(taken)](const QVariant&) { taken(); });
  }

  void debug_log(const std::string& text) override { qCDebug(lcAssets, "%s", text.c_str()); }

  void shutdown() override {
    {
      std::lock_guard lock(post_mutex_);
      alive_ = false;
    }
    // Pages go before their profile, so that the profile writes its storage out cleanly. A dying
    // page calls back for the scripts it never ran; by then no script can reach a page.
    auto views = std::move(views_);
    views_.clear();
    for (auto& [id, v] : views) {
      delete v.page.data();
      delete v.window.data();
    }
    delete profile_;
    profile_ = nullptr;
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
    g_product_name = context.package.name;
    g_previous_handler = qInstallMessageHandler(message_handler);
    static int argc = 1;
    static char arg0[] = "zephrik-station";
    static char* argv[] = {arg0, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationDisplayName(qs(context.package.name));
    quit_on_signals(app_.get());
    apply_scene_graph_choice();  // before the web engine starts: it follows the scene graph
  }

  // The profile that every window with the default storage shares, answering the page scheme from
  // the embedded files.
  void make_profile() {
    profile_ = new QWebEngineProfile(QStringLiteral("zephrik"), app_.get());
    equip_profile(*profile_);
  }

  void equip_profile(QWebEngineProfile& profile) {
    set_profile_defaults(profile);
    profile.installUrlSchemeHandler(scheme_name(origin_), new AssetSchemeHandler(*host_, origin_, &profile));
  }

  // The profile of a window made from `def`: the shared one, an off-the-record one of its own, or
  // one on its own data folder (shared with the windows that name the same folder). A profile of
  // its own gets the shared profile's scripts; it is a child of the shared profile, so it goes
  // after every page too. Qt keeps the user agent per profile: windows on one profile share the
  // user agent of the last one made.
  QWebEngineProfile* profile_for(const WindowDefinition& def) {
    const auto storage = profile_storage(def);
    QWebEngineProfile* profile = profile_;
    if (storage.kind == ProfileStorage::Kind::off_the_record) {
      profile = equip_own_profile(new QWebEngineProfile(profile_));
    } else if (storage.kind == ProfileStorage::Kind::own_folder) {
      auto& held = folder_profiles_[storage.folder];
      if (!held) {
        auto* made = new QWebEngineProfile(QStringLiteral("zephrik-%1").arg(folder_profiles_.size()), profile_);
        made->setPersistentStoragePath(qs(storage.folder));
        held = equip_own_profile(made);
      }
      profile = held;
    }
    if (def.user_agent) profile->setHttpUserAgent(qs(*def.user_agent));
    return profile;
  }

  QWebEngineProfile* equip_own_profile(QWebEngineProfile* profile) {
    equip_profile(*profile);
    for (const auto& script : profile_->scripts()->toList()) profile->scripts()->insert(script);
    return profile;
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
      if (!page || !host_->bridge().admits_length(static_cast<std::size_t>(text.size()))) return;
      host_->bridge().on_message(id, page->url().toString(QUrl::FullyEncoded).toStdString(), text.toStdString());
    });
    follow_full_screen(*v.page, v.window);
  }

  QUrl page_address(const PageAddress& page) const {
    return page.embedded ? QUrl(qs(shell::page_url(origin_, page.path))) : QUrl(qs(page.path));
  }

  Page* page_of(bridge::WebViewId webview) const {
    auto v = views_.find(webview);
    return v == views_.end() ? nullptr : v->second.page.data();
  }

  // Runs the event loop until the page's first load has finished, or its renderer has ended
  // before that; in the second case, how it ended.
  static std::optional<std::string> wait_for_first_load(QWebEnginePage& page) {
    QEventLoop loop;
    std::optional<std::string> ended;
    QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
    QObject::connect(&page, &QWebEnginePage::renderProcessTerminated, &loop,
                     [&](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                       const char* how = status == QWebEnginePage::NormalTerminationStatus     ? "ended"
                                         : status == QWebEnginePage::AbnormalTerminationStatus ? "failed"
                                         : status == QWebEnginePage::CrashedTerminationStatus  ? "crashed"
                                                                                              : "was killed";
                       ended = std::string(how) + " (code " + std::to_string(code) + ")";
                       loop.quit();
                     });
    loop.exec();
    return ended;
  }

  // The transport (with Qt's qwebchannel.js) goes into a world of its own, where no page script
  // reaches the channel or the key; the shell's own script and the global scripts go into the
  // page's world, ahead of the page's scripts.
  void install_scripts(const AppContext& context) {
    QString transport;
    QFile webchannel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (webchannel.open(QIODevice::ReadOnly)) transport += QString::fromUtf8(webchannel.readAll());
    transport += qs(shell::fill_script(embedded::qt_transport_script(), host_->bridge().invoke_key()));

    auto add = [this](const QString& name, const QString& source, quint32 world) {
      QWebEngineScript script;
      script.setName(name);
      script.setSourceCode(source);
      script.setInjectionPoint(QWebEngineScript::DocumentCreation);
      script.setWorldId(world);
      script.setRunsOnSubFrames(false);
      profile_->scripts()->insert(script);
    };
    add(QStringLiteral("zephrik-transport"), transport, k_transport_world);
    add(QStringLiteral("zephrik-init"), qs(shell::init_script()), QWebEngineScript::MainWorld);
    if (context.config.app.with_global_api && context.global_scripts) {
      int n = 0;
      for (auto source : *context.global_scripts)
        add(QStringLiteral("zephrik-global-%1").arg(n++), qs(source), QWebEngineScript::MainWorld);
    }
  }

  shell::BackendHost* host_ = nullptr;
  access::PageOrigin origin_;
  std::unique_ptr<QApplication> app_;
  QWebEngineProfile* profile_ = nullptr;
  std::map<std::string, QWebEngineProfile*> folder_profiles_;
  std::map<bridge::WebViewId, View> views_;
  bridge::WebViewId next_id_ = 1;
  std::mutex post_mutex_;
  bool alive_ = false;
};

}  // namespace

std::unique_ptr<shell::Backend> make_backend() { return std::make_unique<QtBackend>(); }

}  // namespace zephrik::qt
