// The rows of the people list: names, microphone state, and which actions each row offers.
#include "apps/desktop/src/windows/call_window/people_rows.h"

#include "apps/desktop/tests/state/call/call_fixture.h"
#include "core/models/testing/sample_catalogue.h"

namespace orvix_desktop::call_window {
namespace {

namespace ev = orvix_core::call::event;
using call::Call;
using call::Member;
using call::PokeState;

// Depth-first walk that keeps non-empty texts, a parent before its children. The tests look for
// icon paths such as "icons/mic.svg" through it too, so an icon's path has to come out of text()
// like a label does.
void collect(const kit::Element& e, std::vector<std::string>& out) {
  if (!e.text().empty()) out.push_back(e.text());
  for (const auto& child : e.child_elements()) collect(child, out);
}
std::vector<std::string> texts(const kit::Element& e) {
  std::vector<std::string> out;
  collect(e, out);
  return out;
}
// Matches a whole text, not a part of one: "Poke" is not found in a row that says "Poked", nor
// "Ann Lee" in one that says "Ann Lee · away".
bool has(const kit::Element& e, const std::string& text) {
  const auto all = texts(e);
  return std::find(all.begin(), all.end(), text) != all.end();
}

// Starts a connected call with one other member, ann:1, who has a transcription model. That member
// is members[0]; the user's own entry is read separately as me.
class PeopleRowsTest : public call::testing::CallFixture {
 protected:
  void SetUp() override {
    start();
    connect();
    send(ev::MemberJoined{"ann:1", "Ann Lee"});
    send(ev::MemberCanTranscribe{"ann:1", "parakeet-tdt-0.6b-v3"});
  }
  void set_ann(const std::function<void(Member&)>& change) {
    app.update(read().members[0], [&](Member& m, kit::Context<Member>&) { change(m); });
  }
  // n becomes part of the button ids, so a lookup must use the same number: row 1 holds
  // "ask-transcribe" 1 and "poke" 1.
  kit::Element row(const kit::Entity<Member>& m, std::size_t n, bool may_ask, bool may_hand_over) {
    return render_member_rows(app, *call, m, n, may_ask, may_hand_over);
  }
};

TEST_F(PeopleRowsTest, NamesStateIconsAndTheActionsEachRowOffers) {
  struct Row {
    const char* name;
    std::function<void(Member&)> state;
    bool may_ask, may_hand_over;
    const char* line;
    const char* icon;
    const char* ask;   // the transcript button's label, or null
    const char* poke;  // the poke button's label, or null
  };
  // The two flags choose the transcript button's label, and with neither set there is no button. A
  // member without a model gets none even when may_ask is true. Away takes precedence over muted
  // for the icon, and is the one state here that brings the poke button.
  const Row rows[] = {
      {"nobody transcribes", [](Member&) {}, true, false, "Ann Lee", "icons/mic.svg",
       "Ask to transcribe", nullptr},
      {"this computer transcribes", [](Member&) {}, false, true, "Ann Lee", "icons/mic.svg",
       "Hand over", nullptr},
      {"another member transcribes", [](Member&) {}, false, false, "Ann Lee", "icons/mic.svg",
       nullptr, nullptr},
      {"cannot transcribe", [](Member& m) { m.transcribe_model = nullptr; }, true, false, "Ann Lee",
       "icons/mic.svg", nullptr, nullptr},
      {"speaking", [](Member& m) { m.speaking = true; }, false, false, "Ann Lee", "icons/mic.svg",
       nullptr, nullptr},
      {"muted", [](Member& m) { m.muted = true; }, false, false, "Ann Lee", "icons/mic-off.svg",
       nullptr, nullptr},
      {"away and muted", [](Member& m) { m.away = true, m.muted = true; }, false, false,
       "Ann Lee \u00b7 away", "icons/moon.svg", nullptr, "Poke"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The rows share one member entity, so its state is put back to a known start before r.state
    // runs. Otherwise the speaking flag or the null model of one row would carry into the next.
    set_ann([&](Member& m) {
      m.speaking = m.muted = m.away = false;
      m.transcribe_model = orvix_core::models::model_by_id(orvix_core::models::sample_catalogue(),
                                                           "parakeet-tdt-0.6b-v3");
      r.state(m);
    });
    const kit::Element e = row(read().members[0], 1, r.may_ask, r.may_hand_over);
    EXPECT_TRUE(has(e, r.line));
    EXPECT_TRUE(has(e, r.icon)) << "state icon";
    const kit::Element* ask = e.find(kit::ElementId("ask-transcribe", 1));
    EXPECT_EQ(ask != nullptr, r.ask != nullptr);
    // EXPECT_EQ above does not stop the test, so both pointers are checked before they are used.
    if (ask && r.ask) EXPECT_TRUE(has(*ask, r.ask));
    const kit::Element* poke = e.find(kit::ElementId("poke", 1));
    EXPECT_EQ(poke != nullptr, r.poke != nullptr);
    if (poke && r.poke) EXPECT_TRUE(has(*poke, r.poke));
  }
}

// A model and both flags are set, so nothing but the row being the user's own can keep the button
// away.
TEST_F(PeopleRowsTest, TheUsersOwnRowNeverOffersTheTranscript) {
  app.update(read().me, [](Member& m, kit::Context<Member>&) {
    m.transcribe_model = orvix_core::models::model_by_id(orvix_core::models::sample_catalogue(),
                                                         "parakeet-tdt-0.6b-v3");
  });
  const kit::Element e = row(read().me, 0, true, true);
  EXPECT_TRUE(has(e, "Me Myself (you)"));
  EXPECT_EQ(e.find(kit::ElementId("ask-transcribe", 0)), nullptr);
}

// The poke state is stored under "ann", the part of the member id before the colon, so ann:1 and
// ann:2 read the same entry. Both are set away because the poke button is looked for in both rows.
TEST_F(PeopleRowsTest, PokeLabelsFollowThePrincipalsPokeState) {
  send(ev::MemberJoined{"ann:2", "Ann on her phone"});
  send(ev::MemberAway{"ann:1", true});
  send(ev::MemberAway{"ann:2", true});
  const std::pair<std::optional<PokeState>, const char*> rows[] = {
      {std::nullopt, "Poke"},
      {PokeState::Requested, "Poking\u2026"},
      {PokeState::Reached, "Poked"},
      {PokeState::NotInCall, "Not in a call"},
  };
  for (const auto& [state, label] : rows) {
    SCOPED_TRACE(label);
    update([&](Call& c, kit::Context<Call>&) {
      // Clearing first leaves no entry at all for the nullopt case, which must read as a plain
      // "Poke".
      c.poked.clear();
      if (state) c.poked["ann"] = *state;
    });
    // The same account joined twice: both rows share the poke state.
    for (std::size_t i = 0; i < 2; ++i) {
      const kit::Element e = row(read().members[i], i + 1, false, false);
      const kit::Element* poke = e.find(kit::ElementId("poke", i + 1));
      // Must be an ASSERT: the next line dereferences the pointer.
      ASSERT_NE(poke, nullptr);
      EXPECT_TRUE(has(*poke, label));
    }
  }
}

}  // namespace
}  // namespace orvix_desktop::call_window
