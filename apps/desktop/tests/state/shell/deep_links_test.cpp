// Deep links: the link grammar, and what a link does with and without a current call.

#include "apps/desktop/src/state/shell/deep_links.h"
#include "apps/desktop/tests/state/shell/shell_fixture.h"
#include "core/store/store_file.h"

namespace orvix_desktop::testing {
namespace {

struct LinkCase {
  std::string url;
  // The room id that parsing should give; nullopt means that the link is refused.
  std::optional<std::string> room;
};

TEST(CallLinkGrammar, AcceptsOnlyTheProgramsOwnLinks) {
  const std::string room64(64, 'a');
  // Scheme and verb are matched with their case, unlike a web link's scheme and host below. The id
  // ends at the next slash, question mark or hash, may have up to 64 bytes, and must come from the
  // path: the room in "join/?room=x" does not count. Spaces and bytes beyond ASCII refuse the link
  // rather than being dropped from the id.
  const std::vector<LinkCase> cases = {
      {"orvix://join/team-42", "team-42"},
      {"yantcall://open/a_b.c?x=1#frag", "a_b.c"},
      {"orvix://join/room/extra/path", "room"},
      {"orvix://open/" + room64, room64},
      {"orvix://open/" + room64 + "a", std::nullopt},  // 65 bytes
      {"ORVIX://join/room", std::nullopt},
      {"orvix://JOIN/room", std::nullopt},
      {"orvix://join/", std::nullopt},
      {"orvix://join/?room=x", std::nullopt},
      {"orvix://join/two words", std::nullopt},
      {"orvix://join/caf\xc3\xa9", std::nullopt},
      {"orvix:join/room", std::nullopt},
      {"orvix://jo", std::nullopt},
      {"https://join/room", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::parse_call_link(c.url), c.room) << c.url;
  }
}

TEST(RoomLinkGrammar, TakesCallLinksAndTheServicesOwnWebLinksOnly) {
  // One origin ends in a slash and the other does not, and one names a port; both forms have to
  // match the links below.
  const std::vector<std::string> origins = {"https://orvix.example/", "http://127.0.0.1:8080"};
  // Room ids and invitation tokens are both tried at 64 characters, which pass, and at 65, which
  // do not.
  const std::string room64(64, 'a'), token64(64, 't');
  struct Case {
    std::string url;
    std::optional<shell::RoomLink> link;
  };
  // A call link may carry other query keys, such as x=1, but an unknown key refuses a web link. An
  // invitation that is present must be good: an empty, escaped or doubled one refuses the whole
  // link instead of giving the room without it. Origins are compared whole, so a longer host, a
  // user part before "@", another port or plain http does not match.
  const std::vector<Case> cases = {
      {"orvix://join/team-42", shell::RoomLink{"team-42", std::nullopt}},
      {"orvix://join/r1?invite=Ab_9-x", shell::RoomLink{"r1", "Ab_9-x"}},
      {"yantcall://open/r1?x=1&invite=tok#frag", shell::RoomLink{"r1", "tok"}},
      {"orvix://join/r1?invite=", std::nullopt},
      {"orvix://join/r1?invite=a%20b", std::nullopt},
      {"orvix://join/r1?invite=a&invite=b", std::nullopt},
      {"orvix://join/r1?invite=" + token64 + "t", std::nullopt},
      {"https://orvix.example/?room=r_1", shell::RoomLink{"r_1", std::nullopt}},
      {"HTTPS://ORVIX.example?room=r_1", shell::RoomLink{"r_1", std::nullopt}},
      {"https://orvix.example/?room=r1&invite=" + token64, shell::RoomLink{"r1", token64}},
      {"https://orvix.example/?invite=tok&room=r1#x", shell::RoomLink{"r1", "tok"}},
      {"http://127.0.0.1:8080/?room=" + room64, shell::RoomLink{room64, std::nullopt}},
      // Another origin, even one that starts like ours, or another scheme or port.
      {"https://orvix.example.evil/?room=r1", std::nullopt},
      {"https://evil.example/?room=r1", std::nullopt},
      {"http://orvix.example/?room=r1", std::nullopt},
      {"http://127.0.0.1:8081/?room=r1", std::nullopt},
      {"https://orvix.example@evil.example/?room=r1", std::nullopt},
      // Not a room link of ours: another path, a bad, long, missing or doubled id, more.
      {"https://orvix.example/join/?room=r1", std::nullopt},
      {"https://orvix.example/", std::nullopt},
      {"https://orvix.example/?room=", std::nullopt},
      {"https://orvix.example/?room=" + room64 + "a", std::nullopt},
      {"https://orvix.example/?room=r%201", std::nullopt},
      {"https://orvix.example/?room=r1&room=r2", std::nullopt},
      {"https://orvix.example/?room=r1&invite=a&invite=b", std::nullopt},
      {"https://orvix.example/?room=r1&next=https://evil", std::nullopt},
      {"https://orvix.example/?room", std::nullopt},
      {"https://orvix.example/?room=r1&invite=" + std::string(3000, 'x'), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::parse_room_link(c.url, origins), c.link) << c.url;
  }
  // With no origins, web links are nobody's.
  EXPECT_EQ(shell::parse_room_link("https://orvix.example/?room=r1", {}), std::nullopt);
}

TEST(LoggableText, EscapesControlsAndBoundsLength) {
  // The line break becomes four visible characters, so text from a link cannot begin a log line of
  // its own.
  EXPECT_EQ(shell::loggable("orvix://x\nwarning forged"), "orvix://x\\x0awarning forged");
  // The backslash is escaped too, so an escape in the log cannot be confused with the same
  // characters typed in a link. Bytes beyond ASCII are written one by one, which gives two escapes
  // for the one letter.
  EXPECT_EQ(shell::loggable("a\\b\xc3\xa9"), "a\\x5cb\\xc3\\xa9");
  // The limit counts the text kept: four characters stay, and the ellipsis is added after them.
  EXPECT_EQ(shell::loggable(std::string(10, 'x'), 4), "xxxx…");
}

class DeepLinks : public ShellFixture {};

TEST_F(DeepLinks, LinksAreHandledInOrderOfArrival) {
  orvix_core::store::Store saved;
  saved.rooms.push_back({.id = "saved-1", .name = "Design review"});
  // Saved before set_up, so the room's name can be found when the queued link is handled.
  ASSERT_TRUE(orvix_core::store::save_store_to(saved, store_file));
  (void)urls->push("orvix://join/saved-1");  // queued before set-up, handled first
  set_up({.name = "ann", .token = "t"});
  ASSERT_EQ(started_calls.size(), 1u);
  EXPECT_EQ(started_calls[0].room_id, "saved-1");
  EXPECT_EQ(started_calls[0].room_name, "Design review");
  // The name came from the saved room, so it is not marked as made up for the occasion.
  EXPECT_FALSE(started_calls[0].name_is_stand_in);

  // A call is current now: the next link is noted, not joined.
  (void)urls->push("yantcall://open/other");
  (void)urls->push("orvix://join/bad id");
  settle();
  // Neither link started a call: the first was refused because of the current call, the second
  // because its id has a space in it.
  EXPECT_EQ(started_calls.size(), 1u);
  // The log is checked for the room id alone, not the whole link, whereas a link that cannot be
  // parsed is logged as it came.
  EXPECT_NE(log().find("info orvix_desktop: ignoring link to other: already in a call"),
            std::string::npos)
      << log();
  EXPECT_NE(log().find("warning orvix_desktop: not a call link: orvix://join/bad id"),
            std::string::npos);
  EXPECT_EQ(shell().notice_text, shell::kNotACallLinkText)
      << "the person is told, not just the log";

  // Without a call, an unsaved room starts under the stand-in name.
  app.update(shell::global_shell(app),
             [](shell::Shell& s, kit::Context<shell::Shell>&) { s.current_call.reset(); });
  (void)urls->push("orvix://open/new-room");
  settle();
  ASSERT_EQ(started_calls.size(), 2u);
  EXPECT_EQ(started_calls[1].room_id, "new-room");
  EXPECT_EQ(started_calls[1].room_name, "Call");
  EXPECT_TRUE(started_calls[1].name_is_stand_in);
}

TEST_F(DeepLinks, LinksAndRoomsThatAreNotTextAreRefusedInASentence) {
  struct Case {
    const char* name;
    std::optional<std::string> room;  // --room
    std::vector<std::string> links;
    std::string notice;
  };
  // The byte FF does not occur in UTF-8 at all, and ED A0 80 would encode D800, a surrogate, which
  // UTF-8 forbids. A bad --room and a bad link get different sentences.
  const std::vector<Case> cases = {
      {"--room with a byte that is not UTF-8", "\xFF", {}, shell::kRoomIdNotTextText},
      {"--room with a lone surrogate", "ab\xED\xA0\x80", {}, shell::kRoomIdNotTextText},
      {"a link whose room id is not text",
       std::nullopt,
       {"orvix://join/\xFF"},
       shell::kNotACallLinkText},
      {"a link that is not a call link",
       std::nullopt,
       {"https://example.test/x"},
       shell::kNotACallLinkText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets an app of its own, because the shell is global to an app and its notice would
    // carry over to the next case.
    kit::testing::FakeExecutor executor;
    kit::testing::FakeWindowSystem windows;
    kit::App app{{.executor = executor, .window_system = &windows}};
    // The hooks record into the fixture's list, which outlives the app of each case.
    started_calls.clear();
    app::set_up_app(app,
                    app::Launch{.session = {.name = "ann", .token = "t", .room = c.room},
                                .urls = std::make_shared<shell::UrlQueue>(),
                                .links = c.links},
                    app::SetUpDeps{.hooks = recording_hooks(), .store_file = std::nullopt});
    // Flushing effects can queue new work for the executor and running that can raise new effects,
    // so the two take turns. Three rounds are a fixed limit, so work that keeps renewing itself
    // cannot hang the test.
    for (int i = 0; i < 3; ++i) {
      executor.run_until_idle();
      app.flush_effects();
    }
    EXPECT_TRUE(started_calls.empty());
    const shell::Shell& shell = app.read(shell::global_shell(app));
    EXPECT_EQ(shell.notice_text, c.notice);
    EXPECT_TRUE(shell.main_window) << "the home window is there to say it";
    // A byte that is not UTF-8 can make JSON encoding throw; its error text in the log would show
    // that the bad id got that far.
    EXPECT_EQ(log().find("json.exception"), std::string::npos);
  }
}

TEST_F(DeepLinks, WebLinksOfTheServiceJoinAndTheirInvitationsAreAcceptedFirst) {
  set_up({.server = "https://orvix.example", .web = "https://orvix.example", .name = "ann",
          .token = "t"});
  (void)urls->push("https://orvix.example/?room=r1&invite=tok");
  settle();
  // Nothing completes the invitation in this test, so the call for r1 stays unstarted and is not
  // in the way of the later links.
  EXPECT_TRUE(started_calls.empty()) << "the call waits for the invitation";
  ASSERT_EQ(accepted_invitations.size(), 1u);
  EXPECT_EQ(accepted_invitations[0], (std::pair<std::string, std::string>{"r1", "tok"}));
  // Holds because "tok" appears nowhere else that is logged; a longer log text with those letters
  // in it would fail here.
  EXPECT_EQ(log().find("tok"), std::string::npos) << "the token is not logged";

  (void)urls->push("https://evil.example/?room=r1");
  settle();
  EXPECT_TRUE(started_calls.empty());
  EXPECT_EQ(shell().notice_text, shell::kNotACallLinkText);

  (void)urls->push("https://orvix.example/?room=r2");
  settle();
  // A link without an invitation has nothing to wait for and starts its call directly; the count
  // of accepted invitations below stays at one.
  ASSERT_EQ(started_calls.size(), 1u);
  EXPECT_EQ(started_calls[0].room_id, "r2");
  EXPECT_EQ(accepted_invitations.size(), 1u);
}

TEST_F(DeepLinks, CommandLineLinksAreHandledInTheirOrder) {
  // These links come in through Launch rather than the queue, and set_up_app does not wait for
  // them, so settle() is needed before the checks.
  app::set_up_app(app,
                  app::Launch{.session = {.name = "ann", .token = "t"},
                              .urls = urls,
                              .links = {"orvix://join/first", "orvix://join/second"}},
                  app::SetUpDeps{.hooks = recording_hooks(), .store_file = store_file});
  settle();
  ASSERT_EQ(started_calls.size(), 1u);  // the second one found a call already
  EXPECT_EQ(started_calls[0].room_id, "first");
  // The second link is refused with a log line rather than kept for after the call.
  EXPECT_NE(log().find("ignoring link to second"), std::string::npos);
}

}  // namespace
}  // namespace orvix_desktop::testing
