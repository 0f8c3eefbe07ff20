// Which page addresses count as the shell's own page.
#include <gtest/gtest.h>

#include "core/access/access_check.hpp"

namespace zephrik::access {
namespace {

using namespace std::literals;

const PageOrigin k_origin{"zephrik", "zephrik.localhost", {"zephrik"}};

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
      // the http(s) forms: the origin's host at any port, or "<custom scheme>.localhost"
      {"http://zephrik.localhost/", true},
      {"https://zephrik.localhost/", true},
      {"http://zephrik.localhost:8040/index.html", true},
      {"http://zephrik.localhost:/", true},
      {"https://user:pw@zephrik.localhost/", true},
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
      {"http://evil@zephrik.localhost/", true},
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

TEST(IsLocalPage, CustomSchemeHostsNeedARegisteredScheme) {
  const PageOrigin two{"zephrik", "zephrik.localhost", {"zephrik", "assets"}};
  EXPECT_TRUE(is_local_page("http://assets.localhost/", two));
  EXPECT_FALSE(is_local_page("http://assets.localhost/", k_origin));
  const PageOrigin none{"zephrik", "zephrik.localhost", {}};
  EXPECT_TRUE(is_local_page("http://zephrik.localhost/", none)) << "the origin's own host needs no registration";
  const PageOrigin empty_name{"zephrik", "zephrik.localhost", {""}};
  EXPECT_FALSE(is_local_page("http://.localhost/", empty_name));
}

}  // namespace
}  // namespace zephrik::access
