#pragma once
// Event delivery: the listeners each web view's document has registered, and the scripts that
// carry an emission to them.
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/bridge/page_port.hpp"
#include "core/result.hpp"

namespace zephrik::bridge {

class EventHub {
 public:
  // `views` is the bridge's registry: the label and the document of each web view.
  EventHub(PagePort& port, const WebViews& views) : port_(port), views_(views) {}

  // Events of this name keep only their newest delivery waiting: while a web view has not yet
  // taken its last delivery of it, a newer one replaces the one waiting instead of queueing behind
  // it. A page that takes every delivery in time sees every emission; one that is held (a modal
  // dialog) gets the newest when it is free again, instead of a backlog of stale ones. Every
  // other event is delivered as it is.
  void keep_latest_only(std::string name) { latest_only_.insert(std::move(name)); }

  // Subscribes `handler` of the document in `view` to `event`; yields the subscription's number.
  Result<std::uint64_t> listen(WebViewId view, std::string event, std::uint64_t handler);
  // Ends one subscription; an unknown one is no error.
  void unlisten(WebViewId view, std::string_view event, std::uint64_t event_id);
  // The document in `view` has gone (another opened, or the web view went): so do its listeners
  // and the deliveries that wait for it.
  void forget(WebViewId view);

  // Delivers an event to the listeners registered for `name` at this moment. With a target,
  // only to web views with that label.
  void deliver(std::string_view name, std::string_view payload_json,
               std::optional<std::string_view> target = std::nullopt);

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
  using ByName = std::map<std::string, Listeners, std::less<>>;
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

  void deliver_at(std::uint64_t epoch, std::string_view name, std::string_view payload_json,
                  std::optional<std::string_view> target);
  void send_latest(WebViewId id, const WebView& view, std::string_view name, std::string script);
  void on_taken(WebViewId id, std::uint64_t opened, const std::string& name);
  // Forgets unlistened listeners once no marked emission that might still reach them is pending.
  void forget_retired();

  PagePort& port_;
  const WebViews& views_;
  std::map<WebViewId, ByName> listeners_;
  std::map<WebViewId, std::map<std::string, Backlog, std::less<>>> backlogs_;
  std::uint64_t next_event_id_ = 1;
  std::set<std::string, std::less<>> latest_only_;
  // Every listen and unlisten is one step of the epoch; an emission sees the listeners whose
  // listen came at or before its epoch and whose unlisten, if any, after it.
  std::atomic<std::uint64_t> epoch_{0};
  std::atomic<std::uint64_t> marks_pending_{0};
  std::vector<Retired> retired_;
};

}  // namespace zephrik::bridge
