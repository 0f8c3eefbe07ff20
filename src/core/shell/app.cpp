#include "core/shell/app.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/access/access_check.hpp"
#include "core/fatal.hpp"

namespace zephrik::shell {

namespace {

// Events from any thread are posted to the event loop and delivered there.
class LoopSink final : public EventSink {
 public:
  LoopSink(Backend& backend, bridge::EventHub& events) : backend_(backend), events_(events) {}
  Result<void> post_event(std::string name, std::string payload_json) override {
    auto* events = &events_;
    // The listeners are those of this moment, not of the moment the loop gets to the job.
    auto mark = events->mark_emission();
    auto posted = backend_.post([events, mark, name = std::move(name), payload = std::move(payload_json)] {
      events->deliver_marked(mark, name, payload);
    });
    if (!posted) events->drop_mark();
    return posted;
  }

 private:
  Backend& backend_;
  bridge::EventHub& events_;
};

// The shell's side of the backend: the bridge, the windows made at the ready event, the setup
// step, the page files, and a fatal error raised inside the loop.
class ShellHost final : public BackendHost {
 public:
  ShellHost(const AppContext& context, Backend& backend, const SetupStep& setup, bridge::CommandHandler handler)
      : context_(context),
        backend_(backend),
        setup_(setup),
        bridge_(context, std::move(handler), backend, bridge::draw_invoke_key(), bridge::DropLog(),
                [&backend](std::chrono::milliseconds delay, std::function<void()> job) {
                  backend.post_after(delay, std::move(job));
                }),
        sink_(std::make_shared<LoopSink>(backend, bridge_.events())) {}

  void on_ready() override {
    if (held_fatal_) return;
    for (const auto& def : context_.config.app.windows) {
      if (!def.create) continue;
      auto made = backend_.create_window(def, context_.default_window_icon);
      if (!made) return hold(setup_failure(made.error().text));
    }
    context_.assets->setup();
    if (setup_) {
      App app(backend_, bridge_, ShellHandle(sink_));
      auto done = setup_(app);
      if (!done) return hold(setup_failure("error encountered during setup hook: " + done.error().text));
    }
  }

  bridge::Bridge& bridge() override { return bridge_; }

  std::optional<ServedAsset> serve(std::string_view path) override {
    return serve_asset(*context_.assets, path, [this](const std::string& text) { backend_.debug_log(text); });
  }

  const std::optional<std::string>& held_fatal() const { return held_fatal_; }

 private:
  // A fatal error raised inside the loop: the loop takes no further events and ends, then it is raised.
  void hold(std::string message) {
    held_fatal_ = std::move(message);
    backend_.quit(k_fatal_exit_status);
  }

  const AppContext& context_;
  Backend& backend_;
  const SetupStep& setup_;
  bridge::Bridge bridge_;
  std::shared_ptr<LoopSink> sink_;
  std::optional<std::string> held_fatal_;
};

}  // namespace

std::optional<Window> App::webview_window(std::string_view label) const {
  auto view = bridge_.webview(label);
  if (!view) return std::nullopt;
  return Window(backend_, bridge_, std::move(*view));
}

AppBuilder& AppBuilder::invoke_handler(bridge::CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::keep_latest_only(std::string name) {
  latest_only_.push_back(std::move(name));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

Result<void> AppBuilder::run(AppContext context, Backend& backend) {
  ShellHost host(context, backend, setup_, handler_);
  for (const auto& name : latest_only_) host.bridge().events().keep_latest_only(name);
  if (auto built = backend.build(context, host); !built) return built.error();
  int status = backend.exec();
  host.bridge().write_held_drops();
  backend.shutdown();
  if (host.held_fatal()) fatal_error(*host.held_fatal(), k_run_place);
  std::fflush(nullptr);
  std::_Exit(status);
}

std::string page_url(const access::PageOrigin& origin, std::string_view path) {
  return access::origin_text(origin) + "/" + std::string(path);
}

}  // namespace zephrik::shell
