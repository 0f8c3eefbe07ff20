// Which requests for the embedded page files are answered, by the origin that started them.
#include <gtest/gtest.h>

#include "core/access/page_file_request.hpp"

namespace zephrik::access {
namespace {

using namespace std::literals;

const PageOrigin k_origin{"zephrik", "zephrik.localhost"};

struct InitiatorCase {
  std::string_view initiator;
  bool served;
};

TEST(ServesPageFilesTo, Initiators) {
  const InitiatorCase cases[] = {
      // no web content started it: the shell's load, a reload, a navigation from outside
      {"", true},
      // the page itself: its script, its style sheet, its own navigations and frames
      {"zephrik://zephrik.localhost", true},
      // content of any other origin
      {"http://127.0.0.1:8040", false},
      {"http://localhost", false},
      {"https://example.com", false},
      {"http://zephrik.localhost", false},
      {"https://zephrik.localhost", false},
      {"http://zephrik.localhost:8040", false},
      {"null", false},  // an opaque origin: a sandboxed frame, a data: document
      {"file://", false},
      {"zephrik://other.localhost", false},
      {"zephrik://localhost", false},
      {"zephrik://zephrik.localhost.evil.com", false},
      {"zephrik://evil.zephrik.localhost", false},
      // nothing but the canonical serialization is the page's origin
      {"zephrik://zephrik.localhost/", false},
      {"zephrik://zephrik.localhost/index.html", false},
      {"ZEPHRIK://ZEPHRIK.LOCALHOST", false},
      {"zephrik://zephrik.localhost:443", false},
      {" zephrik://zephrik.localhost", false},
      {"zephrik://zephrik.localhost\0"sv, false},
      {"zephrik://", false},
      {"zephrik", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(serves_page_files_to(c.initiator, k_origin), c.served) << "'" << c.initiator << "'";
}

TEST(ServesPageFilesTo, TheOriginPassedInDecides) {
  const PageOrigin assets{"assets", "assets.localhost"};
  EXPECT_TRUE(serves_page_files_to("assets://assets.localhost", assets));
  EXPECT_FALSE(serves_page_files_to("zephrik://zephrik.localhost", assets));
  EXPECT_TRUE(serves_page_files_to("", assets));
}

}  // namespace
}  // namespace zephrik::access
