#pragma once
// The bridge between pages and native code: command routing with the access check, the
// built-in command groups the page relies on, and event delivery to listening pages.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/access/access_check.hpp"
#include "core/context/app_context.hpp"
#include "core/result.hpp"
#include "core/version.hpp"

namespace zephrik::bridge {

using WebViewId = std::uint64_t;

// What the bridge needs from the web views: run a script in one of them (main thread only).
class PagePort {
 public:
  virtual ~PagePort() = default;
  virtual void eval(WebViewId webview, std::string script) = 0;
  // The same, calling `taken` on the main thread once the page has run the script. A page that
  // goes away may never call it.
  virtual void eval_then(WebViewId webview, std::string script, std::function<void()> taken) {
    eval(webview, std::move(script));
    taken();
  }
};

// The calling web view and the window that holds it.
struct WebViewInfo {
  WebViewId id = 0;
  std::string label;
  std::string window_label;
};

// Answers one call, exactly once, to the document that made it.
class Responder {
 public:
  Responder(PagePort* port, WebViewId webview, std::string document, std::uint64_t call_id)
      : port_(port), webview_(webview), document_(std::move(document)), call_id_(call_id) {}
  Responder(Responder&&) = default;
  Responder& operator=(Responder&&) = default;

  void resolve(const nlohmann::json& value);
  void resolve_json_text(std::string_view json_text);
  void reject(std::string_view text);
  bool answered() const { return answered_; }

 private:
  PagePort* port_;
  WebViewId webview_;
  std::string document_;
  std::uint64_t call_id_;
  bool answered_ = false;
};

// One command call as the program's handler and the command groups receive it.
struct BridgeRequest {
  std::string command;
  nlohmann::json args;
  WebViewInfo webview;
  std::string page_url;
  Responder responder;
  std::optional<std::vector<const access::CommandGrant*>> acl;
};

// The program's handler: true when it answered the call, false to decline.
using CommandHandler = std::function<bool(BridgeRequest&)>;

class Bridge {
 public:
  Bridge(const AppContext& context, CommandHandler handler, PagePort& port, std::string invoke_key,
         access::PageOrigin origin);

  const std::string& invoke_key() const { return invoke_key_; }

  // Web views come and go.
  void attach_webview(WebViewInfo info);
  void detach_webview(WebViewId id);

  // A new document has opened in the web view (its first message says so): the listeners of the
  // document before it end, answers still owed to that one reach nobody, and a message that comes
  // from it later is dropped. A navigation that never brings a new document changes nothing.
  void open_document(WebViewId id, std::string document);

  // The registry of web views: the one labelled `label` (the first made), with the label of the
  // window that holds it.
  std::optional<WebViewInfo> webview(std::string_view label) const;
  // True when the window holds a web view and every web view it holds carries the window's own label.
  bool is_page_window(std::string_view window_label) const;

  // False, with a line on standard error, when a message of `length` bytes is too long to be read.
  // A transport may ask with a length in UTF-16 units, each of which is at least one byte of UTF-8.
  bool admits_length(std::size_t length) const;

  // A raw message from the page in `webview`, whose address the web view reports as `page_url`.
  // A call from a document other than the one the web view shows now is dropped unanswered.
  void on_message(WebViewId webview, std::string_view page_url, std::string_view text);

  // Delivers an event to the listeners registered for `name` at this moment. With a target,
  // only to web views with that label.
  void deliver_event(std::string_view name, std::string_view payload_json,
                     std::optional<std::string_view> target = std::nullopt);

  // An event of this name is latest-only: while a web view has not yet taken its last delivery of
  // it, a newer one replaces the one waiting instead of queueing behind it. A page that takes every
  // delivery in time sees every emission; one that is held (a modal dialog) gets the newest when
  // it is free again, instead of a backlog of stale ones. Every other event is delivered as it is.
  void deliver_latest_only(std::string name) { latest_only_.insert(std::move(name)); }

  // An emission made on another thread reaches the listeners registered at the moment it was
  // made, although it is delivered later on the main thread. `mark_emission` (any thread, two
  // atomic operations and no lock) takes that moment; each mark is then either delivered with
  // `deliver_marked` on the main thread or given back with `drop_mark` when it cannot be posted.
  struct EmissionMark {
    std::uint64_t epoch = 0;
  };
  EmissionMark mark_emission();
  void drop_mark();
  void deliver_marked(EmissionMark mark, std::string_view name, std::string_view payload_json);

  // The listeners of `name` registered now, in every web view.
  std::size_t listener_count(std::string_view name) const;

 private:
  struct Listener {
    std::uint64_t handler = 0;
    std::uint64_t since = 0;  // the epoch of its listen
    std::uint64_t until = 0;  // the epoch of its unlisten; 0 while it listens
  };
  // A web view's listeners of one name by number; numbers grow with every listen, so they are in
  // the order they were registered.
  using Listeners = std::map<std::uint64_t, Listener>;
  struct Retired {
    WebViewId view;
    std::string event;
    std::uint64_t event_id;
  };
  // A latest-only event's deliveries to one web view: one the page has not taken yet, and the
  // newest script that waits for it.
  struct Backlog {
    bool untaken = false;
    std::optional<std::string> waiting;
  };
  struct View {
    WebViewInfo info;
    std::map<std::string, Listeners, std::less<>> listeners;
    std::string document;     // the document it shows, as its transport names it; empty before one opens
    std::uint64_t opened = 0;  // counts the documents that have opened in it
    std::map<std::string, Backlog, std::less<>> backlogs;
  };

  void deliver_at(std::uint64_t epoch, std::string_view name, std::string_view payload_json,
                  std::optional<std::string_view> target);
  void send_latest(WebViewId id, View& view, std::string_view name, std::string script);
  void on_taken(WebViewId id, std::uint64_t opened, const std::string& name);
  // Forgets unlistened listeners once no marked emission that might still reach them is pending.
  void forget_retired();

  // Answers a built-in command, or refuses it with the error its handler returns or as not found.
  void handle_builtin(const std::string& group, const std::string& command, BridgeRequest& req);

  // A built-in command's handler answers the call when it succeeds; its error is the refusal.
  using BuiltinHandler = Result<void> (Bridge::*)(const std::string& command, BridgeRequest& req);
  struct Builtin {
    std::string_view group;
    std::string_view command;
    BuiltinHandler handler;
  };
  static const Builtin k_builtins[];
  Result<void> listen(const std::string& command, BridgeRequest& req);
  Result<void> unlisten(const std::string& command, BridgeRequest& req);
  Result<void> emit(const std::string& command, BridgeRequest& req);
  Result<void> app_name(const std::string& command, BridgeRequest& req);
  Result<void> app_version(const std::string& command, BridgeRequest& req);
  Result<void> app_identifier(const std::string& command, BridgeRequest& req);
  Result<void> toolkit_version(const std::string& command, BridgeRequest& req);

  const AppContext& context_;
  CommandHandler handler_;
  PagePort& port_;
  std::string invoke_key_;
  access::PageOrigin origin_;
  std::map<WebViewId, View> views_;
  std::uint64_t next_event_id_ = 1;
  std::set<std::string, std::less<>> latest_only_;
  // Every listen and unlisten is one step of the epoch; an emission sees the listeners whose
  // listen came at or before its epoch and whose unlisten, if any, after it.
  std::atomic<std::uint64_t> epoch_{0};
  std::atomic<std::uint64_t> marks_pending_{0};
  std::vector<Retired> retired_;
};

// The app group's query for the shell's own version.
inline constexpr std::string_view k_framework_version_command = "toolkit_version";

// The version of this shell, answered by the app group's framework-version query.
inline constexpr std::string_view k_toolkit_version = k_project_version;

// A fresh random invoke key for this run (128 bits, hex).
std::string draw_invoke_key();

}  // namespace zephrik::bridge
