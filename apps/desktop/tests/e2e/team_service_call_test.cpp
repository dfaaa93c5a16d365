// Two people meet through the service as a team runs it: orvix-service from its config file, its
// mail sent by SMTP to a sink on this computer, and the media server reached only by its URL, API
// key and secret (the development server's media server, on a key of this run; the development
// server's own service and test controls go unused). Two real orvix-desktop programs, each on a
// computer of its own, sign in with the code from their mail, one creates a room, both join its
// call, and each hears the other. Pictures of both screens after every step are kept under
// build/test-artefacts/team-service-call, with the service's log.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/desktop/tests/e2e/child_process.h"
#include "apps/desktop/tests/e2e/person.h"
#include "apps/desktop/tests/e2e/sound.h"
#include "apps/desktop/tests/e2e/step_run.h"
#include "apps/desktop/tests/e2e/steps.h"
#include "apps/desktop/tests/e2e/stored_calls.h"
#include "apps/desktop/tests/e2e/team_servers.h"
#include "apps/desktop/tests/e2e/window_views.h"
#include "apps/desktop/tests/support/orvix_service.h"
#include "apps/desktop/tests/support/service_api.h"
#include "apps/desktop/tests/support/smtp_sink.h"

namespace desktop_test {
namespace {

using namespace std::chrono_literals;

// The files in `folder` and below; none when it does not exist.
std::vector<std::string> files_in(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    files.push_back(it->path().string());
  }
  return files;
}

// A team's servers and its service, in a folder of the test's own that a passed test removes.
class TeamServiceCall : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = end_to_end_unavailable(); !why.empty()) GTEST_SKIP() << why;
  }

  // Starts the servers in "<temporary folder>/<name>-<process id>", and the service, which
  // starts the team with `addresses`; a fatal failure when one did not start.
  void start_team(const std::string& name, const std::vector<std::string>& addresses) {
    folder = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    team.emplace(folder);
    ASSERT_EQ(team->problem(), "");
    service.emplace(team->service_options(folder / "service", addresses));
    ASSERT_TRUE(service->running()) << "orvix-service did not start; see " << service->log();
  }
  // Ends the run with the service's and the media server's logs, and removes the folder.
  void finish(StepRun& run, const std::string& what) {
    run.finish(what, {service->log(), team->media_log()});
    std::filesystem::remove_all(folder);
  }

  // The newest sign-in code the service mailed to an address, and all its mail.
  const CodeSource& from_mail() const { return team->from_mail(); }
  SmtpSink& sink() { return team->sink(); }

  std::filesystem::path folder;
  std::optional<TeamServers> team;
  std::optional<OrvixService> service;
};

TEST_F(TeamServiceCall, TwoPeopleSignInByMailMeetInANewRoomAndHearEachOther) {
  ASSERT_NO_FATAL_FAILURE(start_team(
      "orvix-team-service", {"alice@example.com", "bob@example.com", "carol@example.com"}));

  Person alice("alice", folder);
  ASSERT_EQ(alice.problem(), "");
  Person bob("bob", folder);
  ASSERT_EQ(bob.problem(), "");
  const auto artefacts =
      std::filesystem::path(ORVIX_BINARY_DIR) / "test-artefacts" / "team-service-call";
  StepRun run(artefacts, {&alice, &bob});

  run.step("1. both sign in with the code from their mail", [&] {
    ASSERT_EQ(sign_in(alice, service->url(), from_mail(), "alice@example.com", "Alice Adams"), "");
    ASSERT_EQ(sign_in(bob, service->url(), from_mail(), "bob@example.com", "Bob Brown"), "");
    const auto mails = sink().mails();
    ASSERT_EQ(mails.size(), 2u);
    for (const auto& mail : mails) {
      EXPECT_TRUE(mail.subject.starts_with("Your Orvix sign-in code: ")) << mail.subject;
      // The sign-in window's own words for the code's lifetime.
      EXPECT_NE(mail.body.find("The code works for 15 minutes"), std::string::npos) << mail.body;
    }
  });

  std::string room;
  run.step("2. alice creates a room and calls into it; bob joins by its link", [&] {
    ASSERT_EQ(meet_in_new_room(alice, bob, "Team meeting", room), "");
  });

  // Someone else of the team, who asks the service about the public room.
  std::optional<DevAccount> carol;
  run.step("3. the service finds both in the room's call; each hears the other", [&] {
    carol = sign_up(service->url(), from_mail(), "carol@example.com", "Carol");
    ASSERT_TRUE(carol) << "carol could not sign in through the API";
    std::vector<std::string> seen;
    EXPECT_TRUE(
        service_sees(service->url(), room, carol->token, {"Alice Adams", "Bob Brown"}, seen))
        << "the service sees " << joined(seen) << " in the call";
    EXPECT_EQ(hear_each_other(alice, bob, folder), "");
  });

  run.step("4. both leave; the service finds the call empty", [&] {
    ASSERT_TRUE(carol);
    ASSERT_EQ(leave_call({&alice, &bob}), "");
    std::vector<std::string> seen;
    EXPECT_TRUE(service_sees(service->url(), room, carol->token, {}, seen))
        << "the service still sees " << joined(seen) << " in the call";
  });

  finish(run, "team service call");
}

// A team's call transcribed with what the program comes with: no catalogue from anywhere, no
// download, the English recogniser and the voice-activity model found beside the program.
TEST_F(TeamServiceCall, TheTranscriptRunsOnTheModelsTheProgramComesWith) {
  const auto models = std::filesystem::path(ORVIX_BINARY_DIR) / "speech-models";
  for (const char* file : {"pocketsphinx-en-us.gguf", "silero-vad-v6.2-F32.gguf"}) {
    if (!std::filesystem::exists(models / file)) {
      GTEST_SKIP() << "the build made no " << file << " (pocketsphinx-en-us, npm)";
    }
  }
  ASSERT_NO_FATAL_FAILURE(
      start_team("orvix-team-transcript", {"alice@example.com", "bob@example.com"}));

  // Each models folder is one of the test's: a download would land there.
  Person alice("alice", folder, {"ORVIX_MODELS_DIR=" + (folder / "alice-models").string()});
  ASSERT_EQ(alice.problem(), "");
  Person bob("bob", folder, {"ORVIX_MODELS_DIR=" + (folder / "bob-models").string()});
  ASSERT_EQ(bob.problem(), "");
  StepRun run(std::filesystem::path(ORVIX_BINARY_DIR) / "test-artefacts" / "team-transcript",
              {&alice, &bob});

  run.step("1. both sign in and meet in a new room", [&] {
    ASSERT_EQ(sign_in(alice, service->url(), from_mail(), "alice@example.com", "Alice Adams"), "");
    ASSERT_EQ(sign_in(bob, service->url(), from_mail(), "bob@example.com", "Bob Brown"), "");
    std::string room;
    ASSERT_EQ(meet_in_new_room(alice, bob, "Weekly", room), "");
  });

  constexpr const char* kLine = "Hello, this is a test of the speech recognition system.";
  const std::vector<std::string> words = {"hello", "test", "speech", "recognition", "system"};
  // Synthetic speech looped through a call is heard roughly (as in the two-person call's test):
  // under load, or in the sanitizer build, one key word of five may be all that comes through,
  // and one is enough to show the transcript ran on the models the program comes with.
  constexpr int kKeyWordsHeard = 1;
  run.step("2. alice starts the transcript and speaks", [&] {
    ASSERT_EQ(start_transcript({&alice, &bob}), "");
    ASSERT_TRUE(make_speech(folder / "line.wav", kLine));
    std::this_thread::sleep_for(3s);
    say_one_line(alice, folder / "line.wav", 12s);
  });

  run.step("3. both leave; both stored transcripts hold the words; nothing was downloaded", [&] {
    EXPECT_EQ(leave_call({&alice, &bob}), "");
    for (Person* person : {&alice, &bob}) {
      const std::string said = stored_transcript(*person);
      int heard = 0;
      for (const auto& word : words) heard += said.find(word) != std::string::npos;
      EXPECT_GE(heard, kKeyWordsHeard) << person->name() << "'s transcript: " << said;
      EXPECT_EQ(files_in(folder / (person->name() + "-models")), std::vector<std::string>{})
          << person->name() << " downloaded a model";
    }
  });

  finish(run, "team transcript");
}

// The program's link on the page at `url` (the href of its button, "&amp;" read back as "&"),
// with the page's status; empty when the page has none.
std::pair<long, std::string> program_link_on_page(const std::string& url) {
  const auto answer = service_request(url);
  if (!answer) return {0, {}};
  const std::string& page = answer->second;
  const auto at = page.find("href=\"orvix://");
  if (at == std::string::npos) return {answer->first, {}};
  std::string link = page.substr(at + 6, page.find('"', at + 6) - at - 6);
  for (std::size_t amp; (amp = link.find("&amp;")) != std::string::npos;) {
    link.replace(amp, 5, "&");
  }
  return {answer->first, link};
}

// Links into the program, as a team hands them round: the invitation mail's link opens the
// service's page, whose button xdg-open hands to the running program, and a room's web link
// given to the program itself. A service that lets in only whom it invites refuses others a
// code. Links of another origin, and wrong invitations, start nothing.
TEST_F(TeamServiceCall, AnInvitationMailAndARoomsWebLinkOpenTheProgramIntoTheCall) {
  if (!have_program("xdg-open")) GTEST_SKIP() << "xdg-open is missing (xdg-utils)";
  // The team starts with alice and carol; everyone else comes by invitation.
  ASSERT_NO_FATAL_FAILURE(
      start_team("orvix-team-links", {"alice@example.com", "carol@example.com"}));

  Person alice("alice", folder);
  ASSERT_EQ(alice.problem(), "");
  Person bob("bob", folder);
  ASSERT_EQ(bob.problem(), "");
  Person carol("carol", folder);
  ASSERT_EQ(carol.problem(), "");
  StepRun run(std::filesystem::path(ORVIX_BINARY_DIR) / "test-artefacts" / "team-links",
              {&alice, &bob, &carol});

  std::optional<DevAccount> owner;
  std::string room;
  run.step("1. bob may not sign up; alice invites him to a private room by mail", [&] {
    const auto refused = service_request(service->url() + "/api/auth/request", "POST",
                                         R"({"email": "bob@example.com", "app": true})");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->first, 403) << refused->second;
    EXPECT_FALSE(sink().code_for("bob@example.com")) << "a refused address got mail";
    ASSERT_EQ(sign_in(alice, service->url(), from_mail(), "alice@example.com", "Alice Adams"), "");
    // The owner's own requests, as the room access window makes them.
    owner = sign_up(service->url(), from_mail(), "alice@example.com");
    ASSERT_TRUE(owner);
    const auto made = service_request(service->url() + "/api/rooms", "POST",
                                      R"({"name": "Board", "kind": "private"})", owner->token);
    ASSERT_TRUE(made && made->first == 200) << (made ? made->second : "no answer");
    room = nlohmann::json::parse(made->second).value("id", "");
    const auto invited = service_request(
        service->url() + "/api/rooms/" + room + "/invites", "POST",
        R"({"kind": "member", "email": "bob@example.com", "send": true})", owner->token);
    ASSERT_TRUE(invited && invited->first == 200) << (invited ? invited->second : "no answer");
  });

  run.step("2. bob signs up, opens the mail's link; its page's button takes him into the call",
           [&] {
    ASSERT_FALSE(room.empty());
    ASSERT_EQ(sign_in(bob, service->url(), from_mail(), "bob@example.com", "Bob Brown"), "");
    std::string link;
    for (const auto& mail : sink().mails()) {
      if (mail.to.find("bob@example.com") == std::string::npos) continue;
      const auto at = mail.body.find(service->url() + "/?room=" + room + "&invite=");
      if (at != std::string::npos) {
        link = mail.body.substr(at, mail.body.find_first_of(" \r\n", at) - at);
      }
    }
    ASSERT_FALSE(link.empty()) << "no invitation link in bob's mail";
    const auto [status, program_link] = program_link_on_page(link);
    EXPECT_EQ(status, 200);
    ASSERT_TRUE(program_link.starts_with("orvix://join/" + room + "?invite="))
        << "the page has no link into the program: " << program_link;
    // A wrong invitation gets a page without a button, and from the program no call.
    EXPECT_EQ(program_link_on_page(service->url() + "/?room=" + room + "&invite=wrong"),
              (std::pair<long, std::string>{410, ""}));
    ASSERT_TRUE(bob.xdg_open("orvix://join/" + room + "?invite=wrong"));
    EXPECT_FALSE(bob.wait_for(kCallWindow, "leave", 5s)) << "a wrong invitation started a call";

    ASSERT_TRUE(bob.xdg_open(program_link)) << "xdg-open failed";
    ASSERT_TRUE(bob.wait_for(kCallWindow, "leave", 30s)) << "bob's call window did not open";
    std::vector<std::string> seen;
    EXPECT_TRUE(service_sees(service->url(), room, owner->token, {"Bob Brown"}, seen))
        << "the service sees " << joined(seen) << " in the call";
    EXPECT_TRUE(store_lists_room(bob, room)) << "bob's rooms do not list the room";
  });

  run.step("3. carol gives the program a room's web link; other origins start nothing", [&] {
    ASSERT_TRUE(owner);
    const auto made = service_request(service->url() + "/api/rooms", "POST",
                                      R"({"name": "Stand-up", "kind": "public"})", owner->token);
    ASSERT_TRUE(made && made->first == 200);
    const std::string open_room = nlohmann::json::parse(made->second).value("id", "");
    ASSERT_EQ(sign_in(carol, service->url(), from_mail(), "carol@example.com", "Carol Cole"), "");
    for (const std::string& bad : {"http://127.0.0.2:9/?room=" + open_room,
                                   service->url() + "/?room=" + open_room + "&room=x",
                                   service->url() + "/?room=" + std::string(65, 'r')}) {
      ASSERT_TRUE(carol.open_link(bad)) << bad;
      EXPECT_FALSE(carol.wait_for(kCallWindow, "leave", 3s)) << "a call started from " << bad;
    }
    ASSERT_TRUE(carol.open_link(service->url() + "/?room=" + open_room));
    ASSERT_TRUE(carol.wait_for(kCallWindow, "leave", 30s)) << "carol's call window did not open";
    std::vector<std::string> seen;
    EXPECT_TRUE(service_sees(service->url(), open_room, owner->token, {"Carol Cole"}, seen))
        << "the service sees " << joined(seen) << " in the call";
  });

  finish(run, "team links");
}

}  // namespace
}  // namespace desktop_test
