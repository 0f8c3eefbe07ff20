// Which page addresses count as the shell's own page.
#include <gtest/gtest.h>

#include "core/access/access_check.hpp"

namespace zephrik::access {
namespace {

using namespace std::literals;

const PageOrigin k_origin{"zephrik", "zephrik.localhost"};

struct UrlCase {
  std::string_view url;
  bool local;
};

TEST(IsLocalPage, Addresses) {
  const UrlCase cases[] = {
      // the page origin itself
      {"zephrik://zephrik.localhost/index.html", true},
      {"zephrik://zephrik.localhost/", true},
      {"zephrik://zephrik.localhost", true},
      {"zephrik://zephrik.localhost/index.html?x=1#top", true},
      {"ZEPHRIK://ZEPHRIK.LOCALHOST/index.html", true},  // same origin, not yet lower-cased
      {"zephrik://other.localhost/index.html", false},
      {"zephrik://localhost/index.html", false},
      {"zephrik:zephrik.localhost/index.html", false},
      {"zephrik:///index.html", false},
      // the http(s) forms of the origin's host are remote: nothing of ours answers there, and
      // any program on the machine can serve a page at a "*.localhost" name
      {"http://zephrik.localhost/", false},
      {"https://zephrik.localhost/", false},
      {"http://zephrik.localhost:8040/index.html", false},
      {"http://zephrik.localhost:/", false},
      {"https://user:pw@zephrik.localhost/", false},
      {"http://ZEPHRIK.LOCALHOST/", false},
      {"http://zephrik.localhost:65536/", false},
      {"http://zephrik.localhost:80x/", false},
      {"http://zephrik.localhost./", false},
      {"http://evil.zephrik.localhost/", false},
      {"http://zephrikx.localhost/", false},
      {"http://.localhost/", false},
      {"http://zephrik.localhost.evil.com/", false},
      {"ftp://zephrik.localhost/", false},
      {"ws://zephrik.localhost/", false},
      // the host is what follows the last "@"
      {"http://zephrik.localhost@evil/", false},
      {"http://zephrik.localhost:80@evil.com/", false},
      {"http://a@zephrik.localhost@evil/", false},
      {"http://evil@zephrik.localhost/", false},
      {"zephrik://evil@zephrik.localhost/", true},
      {"zephrik://zephrik.localhost@evil/", false},
      // forms a canonical address never has are never read as the page origin
      {"http://zephrik%2Elocalhost/", false},
      {"http://zephrik.localhost\\@evil/", false},
      {"http://evil\\@zephrik.localhost/", false},  // a browser reads host "evil"
      {"http:\\\\zephrik.localhost/", false},
      {"http://[::1]/", false},
      {" http://zephrik.localhost/", false},
      {"http://zephrik.localhost /", false},
      {"http://zephrik\0.localhost/"sv, false},
      // everything else is remote
      {"http://localhost/", false},
      {"http://localhost:8040/", false},
      {"http://127.0.0.1:8040/", false},
      {"http://192.168.1.10:8040/", false},
      {"https://example.com/", false},
      {"file:///C:/app/index.html", false},
      {"about:blank", false},
      {"data:text/html,<p>x</p>", false},
      {"", false},
      {"zephrik.localhost", false},
      {"//zephrik.localhost/", false},
      {"://zephrik.localhost/", false},
      {"1http://zephrik.localhost/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_page(c.url, k_origin), c.local) << "'" << c.url << "'";
}

TEST(IsLocalDocument, BothTheDocumentsOwnOriginAndTheAddressMustBeThePage) {
  constexpr std::string_view page = "zephrik://zephrik.localhost/index.html";
  constexpr std::string_view remote = "http://127.0.0.1:8000/";
  struct Case {
    std::string_view origin;  // as the document says it
    std::string_view url;     // the web view's address as the document opens
    bool local;
  };
  const Case cases[] = {
      {"zephrik://zephrik.localhost", page, true},
      {"zephrik://zephrik.localhost", "zephrik://zephrik.localhost/", true},
      {"null", page, false},  // the engine's error document for a refused navigation to the page
      {"http://127.0.0.1:8000", page, false},
      {"zephrik://zephrik.localhost", remote, false},
      {"http://127.0.0.1:8000", remote, false},
      {"", page, false},
      {"zephrik://zephrik.localhost/", page, false},  // an origin has no path
      {"ZEPHRIK://zephrik.localhost", page, false},
      {"http://zephrik.localhost", "http://zephrik.localhost/index.html", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_local_document(c.origin, c.url, k_origin), c.local) << "'" << c.origin << "' at '" << c.url << "'";
}

TEST(IsLocalPage, OnlyTheServedOriginCounts) {
  // The page origin passed in decides; a "<scheme>.localhost" host over http(s) is never local.
  const PageOrigin assets{"assets", "assets.localhost"};
  EXPECT_TRUE(is_local_page("assets://assets.localhost/index.html", assets));
  EXPECT_FALSE(is_local_page("zephrik://zephrik.localhost/index.html", assets));
  EXPECT_FALSE(is_local_page("http://assets.localhost/", assets));
  EXPECT_FALSE(is_local_page("https://assets.localhost/", assets));
}

}  // namespace
}  // namespace zephrik::access
