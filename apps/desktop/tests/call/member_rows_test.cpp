// The readers of the call's members and screens that the views and the event handler use.
#include "apps/desktop/src/state/call/member_rows.h"

#include "apps/desktop/src/state/call/member_ops.h"
#include "apps/desktop/tests/call/call_fixture.h"
#include "core/models/testing/sample_catalogue.h"

namespace orvix_desktop::call::testing {
namespace {

namespace ev = orvix_core::call::event;
namespace models = orvix_core::models;
using orvix_core::store::HistoryItem;
using orvix_core::store::Traffic;

// Checks the functions that turn a call's members and traffic records into lists for their
// readers. The member tests run a connected call, feed it engine events and pass the resulting
// members to the functions. The traffic test needs no call: it builds its records by hand and
// searches them.
const models::SpeechModel& parakeet() {
  return *models::model_by_id(models::sample_catalogue(), "parakeet-tdt-0.6b-v3");
}

class MemberRowsTest : public CallFixture {
 protected:
  void SetUp() override {
    start();
    connect();
    for (const char* id : {"ann:1", "bob:1", "cat:1"}) {
      // Ann joins under a name padded with spaces; the others use their identity as their name.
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

TEST_F(MemberRowsTest, RowsOfThoseWhoCanTranscribe) {
  EXPECT_TRUE(collect_member_rows(read().members, app).empty());
  send(ev::MemberCanTranscribe{"cat:1", parakeet().id});
  send(ev::MemberCanTranscribe{"ann:1", parakeet().id});
  // Three members announce a model, but this one is unknown, so only two rows are expected.
  send(ev::MemberCanTranscribe{"bob:1", "no-such-model"});
  auto rows = collect_member_rows(read().members, app);
  ASSERT_EQ(rows.size(), 2u);
  // Cat announced first, yet Ann's row comes first: the rows do not follow the order of the
  // announcements.
  EXPECT_EQ(rows[0].identity, "ann:1");
  EXPECT_EQ(rows[1].identity, "cat:1");
  // Compares addresses, so the row must point at the catalogue's own entry and not at a copy.
  EXPECT_EQ(rows[1].model, &parakeet());
}

TEST_F(MemberRowsTest, AllHandlesAndThoseWhoLeftWhileAway) {
  // The user's own entry goes first, followed by the members in the call's order; without one, the
  // list is just the three members.
  EXPECT_EQ(identities(all_member_handles(read().me, read().members)),
            (std::vector<std::string>{"me:1", "ann:1", "bob:1", "cat:1"}));
  EXPECT_EQ(identities(all_member_handles(std::nullopt, read().members)).size(), 3u);
  // The second argument lists those still present. Ann and Cat are missing from it, so they have
  // left; "zed:1" was never a member and adds nothing.
  EXPECT_EQ(collect_departed_identities(read().members, {"bob:1", "zed:1"}, app),
            (std::vector<std::string>{"ann:1", "cat:1"}));
  EXPECT_EQ(collect_departed_identities(read().members, {}, app).size(), 3u);
}

TEST(SidTrafficTest, RecordsOfTheWantedSessionsInSearchOrder) {
  // The sent byte counts below are all different, so they serve as labels for the records found.
  const std::vector<Traffic> wanted = {{"RM_a", 0, 0}, {std::nullopt, 0, 0}};
  const std::vector<Traffic> front = {{"RM_a", 1, 0}, {"RM_b", 2, 0}, {std::nullopt, 3, 0}};
  const std::vector<Traffic> back = {{"RM_a", 4, 0}};
  std::vector<HistoryItem> past(3);
  past[0].room_id = "r";
  past[0].traffic_principal = "me";
  past[0].traffic = {{"RM_a", 5, 0}};
  // Copies of the first past call that each differ in one respect, the principal here and the room
  // in the third, so that each condition is tested by itself.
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
  // Front comes first and gives 1: RM_b is not wanted, and the record without a session id does
  // not match, although the wanted list has such an entry too. The past call with the same room
  // and principal gives 5, and back gives 4.
  EXPECT_EQ(sent(sid_traffic(search)), (std::vector<std::uint64_t>{1, 5, 4}));
  // Without a principal no past call can be matched, so 5 drops out and only front and back
  // remain.
  search.principal.reset();
  EXPECT_EQ(sent(sid_traffic(search)), (std::vector<std::uint64_t>{1, 4}));
}

}  // namespace
}  // namespace orvix_desktop::call::testing
