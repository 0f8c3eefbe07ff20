#include "core/bridge/bridge.hpp"

#include <cstdio>
#include <fstream>
#include <random>
#include <type_traits>

#include "core/bridge/message.hpp"
#include "core/shell/shell_handle.hpp"

namespace zephrik::bridge {

using nlohmann::json;

void Responder::resolve(const json& value) { resolve_json_text(to_json_text(value)); }

void Responder::resolve_json_text(std::string_view json_text) {
  if (answered_ || !port_) return;
  answered_ = true;
  port_->eval(webview_, settle_script(document_, call_id_, true, json_text));
}

void Responder::reject(std::string_view text) {
  if (answered_ || !port_) return;
  answered_ = true;
  port_->eval(webview_, settle_script(document_, call_id_, false, to_json_text(json(std::string(text)))));
}

Bridge::Bridge(const AppContext& context, CommandHandler handler, PagePort& port, std::string invoke_key,
               access::PageOrigin origin)
    : context_(context),
      handler_(std::move(handler)),
      port_(port),
      invoke_key_(std::move(invoke_key)),
      origin_(std::move(origin)) {}

void Bridge::attach_webview(WebViewInfo info) {
  auto id = info.id;
  views_[id] = View{std::move(info), {}, {}, 0, {}};
}

void Bridge::open_document(WebViewId id, std::string document) {
  if (auto it = views_.find(id); it != views_.end()) {
    it->second.listeners.clear();
    it->second.backlogs.clear();
    it->second.document = std::move(document);
    ++it->second.opened;
  }
}

void Bridge::detach_webview(WebViewId id) { views_.erase(id); }

std::optional<WebViewInfo> Bridge::webview(std::string_view label) const {
  for (const auto& [id, view] : views_)
    if (view.info.label == label) return view.info;
  return std::nullopt;
}

bool Bridge::is_page_window(std::string_view window_label) const {
  bool any = false;
  for (const auto& [id, view] : views_) {
    if (view.info.window_label != window_label) continue;
    any = true;
    if (view.info.label != window_label) return false;
  }
  return any;
}

std::size_t Bridge::listener_count(std::string_view name) const {
  std::size_t n = 0;
  for (const auto& [id, view] : views_) {
    auto of_name = view.listeners.find(name);
    if (of_name == view.listeners.end()) continue;
    for (const auto& [event_id, l] : of_name->second) n += (l.until == 0);
  }
  return n;
}

namespace {

void report_dropped(const std::string& why) {
  std::fprintf(stderr, "bridge: dropped a malformed page message (%s)\n", why.c_str());
}

}  // namespace

bool Bridge::admits_length(std::size_t length) const {
  if (length <= k_max_message_bytes) return true;
  report_dropped("message too large");
  return false;
}

void Bridge::on_message(WebViewId webview, std::string_view page_url, std::string_view text) {
  auto view = views_.find(webview);
  if (view == views_.end() || !admits_length(text.size())) return;
  auto msg = parse_invoke_message(text);
  if (!msg) {
    report_dropped(msg.error().text);
    return;
  }
  // The name comes from the page: keep control characters out of the terminal.
  auto shown_name = [&] {
    std::string name = msg->cmd.substr(0, 200);
    for (char& c : name)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return name;
  };
  if (msg->key != invoke_key_) {
    std::fprintf(stderr, "bridge: dropped a call of `%s` that carried a wrong invoke key\n", shown_name().c_str());
    return;
  }
  if (msg->opens) {
    open_document(webview, std::move(msg->doc));
    return;
  }
  if (msg->doc != view->second.document) {
    // Sent before a new document opened in the web view, and read only after: nobody is left to answer.
    std::fprintf(stderr, "bridge: dropped a call of `%s` from a document the web view no longer shows\n",
                 shown_name().c_str());
    return;
  }

  const WebViewInfo& info = view->second.info;
  auto check = access::check_call(context_.authority, origin_,
                                  access::CallSite{msg->cmd, info.window_label, info.label, page_url});
  BridgeRequest req{msg->cmd, std::move(msg->args), info, std::string(page_url),
                    Responder(&port_, webview, view->second.document, msg->id), std::move(check.grants)};

  try {
    switch (check.route) {
      case access::Route::refused:
        req.responder.reject(check.refusal);
        return;
      case access::Route::builtin:
        handle_builtin(check.group, check.command, req);
        return;
      case access::Route::program:
        if (!handler_ || !handler_(req)) {
          req.responder.reject("Command " + req.command + " not found");
        } else if (!req.responder.answered()) {
          req.responder.resolve(nullptr);
        }
        return;
    }
  } catch (const std::exception& e) {
    req.responder.reject(e.what());
  }
}

namespace {

// Reads a text or unsigned-integer argument; the error names the command and the argument.
template <class T>
Result<T> arg(const json& args, const std::string& command, const char* name) {
  constexpr bool text = std::is_same_v<T, std::string>;
  auto it = args.find(name);
  if (it == args.end() || !(text ? it->is_string() : it->is_number_unsigned()))
    return Error{std::string("invalid args `") + name + "` for command `" + command + "`: expected " +
                 (text ? "a string" : "an unsigned integer")};
  return it->get<T>();
}

Result<std::string> event_arg(const json& args, const std::string& command) {
  auto name = arg<std::string>(args, command, "event");
  if (name && !shell::is_valid_event_name(*name))
    return Error{"invalid args `event` for command `" + command +
                 "`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."};
  return name;
}

// An emit target: a label, or an object naming one; absent means every listener.
std::optional<std::string> target_label(const json& args) {
  auto it = args.find("target");
  if (it == args.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_object()) {
    auto label = it->find("label");
    if (label != it->end() && label->is_string()) return label->get<std::string>();
  }
  return std::nullopt;
}

}  // namespace

// The built-in commands this shell answers; every other granted command is not found.
const Bridge::Builtin Bridge::k_builtins[] = {
    {"event", "listen", &Bridge::listen},
    {"event", "unlisten", &Bridge::unlisten},
    {"event", "emit", &Bridge::emit},
    {"event", "emit_to", &Bridge::emit},
    {"app", "name", &Bridge::app_name},
    {"app", "version", &Bridge::app_version},
    {"app", "identifier", &Bridge::app_identifier},
    {"app", k_framework_version_command, &Bridge::toolkit_version},
};

void Bridge::handle_builtin(const std::string& group, const std::string& command, BridgeRequest& req) {
  for (const auto& b : k_builtins) {
    if (b.group != group || b.command != command) continue;
    if (auto done = (this->*b.handler)(command, req); !done) req.responder.reject(done.error().text);
    return;
  }
  req.responder.reject("Command " + command + " not found");
}

Result<void> Bridge::listen(const std::string& command, BridgeRequest& req) {
  auto event = event_arg(req.args, command);
  if (!event) return event.error();
  auto handler = arg<std::uint64_t>(req.args, command, "handler");
  if (!handler) return handler.error();
  auto view = views_.find(req.webview.id);
  if (view == views_.end()) return Error{"the calling web view is gone"};
  auto event_id = next_event_id_++;
  view->second.listeners[*event].emplace(event_id, Listener{*handler, ++epoch_, 0});
  req.responder.resolve(event_id);
  return ok();
}

Result<void> Bridge::unlisten(const std::string& command, BridgeRequest& req) {
  auto event = event_arg(req.args, command);
  if (!event) return event.error();
  auto event_id = arg<std::uint64_t>(req.args, command, "eventId");
  if (!event_id) return event_id.error();
  if (auto view = views_.find(req.webview.id); view != views_.end()) {
    if (auto of_name = view->second.listeners.find(*event); of_name != view->second.listeners.end()) {
      // Emissions marked before now may still be on their way to it: it is forgotten later.
      if (auto l = of_name->second.find(*event_id); l != of_name->second.end() && l->second.until == 0) {
        l->second.until = ++epoch_;
        retired_.push_back(Retired{req.webview.id, *event, *event_id});
      }
    }
  }
  forget_retired();
  req.responder.resolve(nullptr);
  return ok();
}

// emit, and emit_to with its target.
Result<void> Bridge::emit(const std::string& command, BridgeRequest& req) {
  auto event = event_arg(req.args, command);
  if (!event) return event.error();
  auto payload = req.args.find("payload");
  std::string text = payload == req.args.end() ? "null" : to_json_text(*payload);
  std::optional<std::string> target;
  if (command == "emit_to") {
    target = target_label(req.args);
    if (!target) return Error{"invalid args `target` for command `emit_to`: expected a label"};
  }
  // Answer first: delivery may reach the caller itself.
  req.responder.resolve(nullptr);
  deliver_event(*event, text, target ? std::optional<std::string_view>(*target) : std::nullopt);
  return ok();
}

Result<void> Bridge::app_name(const std::string&, BridgeRequest& req) {
  req.responder.resolve(context_.package.name);
  return ok();
}

Result<void> Bridge::app_version(const std::string&, BridgeRequest& req) {
  req.responder.resolve(context_.package.version.to_string());
  return ok();
}

Result<void> Bridge::app_identifier(const std::string&, BridgeRequest& req) {
  req.responder.resolve(context_.config.identifier);
  return ok();
}

Result<void> Bridge::toolkit_version(const std::string&, BridgeRequest& req) {
  req.responder.resolve(std::string(k_toolkit_version));
  return ok();
}

void Bridge::deliver_event(std::string_view name, std::string_view payload_json,
                           std::optional<std::string_view> target) {
  deliver_at(epoch_.load(), name, payload_json, target);
}

Bridge::EmissionMark Bridge::mark_emission() {
  // Counted first: a listener unlistened while this mark is pending stays until it is delivered.
  marks_pending_.fetch_add(1);
  return EmissionMark{epoch_.load()};
}

void Bridge::drop_mark() { marks_pending_.fetch_sub(1); }

void Bridge::deliver_marked(EmissionMark mark, std::string_view name, std::string_view payload_json) {
  deliver_at(mark.epoch, name, payload_json, std::nullopt);
  drop_mark();
  forget_retired();
}

void Bridge::forget_retired() {
  if (retired_.empty() || marks_pending_.load() != 0) return;
  for (const auto& r : retired_) {
    auto view = views_.find(r.view);
    if (view == views_.end()) continue;
    auto of_name = view->second.listeners.find(r.event);
    if (of_name == view->second.listeners.end()) continue;
    of_name->second.erase(r.event_id);
    if (of_name->second.empty()) view->second.listeners.erase(of_name);
  }
  retired_.clear();
}

void Bridge::deliver_at(std::uint64_t epoch, std::string_view name, std::string_view payload_json,
                        std::optional<std::string_view> target) {
  std::string name_json = to_json_text(json(std::string(name)));
  const bool latest_only = latest_only_.contains(name);
  for (auto& [id, view] : views_) {
    if (target && view.info.label != *target) continue;
    auto of_name = view.listeners.find(name);
    if (of_name == view.listeners.end()) continue;
    std::string handlers;
    for (const auto& [event_id, l] : of_name->second) {
      if (l.since > epoch || (l.until != 0 && l.until <= epoch)) continue;
      if (!handlers.empty()) handlers += ',';
      handlers += "[" + std::to_string(l.handler) + "," + std::to_string(event_id) + "]";
    }
    if (handlers.empty()) continue;
    std::string script = page_call(view.document, "dispatch");
    script.reserve(script.size() + name_json.size() + handlers.size() + payload_json.size() + 8);
    script += name_json;
    script += ",[";
    script += handlers;
    script += "],";
    script += payload_json;
    script += ");";
    if (latest_only)
      send_latest(id, view, name, std::move(script));
    else
      port_.eval(id, std::move(script));
  }
}

void Bridge::send_latest(WebViewId id, View& view, std::string_view name, std::string script) {
  auto backlog = view.backlogs.find(name);
  if (backlog == view.backlogs.end()) backlog = view.backlogs.emplace(std::string(name), Backlog{}).first;
  if (backlog->second.untaken) {
    backlog->second.waiting = std::move(script);
    return;
  }
  backlog->second.untaken = true;
  port_.eval_then(id, std::move(script),
                  [this, id, opened = view.opened, name = backlog->first] { on_taken(id, opened, name); });
}

void Bridge::on_taken(WebViewId id, std::uint64_t opened, const std::string& name) {
  auto view = views_.find(id);
  if (view == views_.end() || view->second.opened != opened) return;
  auto backlog = view->second.backlogs.find(name);
  if (backlog == view->second.backlogs.end()) return;
  backlog->second.untaken = false;
  if (auto waiting = std::move(backlog->second.waiting)) {
    backlog->second.waiting.reset();
    send_latest(id, view->second, name, std::move(*waiting));
  }
}

std::string draw_invoke_key() {
  unsigned char bytes[16] = {};
  std::ifstream urandom("/dev/urandom", std::ios::binary);
  if (!urandom.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
    std::random_device rd;
    for (auto& b : bytes) b = static_cast<unsigned char>(rd());
  }
  static const char* hex = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += hex[b >> 4];
    key += hex[b & 15];
  }
  return key;
}

}  // namespace zephrik::bridge
