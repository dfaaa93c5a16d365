// The readers of the call's members and screens that the views and the event handler use.
#include "apps/desktop/src/state/call/member_rows.h"

#include "apps/desktop/src/state/call/member_ops.h"
#include "apps/desktop/tests/state/call/call_fixture.h"
#include "core/models/testing/sample_catalogue.h"

namespace orvix_desktop::call::testing {
namespace {

namespace ev = orvix_core::call::event;
namespace models = orvix_core::models;

// The result is dereferenced unchecked, so the id has to be in the sample catalogue. Returning a
// reference lets a test compare addresses.
const models::SpeechModel& parakeet() {
  return *models::model_by_id(models::sample_catalogue(), "parakeet-tdt-0.6b-v3");
}

class MemberRowsTest : public CallFixture {
 protected:
  void SetUp() override {
    start();
    connect();
    // The joining order, Ann, Bob, Cat, is the order the expected results below rely on.
    for (const char* id : {"ann:1", "bob:1", "cat:1"}) {
      send(ev::MemberJoined{id, std::string(id) == "ann:1" ? "  Ann Lee" : id});
    }
  }
  void set(std::size_t i, const std::function<void(Member&)>& change) {
    app.update(read().members.at(i), [&](Member& m, kit::Context<Member>&) { change(m); });
  }
};

// Cat reports her model before Ann, yet the rows follow the member list. Bob's model is not in the
// catalogue, so he gets no row.
TEST_F(MemberRowsTest, RowsOfThoseWhoCanTranscribe) {
  EXPECT_TRUE(collect_member_rows(read().members, app).empty());
  send(ev::MemberCanTranscribe{"cat:1", parakeet().id});
  send(ev::MemberCanTranscribe{"ann:1", parakeet().id});
  send(ev::MemberCanTranscribe{"bob:1", "no-such-model"});
  auto rows = collect_member_rows(read().members, app);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].identity, "ann:1");
  EXPECT_EQ(rows[1].identity, "cat:1");
  // Compares pointers: the row refers to the catalogue's own entry, not to a copy.
  EXPECT_EQ(rows[1].model, &parakeet());
}

// The second argument lists who is present now. "zed:1" is present but not a member, so it adds
// nothing; with an empty list all three members count as gone.
TEST_F(MemberRowsTest, ThoseWhoLeftWhileAway) {
  EXPECT_EQ(collect_departed_identities(read().members, {"bob:1", "zed:1"}, app),
            (std::vector<std::string>{"ann:1", "cat:1"}));
  EXPECT_EQ(collect_departed_identities(read().members, {}, app).size(), 3u);
}

}  // namespace
}  // namespace orvix_desktop::call::testing
