// How a page call is routed: the program's command, the access check, the built-in groups, and
// the calls that are dropped unanswered.
#include <gtest/gtest.h>

#include <algorithm>

#include "config/app_config.hpp"
#include "core/bridge/message.hpp"
#include "core/version.hpp"
#include "fakes/bridge_fixture.hpp"

namespace zephrik::testing {
namespace {

using nlohmann::json;

// The answer to the version queries: the project version.
const std::string k_version(k_project_version);

struct RouteCase {
  std::string_view cmd;
  json args;
  std::string_view url;
  bridge::WebViewId view;
  bool ok;
  json value;         // the answer, or the refusal text
  int handler_calls;  // how often the program's handler saw the call
};

using RoutingTest = BridgeTest;

TEST_F(RoutingTest, CommandTable) {
  const auto none = json::object();
  const RouteCase cases[] = {
      // the program's command from the local page, with or without arguments
      {"app_version", none, k_local, k_main_view, true, k_version, 1},
      {"app_version", json{{"x", json::array({1, 2})}}, k_local, k_main_view, true, k_version, 1},
      {"app_version", "text", k_local, k_main_view, true, k_version, 1},
      {"app_version", none, k_local, k_other_view, true, k_version, 1},  // not a table matter
      // near misses are declined by the handler and answered as not found, naming the name sent
      {"APP_VERSION", none, k_local, k_main_view, false, "Command APP_VERSION not found", 1},
      {"app_version ", none, k_local, k_main_view, false, "Command app_version  not found", 1},
      {" app_version", none, k_local, k_main_view, false, "Command  app_version not found", 1},
      {"app_versio", none, k_local, k_main_view, false, "Command app_versio not found", 1},
      {"app_versionx", none, k_local, k_main_view, false, "Command app_versionx not found", 1},
      {"version", none, k_local, k_main_view, false, "Command version not found", 1},
      {"", none, k_local, k_main_view, false, "Command  not found", 1},
      // any page of another origin is refused before the handler
      {"app_version", none, k_remote, k_main_view, false, "Command app_version not allowed by ACL", 0},
      {"app_version", none, "https://example.com/", k_main_view, false, "Command app_version not allowed by ACL", 0},
      {"app_version", none, "file:///tmp/index.html", k_main_view, false, "Command app_version not allowed by ACL", 0},
      {"app_version", none, "http://zephrik.localhost/index.html", k_main_view, false,
       "Command app_version not allowed by ACL", 0},
      {"version", none, k_remote, k_main_view, false, "Command version not allowed by ACL", 0},
      // built-in commands never reach the handler
      {"plugin:app|name", none, k_local, k_main_view, true, "ZEPHRIK Driver Station", 0},
      {"plugin:app|version", none, k_local, k_main_view, true, k_version, 0},
      {"plugin:app|identifier", none, k_local, k_main_view, true, std::string(config::k_identifier), 0},
      {"plugin:app|toolkit_version", none, k_local, k_main_view, true, k_version, 0},
      {"plugin:app|name", none, k_remote, k_main_view, false, "Command plugin:app|name not allowed by ACL", 0},
      {"plugin:app|name", none, k_local, k_other_view, false, "Command plugin:app|name not allowed by ACL", 0},
      {"plugin:window|close", none, k_local, k_main_view, false, "Command plugin:window|close not allowed by ACL", 0},
      // granted, but the shell provides no such command: the bare name is reported
      {"plugin:window|title", none, k_local, k_main_view, false, "Command title not found", 0},
      {"plugin:app|bundle_type", none, k_local, k_main_view, false, "Command bundle_type not found", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "'" << c.cmd << "' from " << c.url << " in view " << c.view);
    handler_calls_ = 0;
    auto a = call(c.cmd, c.args, c.url, c.view);
    EXPECT_EQ(a.settles, 1);
    EXPECT_EQ(a.ok, c.ok);
    EXPECT_EQ(a.value, c.value);
    EXPECT_EQ(handler_calls_, c.handler_calls);
  }
}

TEST_F(RoutingTest, AnswerGoesToTheCallingWebView) {
  call("app_version", json::object(), k_local, k_other_view);
  ASSERT_EQ(page_.calls.size(), 1u);
  EXPECT_EQ(page_.calls[0].webview, k_other_view);
}

TEST_F(RoutingTest, WrongInvokeKeyIsDroppedWithALine) {
  for (std::string_view key : {"", "0123456789abcdef0123456789abcdee", "0123456789ABCDEF0123456789ABCDEF"}) {
    SCOPED_TRACE(key);
    next_second();
    ::testing::internal::CaptureStderr();
    bridge_.on_message(k_main_view, k_local,
                       invoke_text("app_version", json::object(), 1, key, documents_[k_main_view]));
    auto err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(page_.scripts.empty());
    EXPECT_EQ(handler_calls_, 0);
    EXPECT_NE(err.find("wrong invoke key"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

TEST_F(RoutingTest, MalformedMessagesAreDropped) {
  const std::string key(k_key);
  const std::string messages[] = {
      "",
      "not json",
      "{\"cmd\":\"app_version\",",
      "[]",
      "\"app_version\"",
      "{}",
      json{{"args", json::object()}, {"key", key}, {"id", 1}}.dump(),  // no name
      json{{"cmd", 5}, {"key", key}, {"id", 1}}.dump(),                // name not text
      json{{"cmd", "app_version"}, {"id", 1}}.dump(),                  // no key
      json{{"cmd", "app_version"}, {"key", 5}, {"id", 1}}.dump(),      // key not text
      json{{"cmd", "app_version"}, {"key", key}}.dump(),               // no call id
      json{{"cmd", "app_version"}, {"key", key}, {"id", -1}}.dump(),
      json{{"cmd", "app_version"}, {"key", key}, {"id", 1.5}}.dump(),
      json{{"cmd", "app_version"}, {"key", key}, {"id", "1"}}.dump(),
      json{{"cmd", "app_version"}, {"key", key}, {"id", 9007199254740992ull}}.dump(),  // past 2^53 - 1
      json{{"cmd", "app_version"}, {"key", key}, {"id", 1}, {"doc", 5}}.dump(),        // document not text
      json{{"opened", 5}, {"key", key}}.dump(),                                        // opens no document
      json{{"opened", "doc-1"}}.dump(),                                                // opening without a key
  };
  for (const auto& text : messages) {
    SCOPED_TRACE(text);
    next_second();
    ::testing::internal::CaptureStderr();
    bridge_.on_message(k_main_view, k_local, text);
    auto err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(page_.scripts.empty());
    EXPECT_FALSE(err.empty());
  }
  EXPECT_EQ(handler_calls_, 0);
}

TEST_F(RoutingTest, AHeldBackDropLineIsWrittenWhenItsSecondIsUpOrAtTheEnd) {
  next_second();
  auto burst = [this](int n) {
    for (int i = 0; i < n; ++i) bridge_.on_message(k_main_view, k_local, "x}");
  };
  ::testing::internal::CaptureStderr();
  burst(5);
  auto err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // The rest waits for one job, due when the line's second is up.
  ASSERT_EQ(posted_after_.size(), 1u);
  EXPECT_EQ(posted_after_[0].first, std::chrono::seconds(1));

  next_second();
  auto job = std::move(posted_after_[0].second);
  posted_after_.clear();
  ::testing::internal::CaptureStderr();
  job();
  EXPECT_NE(
      ::testing::internal::GetCapturedStderr().find("bridge: dropped 4 malformed page messages since the last line"),
      std::string::npos);
  EXPECT_TRUE(posted_after_.empty());  // nothing is held back any more

  // Ended within the second of a line, the bridge writes what it holds at once.
  burst(3);
  EXPECT_EQ(posted_after_.size(), 1u);
  ::testing::internal::CaptureStderr();
  bridge_.write_held_drops();
  EXPECT_NE(
      ::testing::internal::GetCapturedStderr().find("bridge: dropped 3 malformed page messages since the last line"),
      std::string::npos);
}

TEST_F(RoutingTest, WellFormedEdgesAreAnswered) {
  // the largest call id a page can write exactly, and a call without arguments
  const std::string key(k_key);
  const auto& doc = documents_[k_main_view];
  bridge_.on_message(k_main_view, k_local,
                     json{{"cmd", "app_version"}, {"key", key}, {"id", 9007199254740991ull}, {"doc", doc}}.dump());
  EXPECT_EQ(answer_of(9007199254740991ull).value, k_version);
  bridge_.on_message(k_main_view, k_local, json{{"cmd", "app_version"}, {"key", key}, {"id", 0}, {"doc", doc}}.dump());
  EXPECT_EQ(answer_of(0).settles, 1);
}

// A call from document `doc` padded to `bytes` in all, or nested `depth` arrays deep inside its arguments.
std::string padded_call(std::size_t bytes, std::uint64_t id, std::string_view doc) {
  auto bare = invoke_text("app_version", json{{"p", ""}}, id, k_key, doc);
  return invoke_text("app_version", json{{"p", std::string(bytes - bare.size(), 'x')}}, id, k_key, doc);
}
std::string nested_call(std::size_t depth, std::uint64_t id, std::string_view doc) {
  // the message object itself is the first level
  return R"({"cmd":"app_version","key":")" + std::string(k_key) + R"(","doc":")" + std::string(doc) + R"(","id":)" +
         std::to_string(id) + R"(,"args":{"p":)" + std::string(depth - 2, '[') + std::string(depth - 2, ']') + "}}";
}

TEST_F(RoutingTest, MessagesUpToTheLimitsAreAnsweredAndLargerOnesDroppedWithALine) {
  struct Case {
    std::string text;
    std::uint64_t id;
    bool answered;
  };
  const auto& doc = documents_[k_main_view];
  const Case cases[] = {
      {padded_call(bridge::k_max_message_bytes, 1, doc), 1, true},
      {padded_call(bridge::k_max_message_bytes + 1, 2, doc), 2, false},
      {padded_call(15u << 20, 3, doc), 3, false},
      {nested_call(bridge::k_max_message_depth, 4, doc), 4, true},
      {nested_call(bridge::k_max_message_depth + 1, 5, doc), 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    next_second();
    ::testing::internal::CaptureStderr();
    bridge_.on_message(k_main_view, k_local, c.text);
    auto err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer_of(c.id).settles, c.answered ? 1 : 0);
    EXPECT_EQ(err.empty(), c.answered) << err;
  }
  // a transport that counts UTF-16 units asks before it converts the text
  next_second();
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(bridge_.admits_length(bridge::k_max_message_bytes));
  EXPECT_FALSE(bridge_.admits_length(bridge::k_max_message_bytes + 1));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("too large"), std::string::npos);
}

TEST_F(RoutingTest, CallsFromUnknownOrGoneWebViewsAreDropped) {
  bridge_.on_message(99, k_local, invoke_text("app_version", json::object(), 1));
  const auto gone = documents_[k_other_view];
  bridge_.detach_webview(k_other_view);
  bridge_.on_message(k_other_view, k_local, invoke_text("app_version", json::object(), 2, k_key, gone));
  EXPECT_TRUE(page_.scripts.empty());
  EXPECT_EQ(handler_calls_, 0);
}

TEST_F(RoutingTest, CallsBelongToTheDocumentThatSentThem) {
  auto first = open_document(k_main_view);
  auto a = call("app_version");
  EXPECT_TRUE(a.ok);
  ASSERT_EQ(page_.calls.size(), 1u);
  EXPECT_EQ(page_.calls[0].document, first);  // the answer does nothing in any other document

  // A new document opens; what the one before sent and the shell reads only now reaches nobody.
  auto second = open_document(k_main_view);
  page_.clear();
  handler_calls_ = 0;
  const std::string late[] = {
      invoke_text("app_version", json::object(), 50, k_key, first),
      invoke_text("app_version", json::object(), 51),  // names no document
  };
  for (const auto& text : late) {
    SCOPED_TRACE(text);
    next_second();
    ::testing::internal::CaptureStderr();
    bridge_.on_message(k_main_view, k_local, text);
    auto err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("from a document the web view no longer shows"), std::string::npos) << err;
  }
  EXPECT_TRUE(page_.scripts.empty());
  EXPECT_EQ(handler_calls_, 0);

  // An opening with a wrong key changes nothing: the document shown still gets its answers.
  ::testing::internal::CaptureStderr();
  bridge_.on_message(k_main_view, k_local, opened_text("doc-forged", "0123456789abcdef0123456789abcdee"));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("wrong invoke key"), std::string::npos);
  EXPECT_TRUE(call("app_version").ok);
  EXPECT_EQ(page_.calls.back().document, second);

  // The transport adds the key and the document after whatever the page wrote: those count.
  page_.clear();
  bridge_.on_message(k_main_view, k_local,
                     R"({"cmd":"app_version","doc":"doc-forged","key":"x","id":60,"key":")" + std::string(k_key) +
                         R"(","doc":")" + second + R"("})");
  EXPECT_TRUE(answer_of(60).ok);
  EXPECT_EQ(page_.calls.back().document, second);

  // Other web views keep their own documents.
  EXPECT_TRUE(call("app_version", json::object(), k_local, k_other_view).ok);
  EXPECT_EQ(page_.calls.back().document, documents_[k_other_view]);
}

TEST_F(RoutingTest, ADocumentIsJudgedLocalOnceAsItOpens) {
  struct Case {
    std::string_view origin;  // as the document says it
    std::string_view url;     // the web view's address as the document opens
    bool local;
  };
  const Case cases[] = {
      {"zephrik://zephrik.localhost", k_local, true},
      {"null", k_local, false},  // the engine's error document for a refused navigation to the page
      {"zephrik://zephrik.localhost", k_remote, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " at " + std::string(c.url));
    const auto doc = open_document(k_main_view, c.url, c.origin);
    // Where the web view's address goes afterwards changes nothing: the document was judged as it opened.
    for (auto url : {k_local, k_remote}) {
      auto id = next_id_++;
      bridge_.on_message(k_main_view, url, invoke_text("app_version", json::object(), id, k_key, doc));
      auto a = answer_of(id);
      EXPECT_EQ(a.ok, c.local) << url;
      EXPECT_EQ(a.value, c.local ? json(k_version) : json("Command app_version not allowed by ACL")) << url;
    }
  }
}

TEST_F(RoutingTest, OnlyTheTransportsOwnOpeningOpensADocument) {
  const auto shown = documents_[k_main_view];
  // A page's call text that names an opening is still a call, from the document it came from.
  bridge_.on_message(k_main_view, k_local,
                     R"({"opened":"ffffffffffffffffffffffffffffffff","cmd":"x","id":1,"key":")" + std::string(k_key) +
                         R"(","doc":")" + shown + R"("})");
  EXPECT_EQ(answer_of(1).value, "Command x not found");
  // An opening holds its three names and nothing else: with one missing it opens nothing.
  next_second();
  ::testing::internal::CaptureStderr();
  bridge_.on_message(k_main_view, k_local, json{{"opened", "doc-x"}, {"key", std::string(k_key)}}.dump());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("malformed"), std::string::npos);
  auto a = call("app_version");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(page_.calls.back().document, shown);
}

// Whatever the program's handler does, the page gets exactly one answer.
struct HandlerCase {
  std::string_view name;
  bridge::CommandHandler handler;
  bool ok;
  json value;
};

class ExactlyOneAnswer : public ::testing::TestWithParam<HandlerCase> {};

TEST_P(ExactlyOneAnswer, PerCall) {
  BridgeRig f(GetParam().handler);
  auto a = f.call("mine");
  EXPECT_EQ(a.settles, 1);
  EXPECT_EQ(a.ok, GetParam().ok);
  EXPECT_EQ(a.value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, ExactlyOneAnswer,
    ::testing::Values(HandlerCase{"NoHandler", nullptr, false, "Command mine not found"},
                      HandlerCase{"TakenButNotAnswered", [](bridge::BridgeRequest&) { return true; }, true, nullptr},
                      HandlerCase{"AnsweredTwice",
                                  [](bridge::BridgeRequest& r) {
                                    r.responder.resolve(1);
                                    r.responder.reject("again");
                                    return true;
                                  },
                                  true, 1},
                      HandlerCase{"AnsweredThenDeclined",
                                  [](bridge::BridgeRequest& r) {
                                    r.responder.resolve(2);
                                    return false;
                                  },
                                  true, 2},
                      HandlerCase{"Throws",
                                  [](bridge::BridgeRequest&) -> bool { throw std::runtime_error("handler broke"); },
                                  false, "handler broke"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BridgeRequestTest, CarriesTheCallAsSent) {
  struct Seen {
    std::string command, page_url, view, window;
    json args;
    bool acl = true;
  } seen;
  BridgeRig f([&seen](bridge::BridgeRequest& r) {
    seen = {r.command, r.page_url, r.webview.label, r.webview.window_label, r.args, r.acl.has_value()};
    return false;
  });
  f.bridge_.on_message(
      k_other_view, k_local,
      json{{"cmd", "mine"}, {"key", std::string(k_key)}, {"id", 3}, {"doc", f.documents_[k_other_view]}}.dump());
  EXPECT_EQ(seen.command, "mine");
  EXPECT_EQ(seen.page_url, k_local);
  EXPECT_EQ(seen.view, "other");
  EXPECT_EQ(seen.window, "other");
  EXPECT_EQ(seen.args, json::object());  // no arguments read as an empty object
  EXPECT_FALSE(seen.acl);                // nothing in the tables names the program's commands
}

}  // namespace
}  // namespace zephrik::testing

namespace zephrik::testing {
namespace {

// The arguments as the program's handler receives them, from a message whose "args" is `args_text`.
json args_as_received(const std::string& args_text) {
  json seen = "not called";
  BridgeRig f([&seen](bridge::BridgeRequest& r) {
    seen = r.args;
    return true;
  });
  f.bridge_.on_message(k_main_view, k_local,
                       R"({"cmd":"mine","key":")" + std::string(k_key) + R"(","doc":")" + f.documents_[k_main_view] +
                           R"(","id":1,"args":)" + args_text + "}");
  EXPECT_EQ(f.answer_of(1).settles, 1) << args_text;
  return seen;
}

TEST(BridgeRequestTest, ALoneSurrogateEscapeReadsAsTheReplacementCharacter) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::pair<std::string, json> cases[] = {
      {R"({"s":"\ud83d"})", json{{"s", fffd}}},                                // a high half alone
      {R"({"s":"a\ude00b"})", json{{"s", "a" + fffd + "b"}}},                  // a low half alone
      {R"({"s":"\uD83D\u0041"})", json{{"s", fffd + "A"}}},                    // a high half before another escape
      {R"({"s":"\ude00\ud83d"})", json{{"s", fffd + fffd}}},                   // the halves the wrong way round
      {R"({"\ud83d":["\ud83d\ude00"]})", json{{fffd, {"\xF0\x9F\x98\x80"}}}},  // in a key; a pair stands
      {R"({"s":"\\ud83d"})", json{{"s", "\\ud83d"}}},                          // an escaped backslash, then text
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(args_as_received(text), want) << text;
}

}  // namespace
}  // namespace zephrik::testing
