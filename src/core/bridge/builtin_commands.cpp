/*
 * Carries out the built-in commands: a fixed table pairs each group and command name with a
 * handler, and handle_builtin scans it for the pair the access check routed to it. Each handler
 * reads its arguments from the request's JSON, answers through the request's responder on success,
 * and on failure returns an error that handle_builtin turns into the refusal. The event handlers
 * register, retire and deliver listeners through the scope's event hub; the app handlers answer
 * from the app context.
 */
#include "core/bridge/builtin_commands.hpp"

#include <type_traits>

#include "core/bridge/event_name.hpp"
#include "core/bridge/message.hpp"

namespace zephrik::bridge {

namespace {

using nlohmann::json;

// Reads a text or unsigned-integer argument; the error names the command and the argument.
template <class T>
Result<T> arg(const json& args, const std::string& command, const char* name) {
  // T picks the check: std::string demands a JSON string, any other T an unsigned integer, so
  // "handler": 3 passes while -1 or 1.5 are refused.
  constexpr bool text = std::is_same_v<T, std::string>;
  // With args that are not a JSON object, find gives end and every argument reads as missing.
  auto it = args.find(name);
  if (it == args.end() || !(text ? it->is_string() : it->is_number_unsigned()))
    return Error{std::string("invalid args `") + name + "` for command `" + command + "`: expected " +
                 (text ? "a string" : "an unsigned integer")};
  return it->get<T>();
}

Result<std::string> event_arg(const json& args, const std::string& command) {
  auto name = arg<std::string>(args, command, "event");
  // The name rule is checked only when the argument was read; a read error passes through
  // unchanged.
  if (name && !is_valid_event_name(*name))
    return Error{"invalid args `event` for command `" + command + "`: " + std::string(k_event_name_rule)};
  return name;
}

// An emit target: a label, or an object naming one; absent means every listener.
std::optional<std::string> target_label(const json& args) {
  auto it = args.find("target");
  if (it == args.end()) return std::nullopt;
  // A target is a label or {"label": "..."}; any other shape counts as absent, which emit_to then
  // refuses.
  if (it->is_string()) return it->get<std::string>();
  if (it->is_object()) {
    auto label = it->find("label");
    if (label != it->end() && label->is_string()) return label->get<std::string>();
  }
  return std::nullopt;
}

Result<void> listen(BuiltinScope scope, const std::string& command, BridgeRequest& req) {
  auto event = event_arg(req.args, command);
  if (!event) return event.error();
  auto handler = arg<std::uint64_t>(req.args, command, "handler");
  if (!handler) return handler.error();
  // Fails when the calling view has left the registry in the meantime.
  auto event_id = scope.events.listen(req.webview.id, std::move(*event), *handler);
  if (!event_id) return event_id.error();
  // The page later passes this event id as "eventId" to unlisten.
  req.responder.resolve(*event_id);
  return ok();
}

Result<void> unlisten(BuiltinScope scope, const std::string& command, BridgeRequest& req) {
  auto event = event_arg(req.args, command);
  if (!event) return event.error();
  auto event_id = arg<std::uint64_t>(req.args, command, "eventId");
  if (!event_id) return event_id.error();
  // Answers null whether or not such a listener existed.
  scope.events.unlisten(req.webview.id, *event, *event_id);
  req.responder.resolve(nullptr);
  return ok();
}

// emit, and emit_to with its target.
Result<void> emit(BuiltinScope scope, const std::string& command, BridgeRequest& req) {
  auto event = event_arg(req.args, command);
  if (!event) return event.error();
  auto payload = req.args.find("payload");
  // A missing payload is sent as JSON null; a present one is written back out as JSON text.
  std::string text = payload == req.args.end() ? "null" : to_json_text(*payload);
  std::optional<std::string> target;
  // Plain emit ignores any target and reaches every listener; emit_to requires one and reaches
  // only web views with that label.
  if (command == "emit_to") {
    target = target_label(req.args);
    if (!target) return Error{"invalid args `target` for command `emit_to`: expected a label"};
  }
  // Answer first: delivery may reach the caller itself.
  req.responder.resolve(nullptr);
  scope.events.deliver(*event, text, target ? std::optional<std::string_view>(*target) : std::nullopt);
  return ok();
}

Result<void> app_name(BuiltinScope scope, const std::string&, BridgeRequest& req) {
  req.responder.resolve(scope.context.package.name);
  return ok();
}

Result<void> app_version(BuiltinScope scope, const std::string&, BridgeRequest& req) {
  // The package version is answered in its text form.
  req.responder.resolve(scope.context.package.version.to_string());
  return ok();
}

Result<void> app_identifier(BuiltinScope scope, const std::string&, BridgeRequest& req) {
  req.responder.resolve(scope.context.config.identifier);
  return ok();
}

Result<void> toolkit_version(BuiltinScope, const std::string&, BridgeRequest& req) {
  req.responder.resolve(std::string(k_toolkit_version));
  return ok();
}

// A built-in command's handler answers the call when it succeeds; its error is the refusal.
struct Builtin {
  std::string_view group;
  std::string_view command;
  // The command name is passed so that one handler can serve both emit and emit_to.
  Result<void> (*handler)(BuiltinScope scope, const std::string& command, BridgeRequest& req);
};

// Looked up by both group and name, so the same command name could appear under two groups.
const Builtin k_builtins[] = {
    {"event", "listen", &listen},
    {"event", "unlisten", &unlisten},
    {"event", "emit", &emit},
    {"event", "emit_to", &emit},
    {"app", "name", &app_name},
    {"app", "version", &app_version},
    {"app", "identifier", &app_identifier},
    {"app", k_toolkit_version_command, &toolkit_version},
};

}  // namespace

void handle_builtin(BuiltinScope scope, const std::string& group, const std::string& command, BridgeRequest& req) {
  for (const auto& b : k_builtins) {
    if (b.group != group || b.command != command) continue;
    // On success the handler has already answered; its error text becomes the refusal.
    if (auto done = b.handler(scope, command, req); !done) req.responder.reject(done.error().text);
    return;
  }
  // A pair the access check routed here but the table lacks is refused as not found.
  req.responder.reject(command_not_found(command));
}

}  // namespace zephrik::bridge
