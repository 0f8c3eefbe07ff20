/*
 * Keeps the registry of web views and the document each shows, and decides for every page message
 * whether it is read, dropped or answered, routing admitted calls through the access check to the
 * built-in commands or the program's handler. Opening a new document and detaching a view both
 * clear that view's listeners in the event hub. Every dropped message goes through drop, which
 * counts it in the drop log and schedules, through post_after, the next line once it is due. The
 * per-run invoke key that each call must carry is drawn here too.
 */
#include "core/bridge/bridge.hpp"

#include <fstream>
#include <random>

#include "core/bridge/builtin_commands.hpp"
#include "core/bridge/message.hpp"

namespace zephrik::bridge {

Bridge::Bridge(const AppContext& context, CommandHandler handler, PagePort& port, std::string invoke_key, DropLog drops,
               PostAfter post_after)
    : context_(context),
      handler_(std::move(handler)),
      port_(port),
      invoke_key_(std::move(invoke_key)),
      drops_(std::move(drops)),
      post_after_(std::move(post_after)) {}

void Bridge::attach_webview(WebViewInfo info, std::shared_ptr<PlatformView> platform) {
  auto id = info.id;
  // Attaching an id already present replaces its entry: no document, open count zero, not local.
  views_[id] = WebView{std::move(info), {}, 0, false, std::move(platform)};
}

void Bridge::open_document(WebViewId id, std::string document, std::string_view origin, std::string_view page_url) {
  if (auto it = views_.find(id); it != views_.end()) {
    // The old document's listeners and backlogs go before the document text changes, so its
    // handlers get no events meant for the new one.
    events_.forget(id);
    it->second.document = std::move(document);
    // The event hub compares this count in its taken callbacks to ignore those from an earlier
    // document.
    ++it->second.opened;
    it->second.local = access::is_local_document(origin, page_url, context_.page_origin);
  }
}

std::shared_ptr<PlatformView> Bridge::detach_webview(WebViewId id) {
  events_.forget(id);
  auto it = views_.find(id);
  if (it == views_.end()) return {};
  auto platform = std::move(it->second.platform);
  views_.erase(it);
  return platform;
}

PlatformView* Bridge::platform_of(WebViewId id) const {
  auto it = views_.find(id);
  return it == views_.end() ? nullptr : it->second.platform.get();
}

std::vector<WebViewId> Bridge::webview_ids() const {
  std::vector<WebViewId> ids;
  for (const auto& [id, view] : views_) ids.push_back(id);
  return ids;
}

std::optional<WebViewInfo> Bridge::webview(std::string_view label) const {
  // The first match in the registry's order wins.
  for (const auto& [id, view] : views_)
    if (view.info.label == label) return view.info;
  return std::nullopt;
}

// E.g. window "main" holding views "main" and "main" is a page window; holding "main" and "side",
// or nothing, it is not.
bool Bridge::is_page_window(std::string_view window_label) const {
  bool any = false;
  for (const auto& [id, view] : views_) {
    if (view.info.window_label != window_label) continue;
    any = true;
    if (view.info.label != window_label) return false;
  }
  return any;
}

namespace {

// The name comes from the page: keep control characters out of the terminal.
std::string shown_name(std::string_view cmd) {
  // At most 200 bytes of the name are kept.
  std::string name = "`" + std::string(cmd.substr(0, 200)) + "`";
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return name;
}

}  // namespace

void Bridge::drop(Drop kind, std::string_view detail) {
  drops_.note(kind, detail);
  write_drops_when_due();
}

void Bridge::write_drops_when_due() {
  // The flag keeps at most one scheduled flush outstanding; without post_after nothing is
  // scheduled.
  if (drop_line_posted_ || !post_after_) return;
  auto due = drops_.due_in();
  if (!due) return;
  drop_line_posted_ = true;
  // Rounding up keeps the job from running before the count is due. The job captures this, so it
  // must not run after the bridge is gone.
  post_after_(std::chrono::ceil<std::chrono::milliseconds>(*due), [this] {
    drop_line_posted_ = false;
    drops_.flush();
    // Re-arms for any kind still waiting after the flush.
    write_drops_when_due();
  });
}

bool Bridge::admits_length(std::size_t length) {
  if (length <= k_max_message_bytes) return true;
  drop(Drop::malformed, "message too large");
  return false;
}

void Bridge::on_message(WebViewId webview, std::string_view page_url, std::string_view text) {
  auto view = views_.find(webview);
  // A message for an unregistered view is ignored without any drop line; the length is checked
  // before any parsing.
  if (view == views_.end() || !admits_length(text.size())) return;
  auto msg = parse_invoke_message(text);
  if (!msg) {
    drop(Drop::malformed, msg.error().text);
    return;
  }
  // The key is checked before an opening is honoured, so a page without it cannot reset the view's
  // document.
  if (msg->key != invoke_key_) {
    drop(Drop::wrong_key, shown_name(msg->cmd));
    return;
  }
  if (msg->opens) {
    open_document(webview, std::move(msg->doc), msg->origin, page_url);
    return;
  }
  if (msg->doc != view->second.document) {
    // Sent before a new document opened in the web view, and read only after: nobody is left to answer.
    drop(Drop::departed, shown_name(msg->cmd));
    return;
  }

  const WebViewInfo& info = view->second.info;
  auto check = access::check_call(context_.authority,
                                  access::CallSite{msg->cmd, info.window_label, info.label, view->second.local});
  BridgeRequest req{msg->cmd,
                    std::move(msg->args),
                    info,
                    std::string(page_url),
                    Responder(&port_, webview, view->second.document, msg->id),
                    std::move(check.grants)};

  try {
    switch (check.route) {
      case access::Route::refused:
        req.responder.reject(check.refusal);
        return;
      case access::Route::builtin:
        handle_builtin(BuiltinScope{context_, events_}, check.group, check.command, req);
        return;
      case access::Route::program:
        // A handler returning false means the command is not found; one that returned true without
        // answering gets a null answer, so every routed call is answered.
        if (!handler_ || !handler_(req)) {
          req.responder.reject(command_not_found(req.command));
        } else if (!req.responder.answered()) {
          req.responder.resolve(nullptr);
        }
        return;
    }
  } catch (const std::exception& e) {
    // An exception from a built-in or the handler becomes the call's refusal, with its message.
    req.responder.reject(e.what());
  }
}

// Reads 16 bytes from /dev/urandom, falling back to std::random_device when that read fails, and
// writes each byte as two lowercase hex digits: 0x3f gives "3f", 32 characters in all.
std::string draw_invoke_key() {
  unsigned char bytes[16] = {};
  std::ifstream urandom("/dev/urandom", std::ios::binary);
  if (!urandom.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
    std::random_device rd;
    // Only the low 8 bits of each random_device draw are kept.
    for (auto& b : bytes) b = static_cast<unsigned char>(rd());
  }
  static_assert(sizeof bytes * 2 == k_invoke_key_length);
  static const char* hex = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += hex[b >> 4];
    key += hex[b & 15];
  }
  return key;
}

}  // namespace zephrik::bridge
