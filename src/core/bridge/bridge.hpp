#pragma once
// The bridge between pages and native code: the registry of web views and the documents they
// show, and the road of every page message to its answer, through the access check to the
// built-in commands or the program's handler. Event delivery is the event hub's.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bridge/drop_log.hpp"
#include "core/bridge/event_hub.hpp"
#include "core/bridge/page_port.hpp"
#include "core/bridge/request.hpp"
#include "core/context/app_context.hpp"

namespace zephrik::bridge {

class Bridge {
 public:
  // Runs `job` on the main thread once `delay` has passed.
  using PostAfter = std::function<void(std::chrono::milliseconds delay, std::function<void()> job)>;

  // The bridge writes each held-back drop line when its second is up, through `post_after`;
  // without one, a held-back count waits for the next drop or for `write_held_drops`.
  Bridge(const AppContext& context, CommandHandler handler, PagePort& port, std::string invoke_key,
         DropLog drops = DropLog(), PostAfter post_after = {});
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  const std::string& invoke_key() const { return invoke_key_; }

  // Web views come and go. A backend attaches each one with its own objects as soon as it is
  // made, and finds them again with `platform_of`; detaching gives them back for the backend to
  // end in its own order.
  void attach_webview(WebViewInfo info, std::shared_ptr<PlatformView> platform = {});
  std::shared_ptr<PlatformView> detach_webview(WebViewId id);
  PlatformView* platform_of(WebViewId id) const;
  // Every web view, in the order they were made.
  std::vector<WebViewId> webview_ids() const;

  // The registry of web views: the one labelled `label` (the first made), with the label of the
  // window that holds it.
  std::optional<WebViewInfo> webview(std::string_view label) const;
  // True when the window holds a web view and every web view it holds carries the window's own label.
  bool is_page_window(std::string_view window_label) const;

  // False, with a line on standard error, when a message of `length` bytes is too long to be read.
  // A transport may ask with a length in UTF-16 units, each of which is at least one byte of UTF-8.
  bool admits_length(std::size_t length);

  // A raw message from the page in `webview`, whose address the web view reports as `page_url`.
  // A call from a document other than the one the web view shows now is dropped unanswered.
  void on_message(WebViewId webview, std::string_view page_url, std::string_view text);

  // Writes at once the counts of dropped messages that wait for their second to be up: the
  // program is ending, and no later line would say them.
  void write_held_drops() { drops_.write_held(); }

  // The listeners of every web view's document, and the delivery of events to them.
  EventHub& events() { return events_; }
  const EventHub& events() const { return events_; }

 private:
  // A new document has opened in the web view (its first message says so): the listeners of the
  // document before it end, answers still owed to that one reach nobody, and a message that comes
  // from it later is dropped. A navigation that never brings a new document changes nothing.
  // Whether the document is local is decided here, once and for all (`access::is_local_document`).
  void open_document(WebViewId id, std::string document, std::string_view origin, std::string_view page_url);
  // One message dropped, with its line now or later.
  void drop(Drop kind, std::string_view detail);
  void write_drops_when_due();

  const AppContext& context_;
  CommandHandler handler_;
  PagePort& port_;
  std::string invoke_key_;
  DropLog drops_;
  PostAfter post_after_;
  bool drop_line_posted_ = false;
  WebViews views_;
  EventHub events_{port_, views_};
};

// A fresh random invoke key for this run (128 bits, hex).
std::string draw_invoke_key();

}  // namespace zephrik::bridge
