#pragma once
// The web views as the bridge knows them, and what it needs from them: running a script in one.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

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

// A web view of the registry, with the document it shows.
struct WebView {
  WebViewInfo info;
  std::string document;      // as its transport names it; empty before one opens
  std::uint64_t opened = 0;  // counts the documents that have opened in it
  bool local = false;        // the document is the shell's own page
};

// The registry of web views, by id.
using WebViews = std::map<WebViewId, WebView>;

}  // namespace zephrik::bridge
