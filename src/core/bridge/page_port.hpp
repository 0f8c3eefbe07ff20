#pragma once
// The web views as the bridge knows them, and what it needs from them: running a script in one.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zephrik::bridge {

using WebViewId = std::uint64_t;

// What the bridge needs from the web views: run a script in one of them (main thread only).
class PagePort {
 public:
  virtual ~PagePort() = default;
  // Runs `script` in the document the web view shows. False when it cannot be run there (the web
  // view has no page, or is gone): the script is not run, then or later.
  virtual bool eval(WebViewId webview, std::string script) = 0;
  // The same, calling `taken` on the main thread once the page has run the script. When it
  // returns false, `taken` is never called. A page that goes away may never call it either: the
  // next document that opens in the web view starts afresh.
  virtual bool eval_then(WebViewId webview, std::string script, std::function<void()> taken) {
    if (!eval(webview, std::move(script))) return false;
    taken();
    return true;
  }
};

// What a platform backend keeps of one web view (its window, view and page). It lives in the
// bridge's record of the web view from the moment the view is made, before its first page loads,
// so the backend finds it there for every script the bridge runs.
class PlatformView {
 public:
  virtual ~PlatformView() = default;
};

// The calling web view and the window that holds it.
struct WebViewInfo {
  WebViewId id = 0;
  std::string label;
  std::string window_label;
};

// A web view of the registry, with the document it shows.
struct WebView {
  WebViewInfo info;
  std::string document;                    // as its transport names it; empty before one opens
  std::uint64_t opened = 0;                // counts the documents that have opened in it
  bool local = false;                      // the document is the shell's own page
  std::shared_ptr<PlatformView> platform;  // the backend's objects; none without a backend
};

// The registry of web views, by id.
using WebViews = std::map<WebViewId, WebView>;

}  // namespace zephrik::bridge
