// The readers of the call's members and screens that the views and the event handler use.
#include "apps/desktop/src/call/member_rows.h"

#include "apps/desktop/src/call/member_ops.h"
#include "apps/desktop/tests/call/call_fixture.h"

namespace orvix_desktop::call::testing {
namespace {

namespace ev = orvix_core::call::event;
namespace models = orvix_core::models;
using orvix_core::store::HistoryItem;
using orvix_core::store::Traffic;
using std::chrono::nanoseconds;
using std::chrono::seconds;

const models::SpeechModel& parakeet() {
  return *models::model_by_id(models::builtin_catalogue(), "parakeet-tdt-0.6b-v3");
}

class MemberRowsTest : public CallFixture {
 protected:
  void SetUp() override {
    start();
    connect();
    for (const char* id : {"ann:1", "bob:1", "cat:1"}) {
      send(ev::MemberJoined{id, std::string(id) == "ann:1" ? "  Ann Lee" : id});
    }
  }
  std::vector<std::string> identities(const std::vector<kit::Entity<Member>>& handles) {
    std::vector<std::string> out;
    for (const auto& h : handles) out.push_back(app.read(h).identity);
    return out;
  }
  void set(std::size_t i, const std::function<void(Member&)>& change) {
    app.update(read().members.at(i), [&](Member& m, kit::Context<Member>&) { change(m); });
  }
};

TEST_F(MemberRowsTest, RowsOfThoseWhoCanTranscribeAndTheirAskChips) {
  EXPECT_TRUE(collect_member_rows(read().members, app).empty());
  send(ev::MemberCanTranscribe{"cat:1", parakeet().id});
  send(ev::MemberCanTranscribe{"ann:1", parakeet().id});
  send(ev::MemberCanTranscribe{"bob:1", "no-such-model"});
  auto rows = collect_member_rows(read().members, app);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].identity, "ann:1");
  EXPECT_EQ(rows[1].identity, "cat:1");
  EXPECT_EQ(rows[1].model, &parakeet());

  auto chips = ask_member_chips(rows, 3, call->downgrade());
  ASSERT_EQ(chips.size(), 2u);
  EXPECT_EQ(chips[0].element_id(), kit::ElementId("ask", 3));
  EXPECT_EQ(chips[1].element_id(), kit::ElementId("ask", 4));
  EXPECT_NE(chips[0].find(kit::ElementId("ask", 3)), nullptr);
}

TEST_F(MemberRowsTest, AllHandlesAndThoseWhoLeftWhileAway) {
  EXPECT_EQ(identities(all_member_handles(read().me, read().members)),
            (std::vector<std::string>{"me:1", "ann:1", "bob:1", "cat:1"}));
  EXPECT_EQ(identities(all_member_handles(std::nullopt, read().members)).size(), 3u);
  EXPECT_EQ(collect_departed_identities(read().members, {"bob:1", "zed:1"}, app),
            (std::vector<std::string>{"ann:1", "cat:1"}));
  EXPECT_EQ(collect_departed_identities(read().members, {}, app).size(), 3u);
}

TEST_F(MemberRowsTest, TheWidgetShowsTheAudibleAndRecentlyActive) {
  const Instant now = executor.now();
  struct Row {
    const char* name;
    std::function<void(Member&)> state;
    bool small;
    bool sharer;
    bool shown;
  };
  const Row rows[] = {
      {"active 119.9 s ago", [&](Member& m) { m.last_active = now - nanoseconds(119'900'000'000); },
       false, false, true},
      {"active exactly 120 s ago", [&](Member& m) { m.last_active = now - seconds(120); }, false,
       false, true},
      {"active a nanosecond too long ago",
       [&](Member& m) { m.last_active = now - seconds(120) - nanoseconds(1); }, false, false,
       false},
      {"active in the future", [&](Member& m) { m.last_active = now + seconds(5); }, false, false,
       true},
      {"never active", [](Member& m) { m.last_active.reset(); }, false, false, false},
      {"speaking", [](Member& m) { m.last_active.reset(), m.speaking = true; }, false, false, true},
      {"muted and speaking",
       [](Member& m) { m.last_active.reset(), m.speaking = true, m.muted = true; }, false, false,
       false},
      {"muted sharer", [](Member& m) { m.last_active.reset(), m.muted = true; }, false, true, true},
      {"away in a small call", [](Member& m) { m.last_active.reset(), m.away = true; }, true, false,
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    set(0, [&](Member& m) {
      m = Member{.identity = m.identity, .name = m.name};
      row.state(m);
    });
    const std::vector<std::string> sharers =
        row.sharer ? std::vector<std::string>{"ann:1"} : std::vector<std::string>{};
    const auto shown = shown_members({read().members[0]}, {}, row.small, sharers, app);
    EXPECT_EQ(shown.size(), row.shown ? 1u : 0u);
  }
  // Those already placed are skipped.
  EXPECT_EQ(identities(shown_members(read().members, {read().members[1]}, true, {}, app)),
            (std::vector<std::string>{"ann:1", "cat:1"}));
}

TEST(SidTrafficTest, RecordsOfTheWantedSessionsInSearchOrder) {
  const std::vector<Traffic> wanted = {{"RM_a", 0, 0}, {std::nullopt, 0, 0}};
  const std::vector<Traffic> front = {{"RM_a", 1, 0}, {"RM_b", 2, 0}, {std::nullopt, 3, 0}};
  const std::vector<Traffic> back = {{"RM_a", 4, 0}};
  std::vector<HistoryItem> past(3);
  past[0].room_id = "r";
  past[0].traffic_principal = "me";
  past[0].traffic = {{"RM_a", 5, 0}};
  past[1] = past[0];
  past[1].traffic_principal = "other";
  past[1].traffic = {{"RM_a", 6, 0}};
  past[2] = past[0];
  past[2].room_id = "q";
  past[2].traffic = {{"RM_a", 7, 0}};
  auto sent = [](const std::vector<const Traffic*>& found) {
    std::vector<std::uint64_t> out;
    for (const Traffic* t : found) out.push_back(t->sent_bytes);
    return out;
  };
  SidTrafficSearch search{.wanted = &wanted,
                          .past_calls = &past,
                          .room_id = "r",
                          .principal = "me",
                          .front = &front,
                          .back = &back};
  EXPECT_EQ(sent(sid_traffic(search)), (std::vector<std::uint64_t>{1, 5, 4}));
  search.principal.reset();
  EXPECT_EQ(sent(sid_traffic(search)), (std::vector<std::uint64_t>{1, 4}));
}

}  // namespace
}  // namespace orvix_desktop::call::testing
