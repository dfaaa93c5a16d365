// The data usage of a running and of a past call (the leg and the other legs of the same room
// session) and the call's room link with the "Copied" mark.
#include "apps/desktop/src/state/call/data_usage.h"

#include "apps/desktop/src/state/call/call_room_link.h"
#include "apps/desktop/tests/state/call/call_fixture.h"
#include "platform/kit/testing/fake_clipboard.h"

namespace orvix_desktop::call::testing {
namespace {

using orvix_core::store::HistoryItem;
using orvix_core::store::Traffic;
using std::chrono::milliseconds;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

HistoryItem past(std::string room, std::optional<std::string> principal,
                 std::vector<Traffic> traffic) {
  HistoryItem item;
  item.room_id = std::move(room);
  item.traffic_principal = std::move(principal);
  item.traffic = std::move(traffic);
  return item;
}

class DataUsageTest : public CallFixture {
 protected:
  void SetUp() override { start(); }  // the join answer makes the user's principal "me"
  std::string usage(std::vector<Traffic> now, const std::vector<HistoryItem>& history = {}) {
    engine->traffic = std::move(now);
    return data_usage_text(read(), history);
  }
};

TEST_F(DataUsageTest, DecimalUnitsOfTheSentAndReceivedBytes) {
  struct Row {
    std::vector<Traffic> traffic;
    const char* text;
  };
  const Row rows[] = {
      {{}, "\u2014"},
      {{{std::nullopt, 0, 0}}, "0 KB"},
      {{{std::nullopt, 999, 0}}, "1 KB"},
      {{{std::nullopt, 600, 400}}, "1 KB"},
      {{{"RM_a", 1001, 0}}, "2 KB"},
      {{{"RM_a", 999'999, 0}}, "1000 KB"},
      {{{"RM_a", 500'000, 0}, {"RM_b", 0, 500'000}}, "1 MB"},
      {{{"RM_a", 1'999'999, 0}}, "1 MB"},
      {{{"RM_a", 1'234'567'890, 0}}, "1.2 GB"},
      {{{"RM_a", kMax, 1}, {"RM_b", kMax, kMax}}, "18446744073.7 GB"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(usage(row.traffic), row.text) << row.text;
  }
}

TEST_F(DataUsageTest, EarlierLegsCountOnlyForTheSameRoomSessionAndAccount) {
  const std::vector<HistoryItem> history = {
      past("room-1", "me", {{"RM_now", 2'000, 0}, {"RM_old", 50'000, 0}}),
      past("room-1", "someone", {{"RM_now", 100'000, 0}}),  // another account
      past("room-2", "me", {{"RM_now", 200'000, 0}}),       // another room
      past("room-1", std::nullopt, {{"RM_now", 300'000, 0}}),
      past("room-1", "me", {{std::nullopt, 400'000, 0}}),  // no session id: never counted
      past("room-1", "me", {{"RM_now", 0, 3'000}}),
  };
  EXPECT_EQ(usage({{"RM_now", 1'000, 0}}, history), "6 KB");
  EXPECT_EQ(usage({{std::nullopt, 1'000, 0}}, history), "1 KB");

  update([](Call& c, kit::Context<Call>&) { c.identity.reset(); });
  EXPECT_EQ(usage({{"RM_now", 1'000, 0}}, history), "1 KB") << "without an account";
}

TEST(PastCallDataUsageTest, CountsOwnEntriesAndSharedSessionsOnce) {
  HistoryItem call = past("r", std::nullopt, {});
  EXPECT_EQ(past_call_data_usage(call, {call}), std::nullopt);  // nothing counted: no text

  call.traffic = {{std::nullopt, 0, 0}};
  EXPECT_EQ(past_call_data_usage(call, {call}), 0u);  // counted, and zero

  // No traffic account: every entry of the call, nothing of other calls.
  call.traffic = {{"s1", 100, 20}, {std::nullopt, 1, 2}};
  HistoryItem earlier = past("r", std::nullopt, {{"s1", 5000, 5000}});
  EXPECT_EQ(past_call_data_usage(call, {call, earlier}), 123u);

  // With an account: every own entry once (the call's own history item is not counted again),
  // plus the entries of the same room and account sharing one of the call's sessions.
  call.traffic_principal = "p1";
  earlier.traffic_principal = "p1";
  HistoryItem other_account = earlier;
  other_account.traffic_principal = "p2";
  HistoryItem other_room = earlier;
  other_room.room_id = "r2";
  const std::vector<HistoryItem> history = {call, earlier, other_account, other_room};
  EXPECT_EQ(past_call_data_usage(call, history), 3u + 120u + 10'000u);
  EXPECT_EQ(past_call_data_usage(history[0], history), 3u + 120u + 10'000u);
  EXPECT_EQ(past_call_data_usage(call, {earlier}), 3u + 120u + 10'000u) << "not in the history";

  // Sums saturate instead of wrapping.
  call.traffic_principal.reset();
  call.traffic = {{std::nullopt, kMax, 1}, {std::nullopt, 5, 5}};
  EXPECT_EQ(past_call_data_usage(call, {call}), kMax);
}

TEST_F(DataUsageTest, TheRoomLinkUsesTheWebOriginAndEncodesTheRoom) {
  struct Row {
    const char* web;
    const char* room;
    const char* link;
  };
  const Row rows[] = {
      {"https://orvix.example", "abc", "https://orvix.example/?room=abc"},
      {"https://orvix.example//", "abc", "https://orvix.example/?room=abc"},
      {"http://127.0.0.1:9/", "a b&c=d/é#", "http://127.0.0.1:9/?room=a%20b%26c%3Dd%2F%C3%A9%23"},
  };
  for (const Row& row : rows) {
    update([&](Call& c, kit::Context<Call>&) {
      c.session.web = row.web;
      c.session.server = "http://127.0.0.1:9";
      c.room = row.room;
    });
    EXPECT_EQ(call_room_link(read()), row.link);
  }
}

class RoomLinkCopyTest : public CallFixture {
 protected:
  void SetUp() override { start(); }
  void copy() {
    update([](Call& c, kit::Context<Call>& cx) { copy_call_link(c, cx); });
  }
  kit::testing::FakeClipboard clipboard;
  kit::App clipboard_app{{.executor = executor, .clipboard = &clipboard}};
};

TEST_F(RoomLinkCopyTest, CopiedShowsOnlyAfterAWriteThatWorkedAndForAboutASecondAndAHalf) {
  // A Call on an app with a clipboard.
  host->join_answers.push_back(join_answer("me:1"));
  auto owned = std::make_unique<FakeCallEngine>();
  auto c = create_call(clipboard_app, CallTarget{.room = "room-1", .name = "Standup"},
                       {.session = {.server = "http://127.0.0.1:9", .web = "http://127.0.0.1:9"},
                        .host = host,
                        .engine = std::move(owned)});
  executor.run_until_idle();
  auto copy_on = [&] {
    clipboard_app.update(c, [](Call& cc, kit::Context<Call>& cx) { copy_call_link(cc, cx); });
    executor.run_until_idle();
  };
  auto copied = [&] { return clipboard_app.read(c).link_copied_at.has_value(); };

  clipboard.refuse_writes = true;
  copy_on();
  EXPECT_FALSE(copied());
  EXPECT_EQ(clipboard_app.read(c).notice->text, "Couldn't copy the link");

  clipboard.refuse_writes = false;
  copy_on();
  EXPECT_EQ(clipboard.text, "http://127.0.0.1:9/?room=room-1");
  EXPECT_TRUE(copied());
  executor.advance(milliseconds(1000));
  copy_on();                            // again 1 s later: the mark lasts from this copy
  executor.advance(milliseconds(700));  // the first copy's task finds only 0.7 s passed
  EXPECT_TRUE(copied());
  executor.advance(milliseconds(800));
  EXPECT_TRUE(copied());
  executor.advance(milliseconds(100));  // the second copy's task, 1.6 s after it
  EXPECT_FALSE(copied());

  // Without any clipboard the link is not marked copied either.
  copy();
  EXPECT_FALSE(read().link_copied_at);
}

}  // namespace
}  // namespace orvix_desktop::call::testing
