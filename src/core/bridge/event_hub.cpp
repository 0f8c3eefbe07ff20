/*
 * Keeps the page's listeners per web view and per event name, and turns each emission into one
 * dispatch script per web view listing its matching handlers. The counter epoch_ rises whenever a
 * listener is added or retired; each listener keeps the epoch it was added at (since) and, once
 * unlistened, the one it was retired at (until), and an emission at epoch E reaches those with
 * since up to E and until zero or above E. mark_emission fixes an epoch for an emission delivered
 * later, and retired listeners are erased only when no mark is pending. For latest-only event
 * names at most one script per view and name is in flight, and a newer one replaces any still
 * waiting.
 */
#include "core/bridge/event_hub.hpp"

#include <nlohmann/json.hpp>

#include "core/bridge/message.hpp"

namespace zephrik::bridge {

Result<std::uint64_t> EventHub::listen(WebViewId view, std::string event, std::uint64_t handler) {
  // Covers a view detached before its listen call was handled.
  if (!views_.contains(view)) return Error{"the calling web view is gone"};
  auto event_id = next_event_id_++;
  // The listener's since is the raised epoch, so an emission fixed earlier skips it: at epoch 4 a
  // mark takes 4, listen sets since 5, and that mark's delivery passes it by.
  listeners_[view][std::move(event)].emplace(event_id, Listener{handler, ++epoch_, 0});
  return event_id;
}

void EventHub::unlisten(WebViewId view, std::string_view event, std::uint64_t event_id) {
  if (auto of_view = listeners_.find(view); of_view != listeners_.end()) {
    if (auto of_name = of_view->second.find(event); of_name != of_view->second.end()) {
      // Emissions marked before now may still be on their way to it: it is forgotten later.
      if (auto l = of_name->second.find(event_id); l != of_name->second.end() && l->second.until == 0) {
        // With until 6, emissions at epochs up to 5 still reach it and those from 6 on do not.
        l->second.until = ++epoch_;
        retired_.push_back(Retired{view, std::string(event), event_id});
      }
    }
  }
  forget_retired();
}

void EventHub::forget(WebViewId view) {
  // Pending retirements for this view are skipped later, since forget_retired finds no entry for
  // it.
  listeners_.erase(view);
  backlogs_.erase(view);
}

std::size_t EventHub::listener_count(std::string_view name) const {
  std::size_t n = 0;
  for (const auto& [id, by_name] : listeners_) {
    auto of_name = by_name.find(name);
    if (of_name == by_name.end()) continue;
    // Retired listeners still waiting to be erased are not counted.
    for (const auto& [event_id, l] : of_name->second) n += (l.until == 0);
  }
  return n;
}

void EventHub::deliver(std::string_view name, std::string_view payload_json, std::optional<std::string_view> target) {
  // The current epoch takes in every listener added and none retired so far.
  deliver_at(epoch_.load(), name, payload_json, target);
}

EventHub::EmissionMark EventHub::mark_emission() {
  // Counted first: a listener unlistened while this mark is pending stays until it is delivered.
  marks_pending_.fetch_add(1);
  return EmissionMark{epoch_.load()};
}

void EventHub::drop_mark() { marks_pending_.fetch_sub(1); }

void EventHub::deliver_marked(EmissionMark mark, std::string_view name, std::string_view payload_json) {
  deliver_at(mark.epoch, name, payload_json, std::nullopt);
  drop_mark();
  forget_retired();
}

void EventHub::forget_retired() {
  // A pending mark may carry an older epoch that must still reach listeners retired after it.
  if (retired_.empty() || marks_pending_.load() != 0) return;
  for (const auto& r : retired_) {
    auto of_view = listeners_.find(r.view);
    if (of_view == listeners_.end()) continue;
    auto of_name = of_view->second.find(r.event);
    if (of_name == of_view->second.end()) continue;
    of_name->second.erase(r.event_id);
    // Name entries left empty are erased too.
    if (of_name->second.empty()) of_view->second.erase(of_name);
  }
  retired_.clear();
}

void EventHub::deliver_at(std::uint64_t epoch, std::string_view name, std::string_view payload_json,
                          std::optional<std::string_view> target) {
  // The name is JSON-quoted once for all views.
  std::string name_json = to_json_text(nlohmann::json(std::string(name)));
  const bool latest_only = latest_only_.contains(name);
  for (auto& [id, by_name] : listeners_) {
    auto view = views_.find(id);
    if (view == views_.end()) continue;
    // The target is compared with the web view's own label, not its window's.
    if (target && view->second.info.label != *target) continue;
    auto of_name = by_name.find(name);
    if (of_name == by_name.end()) continue;
    std::string handlers;
    for (const auto& [event_id, l] : of_name->second) {
      if (l.since > epoch || (l.until != 0 && l.until <= epoch)) continue;
      if (!handlers.empty()) handlers += ',';
      handlers += "[" + std::to_string(l.handler) + "," + std::to_string(event_id) + "]";
    }
    if (handlers.empty()) continue;
    // After page_call's prefix come the quoted name, the [handler, event id] pairs and the
    // payload: e.g. handlers 7 and 9 with event ids 1 and 2 give [[7,1],[9,2]].
    std::string script = page_call(view->second.document, "dispatch");
    // The extra 8 covers the separators and closing characters appended below.
    script.reserve(script.size() + name_json.size() + handlers.size() + payload_json.size() + 8);
    script += name_json;
    script += ",[";
    script += handlers;
    script += "],";
    script += payload_json;
    script += ");";
    if (latest_only)
      send_latest(id, view->second, name, std::move(script));
    else
      port_.eval(id, std::move(script));
  }
}

// One backlog per view and event name.
void EventHub::send_latest(WebViewId id, const WebView& view, std::string_view name, std::string script) {
  auto& backlogs = backlogs_[id];
  auto backlog = backlogs.find(name);
  if (backlog == backlogs.end()) backlog = backlogs.emplace(std::string(name), Backlog{}).first;
  // While one script is out and not yet taken, a newer one overwrites the waiting one: of three
  // quick emissions the first goes, the second is lost and the third waits.
  if (backlog->second.untaken) {
    backlog->second.waiting = std::move(script);
    return;
  }
  backlog->second.untaken = true;
  // A delivery that cannot be run is never taken: it counts as taken, so the next one goes out.
  if (!port_.eval_then(id, std::move(script),
                       [this, id, opened = view.opened, name = backlog->first] { on_taken(id, opened, name); }))
    backlog->second.untaken = false;
}

void EventHub::on_taken(WebViewId id, std::uint64_t opened, const std::string& name) {
  auto view = views_.find(id);
  // A callback for a gone view or for a document since replaced is ignored.
  if (view == views_.end() || view->second.opened != opened) return;
  auto of_view = backlogs_.find(id);
  if (of_view == backlogs_.end()) return;
  auto backlog = of_view->second.find(name);
  if (backlog == of_view->second.end()) return;
  backlog->second.untaken = false;
  // Moved out and emptied before resending, since send_latest may store a new waiting script.
  if (auto waiting = std::move(backlog->second.waiting)) {
    backlog->second.waiting.reset();
    send_latest(id, view->second, name, std::move(*waiting));
  }
}

}  // namespace zephrik::bridge
