// The event group as the page uses it (listen, unlisten, emit, emit_to) and the delivery of
// events to the listeners registered at the moment of emission.
#include <gtest/gtest.h>

#include <thread>

#include "fakes/bridge_fixture.hpp"

namespace zephrik::testing {
namespace {

using nlohmann::json;

class EventGroupTest : public BridgeTest {
 protected:
  // Subscribes `handler` in `view` to `event` and returns the subscription's number.
  std::uint64_t listen(std::string_view event, std::uint64_t handler, bridge::WebViewId view = k_main_view) {
    auto a = call("plugin:event|listen", json{{"event", event}, {"target", {{"kind", "Any"}}}, {"handler", handler}},
                  k_local, view);
    EXPECT_TRUE(a.ok) << a.value;
    return a.value.get<std::uint64_t>();
  }

  // The dispatch calls made into the page since index `first`.
  std::vector<PageCall> dispatches(std::size_t first = 0) const {
    std::vector<PageCall> out;
    for (std::size_t i = first; i < page_.calls.size(); ++i)
      if (page_.calls[i].function == "dispatch") out.push_back(page_.calls[i]);
    return out;
  }
};

TEST_F(EventGroupTest, DeliversOnlyToListenersOfThatMoment) {
  bridge_.events().deliver("pads", "[]");  // nobody listens yet: nothing is kept for later
  EXPECT_TRUE(page_.scripts.empty());

  auto id = listen("pads", 11);
  EXPECT_TRUE(dispatches().empty());  // the earlier event does not arrive late
  EXPECT_EQ(bridge_.events().listener_count("pads"), 1u);

  auto first = page_.calls.size();
  bridge_.events().deliver("pads", R"([{"id":0}])");
  bridge_.events().deliver("pads_error", R"("no pads")");  // nobody listens to this one
  auto got = dispatches(first);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].webview, k_main_view);
  EXPECT_EQ(got[0].args, json::parse(R"(["pads", [[11, )" + std::to_string(id) + R"(]], [{"id":0}]])"));
}

TEST_F(EventGroupTest, OneScriptPerListeningWebViewWithAllItsHandlers) {
  auto a = listen("pads", 1);
  auto b = listen("pads", 2);
  auto c = listen("pads", 3, k_second_view);
  listen("pads_error", 4);
  EXPECT_EQ(std::set<std::uint64_t>({a, b, c}).size(), 3u);  // numbers are not shared

  bridge_.events().deliver("pads", "7");
  auto got = dispatches();
  ASSERT_EQ(got.size(), 2u);
  std::map<bridge::WebViewId, json> by_view;
  for (const auto& d : got) by_view[d.webview] = d.args;
  EXPECT_EQ(by_view[k_main_view], (json{"pads", {{1, a}, {2, b}}, 7}));
  EXPECT_EQ(by_view[k_second_view], (json{"pads", {{3, c}}, 7}));
}

TEST_F(EventGroupTest, UnlistenEndsOneSubscription) {
  auto a = listen("pads", 1);
  auto b = listen("pads", 2);
  auto u = call("plugin:event|unlisten", json{{"event", "pads"}, {"eventId", a}});
  EXPECT_TRUE(u.ok);
  EXPECT_EQ(u.value, nullptr);
  // an unknown number, or the right number under another name, changes nothing
  EXPECT_TRUE(call("plugin:event|unlisten", json{{"event", "pads"}, {"eventId", 999}}).ok);
  EXPECT_TRUE(call("plugin:event|unlisten", json{{"event", "pads_error"}, {"eventId", b}}).ok);
  // and another web view cannot end this one's subscription
  EXPECT_TRUE(call("plugin:event|unlisten", json{{"event", "pads"}, {"eventId", b}}, k_local, k_second_view).ok);

  auto first = page_.calls.size();
  bridge_.events().deliver("pads", "1");
  auto got = dispatches(first);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].args[1], (json{{2, b}}));
}

TEST_F(EventGroupTest, UnlistenAmongManyEndsExactlyThoseSubscriptions) {
  std::vector<std::uint64_t> ids;
  for (std::uint64_t h = 0; h < 1000; ++h) ids.push_back(listen(h % 2 ? "pads" : "ping", h));
  json kept = json::array();
  for (std::uint64_t h = 0; h < 1000; ++h) {
    if (h % 2 == 0) continue;
    if (h % 3 == 0) {
      kept.push_back({h, ids[h]});
      continue;
    }
    for (int twice = 0; twice < 2; ++twice)
      EXPECT_TRUE(call("plugin:event|unlisten", json{{"event", "pads"}, {"eventId", ids[h]}}).ok);
  }
  EXPECT_EQ(bridge_.events().listener_count("pads"), kept.size());
  EXPECT_EQ(bridge_.events().listener_count("ping"), 500u);
  auto first = page_.calls.size();
  bridge_.events().deliver("pads", "1");
  auto got = dispatches(first);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].args[1], kept);  // the rest, still in the order they came
}

TEST_F(EventGroupTest, ANewDocumentLosesItsListeners) {
  listen("pads", 1);
  listen("pads", 2, k_second_view);
  open_document(k_main_view);
  EXPECT_EQ(bridge_.events().listener_count("pads"), 1u);

  auto first = page_.calls.size();
  bridge_.events().deliver("pads", "1");
  auto got = dispatches(first);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].webview, k_second_view);

  bridge_.detach_webview(k_second_view);
  EXPECT_EQ(bridge_.events().listener_count("pads"), 0u);
  first = page_.calls.size();
  bridge_.events().deliver("pads", "1");
  EXPECT_TRUE(dispatches(first).empty());
}

TEST_F(EventGroupTest, ListenersBelongToTheDocumentThatMadeThem) {
  auto first = open_document(k_main_view);
  listen("pads", 1);
  // The document before the next one subscribes once more, and the shell reads it only after the
  // next one has opened: that subscription is nobody's.
  auto second = open_document(k_main_view);
  ::testing::internal::CaptureStderr();
  bridge_.on_message(
      k_main_view, k_local,
      invoke_text("plugin:event|listen", json{{"event", "pads"}, {"target", {{"kind", "Any"}}}, {"handler", 2}}, 90,
                  k_key, first));
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(bridge_.events().listener_count("pads"), 0u);
  auto mark = page_.calls.size();
  bridge_.events().deliver("pads", "1");
  EXPECT_TRUE(dispatches(mark).empty());

  // The new document's own subscription is delivered, meant for that document alone.
  listen("pads", 1);
  mark = page_.calls.size();
  bridge_.events().deliver("pads", "2");
  auto got = dispatches(mark);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].document, second);
}

TEST_F(EventGroupTest, EmitAnswersFirstThenReachesEveryListener) {
  listen("ping", 1);
  listen("ping", 2, k_second_view);
  auto first = page_.calls.size();
  auto a = call("plugin:event|emit", json{{"event", "ping"}, {"payload", {{"n", 1}}}});
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.value, nullptr);
  ASSERT_EQ(page_.calls.size(), first + 3);
  EXPECT_EQ(page_.calls[first].function, "settle");  // the caller's answer comes before its own event
  auto got = dispatches(first);
  ASSERT_EQ(got.size(), 2u);
  for (const auto& d : got) EXPECT_EQ(d.args[2], (json{{"n", 1}}));

  // without a payload the listeners get null
  first = page_.calls.size();
  call("plugin:event|emit", json{{"event", "ping"}});
  got = dispatches(first);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].args[2], nullptr);
}

TEST_F(EventGroupTest, EmitToReachesOnlyTheTarget) {
  listen("ping", 1);
  listen("ping", 2, k_second_view);
  for (const json& target : {json("second"), json{{"kind", "WebviewWindow"}, {"label", "second"}}}) {
    SCOPED_TRACE(target.dump());
    auto first = page_.calls.size();
    EXPECT_TRUE(call("plugin:event|emit_to", json{{"event", "ping"}, {"target", target}, {"payload", 5}}).ok);
    auto got = dispatches(first);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].webview, k_second_view);
    EXPECT_EQ(got[0].args[2], 5);
  }
  auto first = page_.calls.size();
  EXPECT_TRUE(call("plugin:event|emit_to", json{{"event", "ping"}, {"target", "nobody"}}).ok);
  EXPECT_TRUE(dispatches(first).empty());
}

TEST_F(EventGroupTest, AnEmissionFromAnotherThreadReachesTheListenersOfItsMoment) {
  auto a = listen("pads", 1);
  auto b = listen("pads", 2);
  listen("pads", 4, k_second_view);
  bridge::EventHub::EmissionMark mark;
  std::thread([&] { mark = bridge_.events().mark_emission(); }).join();

  // between the emission and its delivery: one listener comes, one goes, one document is replaced
  auto c = listen("pads", 3);
  EXPECT_TRUE(call("plugin:event|unlisten", json{{"event", "pads"}, {"eventId", b}}).ok);
  open_document(k_second_view);
  EXPECT_EQ(bridge_.events().listener_count("pads"), 2u);

  auto first = page_.calls.size();
  bridge_.events().deliver_marked(mark, "pads", "1");
  auto got = dispatches(first);
  ASSERT_EQ(got.size(), 1u);  // the replaced document's listeners went with it
  EXPECT_EQ(got[0].args, (json{"pads", {{1, a}, {2, b}}, 1}));

  // an emission of now sees the listeners of now
  first = page_.calls.size();
  bridge_.events().deliver("pads", "2");
  got = dispatches(first);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].args, (json{"pads", {{1, a}, {3, c}}, 2}));

  // a mark that could not be posted is given back and holds nothing up
  auto dropped = bridge_.events().mark_emission();
  (void)dropped;
  bridge_.events().drop_mark();
  EXPECT_TRUE(call("plugin:event|unlisten", json{{"event", "pads"}, {"eventId", a}}).ok);
  first = page_.calls.size();
  bridge_.events().deliver("pads", "3");
  got = dispatches(first);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].args[1], (json{{3, c}}));
}

// How many dispatches of `event` the page got, and the payload of the last one.
std::pair<int, json> delivered(const std::vector<PageCall>& calls, std::string_view event) {
  std::pair<int, json> got{0, nullptr};
  for (const auto& c : calls) {
    if (c.function != "dispatch" || c.args[0] != event) continue;
    ++got.first;
    got.second = c.args[2];
  }
  return got;
}

TEST_F(EventGroupTest, ALatestOnlyEventReplacesTheDeliveryAPageHasNotTaken) {
  bridge_.events().keep_latest_only("pads");
  listen("pads", 1);
  listen("ping", 2);
  listen("pads", 3, k_second_view);
  page_.hold = true;  // the page is held, by a modal dialog say
  for (int i = 0; i < 50; ++i) {
    bridge_.events().deliver("pads", std::to_string(i));
    if (i % 10 == 0) bridge_.events().deliver("ping", std::to_string(i));
  }
  EXPECT_EQ(delivered(page_.calls, "pads"), std::make_pair(2, json(0)));  // one to each web view
  EXPECT_EQ(delivered(page_.calls, "ping").first, 5);                     // other events are not merged

  // once free, each web view gets the newest list, and nothing after it
  auto first = page_.calls.size();
  page_.take();
  page_.take();
  EXPECT_EQ(delivered(dispatches(first), "pads"), std::make_pair(2, json(49)));
  page_.take();
  page_.take();
  EXPECT_TRUE(page_.untaken.empty());

  // a page that takes every delivery sees every emission
  page_.hold = false;
  first = page_.calls.size();
  for (int i = 0; i < 5; ++i) bridge_.events().deliver("pads", std::to_string(i));
  EXPECT_EQ(delivered(dispatches(first), "pads"), std::make_pair(10, json(4)));

  // a new document does not wait for what the old one never took
  page_.hold = true;
  bridge_.events().deliver("pads", "7");
  open_document(k_main_view);
  listen("pads", 1);
  first = page_.calls.size();
  bridge_.events().deliver("pads", "8");
  auto got = dispatches(first);
  ASSERT_EQ(got.size(), 1u);  // the second web view still waits for its 7
  EXPECT_EQ(got[0].webview, k_main_view);
  page_.take();  // the old document's delivery, taken late, changes nothing
  page_.take();  // the second web view's 7, then its 8
  EXPECT_EQ(delivered(dispatches(first), "pads"), std::make_pair(2, json(8)));
}

TEST_F(EventGroupTest, ALatestOnlyDeliveryThatCannotBeRunHoldsNothingBack) {
  bridge_.events().keep_latest_only("pads");
  listen("pads", 1);
  // The web view has no page to run the script in yet: the delivery is lost, and counts as taken.
  page_.gone.insert(k_main_view);
  bridge_.events().deliver("pads", "1");
  page_.gone.clear();
  page_.hold = true;
  bridge_.events().deliver("pads", "2");
  EXPECT_EQ(delivered(page_.calls, "pads"), std::make_pair(1, json(2)));
}

struct BadArgs {
  std::string_view cmd;
  json args;
  std::string refusal;
};

TEST_F(EventGroupTest, BadArgumentsAreRefusedByName) {
  const std::string bad_name = "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
  const BadArgs cases[] = {
      {"plugin:event|listen", json{{"handler", 1}}, "invalid args `event` for command `listen`: expected a string"},
      {"plugin:event|listen", json{{"event", 5}, {"handler", 1}},
       "invalid args `event` for command `listen`: expected a string"},
      {"plugin:event|listen", json{{"event", "pads error"}, {"handler", 1}},
       "invalid args `event` for command `listen`: " + bad_name},
      {"plugin:event|listen", json{{"event", ""}, {"handler", 1}},
       "invalid args `event` for command `listen`: " + bad_name},
      {"plugin:event|listen", json{{"event", "pads"}},
       "invalid args `handler` for command `listen`: expected an unsigned integer"},
      {"plugin:event|listen", json{{"event", "pads"}, {"handler", -1}},
       "invalid args `handler` for command `listen`: expected an unsigned integer"},
      {"plugin:event|listen", json::array({"pads", 1}), "invalid args `event` for command `listen`: expected a string"},
      {"plugin:event|unlisten", json{{"event", "pads"}},
       "invalid args `eventId` for command `unlisten`: expected an unsigned integer"},
      {"plugin:event|emit", json{{"payload", 1}}, "invalid args `event` for command `emit`: expected a string"},
      {"plugin:event|emit_to", json{{"event", "ping"}},
       "invalid args `target` for command `emit_to`: expected a label"},
      {"plugin:event|emit_to", json{{"event", "ping"}, {"target", 3}},
       "invalid args `target` for command `emit_to`: expected a label"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cmd << " " << c.args.dump());
    auto a = call(c.cmd, c.args);
    EXPECT_EQ(a.settles, 1);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, c.refusal);
  }
  EXPECT_EQ(bridge_.events().listener_count("pads"), 0u);
}

TEST_F(EventGroupTest, OnlyLocalPagesInTheMainWindowCanListen) {
  auto remote = call("plugin:event|listen", json{{"event", "pads"}, {"handler", 1}}, k_remote);
  EXPECT_FALSE(remote.ok);
  EXPECT_EQ(remote.value, "Command plugin:event|listen not allowed by ACL");
  auto other = call("plugin:event|listen", json{{"event", "pads"}, {"handler", 1}}, k_local, k_other_view);
  EXPECT_FALSE(other.ok);
  EXPECT_EQ(other.value, "Command plugin:event|listen not allowed by ACL");
  EXPECT_EQ(bridge_.events().listener_count("pads"), 0u);
}

}  // namespace
}  // namespace zephrik::testing
