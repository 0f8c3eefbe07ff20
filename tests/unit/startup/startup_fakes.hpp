#pragma once
// Fakes for start-up: a backend that records windows, titles and posted jobs (run on demand), a
// thread facility that records what it is asked for and can refuse.
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/fatal.hpp"
#include "core/shell/backend.hpp"
#include "core/shell/shell_handle.hpp"
#include "core/thread.hpp"
#include "fakes/fake_event_sink.hpp"
#include "fakes/fake_page_port.hpp"

namespace zephrik::testing {

class FakeBackend final : public shell::Backend {
 public:
  struct MadeWindow {
    std::string label;
    std::string title;
    double width = 0, height = 0;
    std::optional<double> min_width, min_height;
    std::optional<Image> icon;
  };

  // What the fake is told to do.
  std::optional<std::string> build_error;
  std::optional<std::string> window_error;
  std::optional<std::string> title_error;
  int loop_status = 0;                              // the status the loop ends with when nobody quits it
  std::function<void(FakeBackend&)> while_running;  // runs inside exec(), after the ready event

  // What it saw.
  std::vector<MadeWindow> windows;
  std::vector<std::pair<std::string, std::string>> titles_set;  // successful ones
  int title_attempts = 0;
  std::optional<int> quit_status;
  FakePagePort page;
  std::vector<std::string> debug_records;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;
  access::PageOrigin origin;  // the page origin of the context it was built with

  shell::BackendHost& host() { return *host_; }

  // The bridge whose registry records the web views this backend makes; building sets the shell's.
  void record_views_in(bridge::Bridge& registry) { registry_ = &registry; }

  // A web view `label` in window `window_label`, as if the platform had made one.
  bridge::WebViewInfo add_view(std::string label, std::string window_label) {
    bridge::WebViewInfo info{next_view_++, std::move(label), std::move(window_label)};
    registry_->attach_webview(info);
    return info;
  }

  // Runs the jobs posted so far, on the calling thread; returns how many ran.
  int run_posted() {
    std::vector<std::function<void()>> jobs;
    {
      std::lock_guard lock(mutex_);
      jobs.swap(posted_);
    }
    for (auto& job : jobs) job();
    return static_cast<int>(jobs.size());
  }

  std::size_t posted_count() {
    std::lock_guard lock(mutex_);
    return posted_.size();
  }

  // One line on what the fake saw; written to standard error when the shell shuts it down, so that
  // a test watching a process that ends can read it.
  std::string summary() const {
    std::string s = "fake backend:";
    for (const auto& w : windows) {
      s += " window " + w.label + " \"" + w.title + "\" " + size_text(w.width, w.height);
      if (w.min_width && w.min_height) s += " min " + size_text(*w.min_width, *w.min_height);
      if (w.icon) s += " icon " + std::to_string(w.icon->width) + "x" + std::to_string(w.icon->height);
      s += ";";
    }
    s += " titles set:";
    if (titles_set.empty()) s += " none";
    for (const auto& [label, title] : titles_set) s += " " + label + " \"" + title + "\"";
    return s + "\n";
  }

  // shell::Backend
  Result<void> build(const AppContext& context, shell::BackendHost& host) override {
    if (build_error) return Error{*build_error};
    host_ = &host;
    registry_ = &host.bridge();
    origin = context.page_origin;
    return {};
  }
  int exec() override {
    host_->on_ready();
    if (!quit_status && while_running) while_running(*this);
    return quit_status.value_or(loop_status);
  }
  void quit(int status) override { quit_status = status; }
  Result<void> post(std::function<void()> job) override {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(job));
    return {};
  }
  // Jobs posted for later are kept, never run: the loop ends before their time.
  void post_after(std::chrono::milliseconds delay, std::function<void()> job) override {
    delayed.emplace_back(delay, std::move(job));
  }
  Result<void> create_window(const WindowDefinition& def, const std::optional<Image>& icon) override {
    if (window_error) return Error{*window_error};
    windows.push_back({def.label, def.title, def.width, def.height, def.min_width, def.min_height, icon});
    add_view(def.label, def.label);
    return {};
  }
  Result<void> set_window_title(const bridge::WebViewInfo& view, std::string_view title) override {
    ++title_attempts;
    if (title_error) return Error{*title_error};
    titles_set.emplace_back(view.window_label, title);
    for (auto& w : windows)
      if (w.label == view.window_label) w.title = title;
    return {};
  }
  void shutdown() override {
    std::fputs(summary().c_str(), stderr);
    std::fflush(stderr);
  }
  void debug_log(const std::string& text) override { debug_records.push_back(text); }
  bool eval(bridge::WebViewId webview, std::string script) override { return page.eval(webview, std::move(script)); }

 private:
  static std::string size_text(double w, double h) {
    return std::to_string(static_cast<long>(w)) + "x" + std::to_string(static_cast<long>(h));
  }

  shell::BackendHost* host_ = nullptr;
  bridge::Bridge* registry_ = nullptr;
  bridge::WebViewId next_view_ = 1;
  std::mutex mutex_;
  std::vector<std::function<void()>> posted_;
};

// Records the threads it is asked for. A joined job runs on a thread of the real facility, so
// that what it reports of the job's end is the shipped code's; detached jobs wait until a test
// runs them. Either kind of start can be made to fail.
class FakeThreads final : public ThreadFacility {
 public:
  struct Request {
    std::string name;
    std::optional<std::size_t> stack_size;
    bool operator==(const Request&) const = default;
  };

  std::optional<std::string> spawn_error;
  std::optional<std::string> join_error;
  std::vector<Request> detached;
  std::vector<Request> joined;
  std::vector<std::function<void()>> detached_jobs;

  Result<void> spawn_detached(std::string name, std::function<void()> job,
                              std::optional<std::size_t> stack_size) override {
    detached.push_back({std::move(name), stack_size});
    if (spawn_error) return Error{*spawn_error};
    detached_jobs.push_back(std::move(job));
    return {};
  }

  Result<bool> run_and_join(std::string name, std::function<void()> job, std::size_t stack_size) override {
    joined.push_back({std::move(name), stack_size});
    if (join_error) return Error{*join_error};
    return system_threads().run_and_join(joined.back().name, std::move(job), stack_size);
  }
};

}  // namespace zephrik::testing
