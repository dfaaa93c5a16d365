// Two people in a call, end to end through the real program: two orvix-desktop processes, each
// with its own home folder, keyring, X server, microphone and speaker, against one development
// server, driven only from outside — XTest keys and clicks at the places the program's layout
// dump gives, speech played into the microphones, links handed over as the system would.
// Pictures of both screens after every step are kept under build/test-artefacts/two-person-call;
// the output names each step, whether it ran, and the run's total time.

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <unistd.h>

#include "apps/desktop/tests/e2e/person.h"
#include "apps/desktop/tests/e2e/screen_colours.h"
#include "apps/desktop/tests/e2e/sound.h"
#include "apps/desktop/tests/e2e/step_run.h"
#include "apps/desktop/tests/e2e/steps.h"
#include "apps/desktop/tests/e2e/stored_calls.h"
#include "apps/desktop/tests/e2e/window_views.h"
#include "apps/desktop/tests/support/devserver.h"
#include "core/http/testing/test_server.h"

namespace desktop_test {
namespace {

using namespace std::chrono_literals;

// What the provider on this computer answers when asked for a summary.
constexpr const char* kLoopbackSummary =
    R"({"choices":[{"message":{"content":"# Decisions\n\u2022 Alice tested the speech )"
    R"(recognition system."},"finish_reason":"stop"}]})";

// What each says while the call is transcribed, and the words the recogniser should catch.
constexpr const char* kAliceLine = "Hello, this is a test of the speech recognition system.";
constexpr std::array<const char*, 5> kAliceWords = {"hello", "test", "speech", "recognition",
                                                    "system"};
constexpr const char* kBobLine = "Good morning everyone, welcome to the meeting.";
constexpr std::array<const char*, 5> kBobWords = {"good", "morning", "everyone", "welcome",
                                                  "meeting"};

int words_heard(const std::string& said, const std::array<const char*, 5>& words) {
  int hits = 0;
  for (const char* w : words) hits += said.find(w) != std::string::npos;
  return hits;
}

// Pixels of about `rgb` inside `area` (window coordinates) of a window on the person's screen.
int pixels_like(Person& person, const LaidOutWindow& window, const LaidOutRect& area,
                std::uint32_t rgb) {
  const ScreenPixels screen = person.x().grab_screen();
  auto origin = person.x().to_screen(window.native, 0, 0);
  if (!origin || screen.pixels.empty()) return 0;
  auto near = [](std::uint32_t a, std::uint32_t b, int shift) {
    return std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) <
           48;
  };
  const int left = origin->first + static_cast<int>(area.x);
  const int top = origin->second + static_cast<int>(area.y);
  int count = 0;
  for (int y = top; y < top + static_cast<int>(area.height); y += 4) {
    for (int x = left; x < left + static_cast<int>(area.width); x += 4) {
      if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) continue;
      const std::uint32_t p = screen.at(x, y);
      if (near(p, rgb, 16) && near(p, rgb, 8) && near(p, rgb, 0)) ++count;
    }
  }
  return count;
}

TEST(EndToEndCall, TwoPeopleSignInCallEachOtherAndFindTheCallInTheirHistory) {
  if (const std::string why = end_to_end_unavailable(); !why.empty()) GTEST_SKIP() << why;
  const auto folder =
      std::filesystem::temp_directory_path() / ("orvix-two-person-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // A state folder of the test's own: the server writes its speech-model catalogue there.
  Devserver devserver(folder / "devserver.log",
                      {"--state-dir", (folder / "devserver").string(), "--speech-models",
                       (std::filesystem::path(ORVIX_BINARY_DIR) / "speech-models").string()});
  ASSERT_TRUE(devserver.running()) << "the development server did not start";
  const auto catalogue = folder / "devserver" / "model-catalogue.json";
  const std::string models = "ORVIX_MODEL_CATALOGUE=" + catalogue.string();
  Person alice(
      "alice", folder,
      {"ORVIX_FAKE_CAMERA=1", models, "ORVIX_MODELS_DIR=" + (folder / "alice-models").string()});
  ASSERT_EQ(alice.problem(), "");
  Person bob("bob", folder, {models, "ORVIX_MODELS_DIR=" + (folder / "bob-models").string()});
  ASSERT_EQ(bob.problem(), "");
  StepRun run(std::filesystem::path(ORVIX_BINARY_DIR) / "test-artefacts" / "two-person-call",
              {&alice, &bob});

  run.step("1. both sign in with e-mail codes and pass onboarding", [&] {
    ASSERT_EQ(sign_in(alice, devserver, "alice@example.com", "Alice Adams"), "");
    ASSERT_EQ(sign_in(bob, devserver, "bob@example.com", "Bob Brown"), "");
  });

  std::string room;
  run.step("2. alice creates a room and copies its link; bob joins by the link", [&] {
    // New room opens the room access window, where a public room is made and its address
    // copied; alice then calls into it from her room list.
    ASSERT_EQ(call_into_new_room(alice, "Planning", room), "");
    ASSERT_TRUE(bob.open_link("orvix://join/" + room)) << "the link was not handed over";
    ASSERT_TRUE(bob.wait_for(kCallWindow, "leave", 20s)) << "bob's call window did not open";
    // Both see the other: alice's stage leaves its waiting state (no Copy in the middle).
    EXPECT_TRUE(alice.wait_until_gone(kCallWindow, "copy", 20s)) << "alice never saw bob";
  });
  if (room.empty()) {
    for (const char* later : {"3. each hears the other, mutes and unmutes, and the other sees it",
                              "4. alice shares a synthetic camera and the screen; bob sees them",
                              "5. alice starts the transcript; lines appear on both sides",
                              "6. both leave; each home shows the past call"}) {
      run.skip(later, "no call between the two (step 2)");
    }
  } else {
    run.step("3. each hears the other, mutes and unmutes, and the other sees it", [&] {
      EXPECT_EQ(hear_each_other(alice, bob, folder), "");

      ASSERT_TRUE(alice.click(kCallWindow, "mic"));
      EXPECT_TRUE(bob.wait_for(kCallWindow, "mic-off", 10s)) << "bob does not see alice muted";
      run.pictures("alice-muted");
      ASSERT_TRUE(alice.click(kCallWindow, "mic"));
      EXPECT_TRUE(bob.wait_until_gone(kCallWindow, "mic-off", 10s)) << "bob still sees alice muted";
    });

    run.step("4. alice shares a synthetic camera and the screen; bob sees them", [&] {
      ASSERT_TRUE(alice.click(kCallWindow, "camera"));
      auto seen = bob.wait_for(kCallWindow, "video", 30s);
      ASSERT_TRUE(seen) << "alice's camera does not show on bob's side";
      // The synthetic picture is eight coloured bands.
      std::set<std::uint32_t> bands;
      for (const auto until = std::chrono::steady_clock::now() + 10s;
           bands.size() < 3 && std::chrono::steady_clock::now() < until;) {
        if (auto w = bob.wait_for(kCallWindow, "video", 1s)) {
          if (const auto* video = w->find("video"))
            bands = colours_down(bob, *w, video->visible, 16, 0xF0F0F0);
        }
        std::this_thread::sleep_for(200ms);
      }
      EXPECT_GE(bands.size(), 3u) << "bob's tile of alice shows no bands";
      run.pictures("alice-camera");
      ASSERT_TRUE(alice.click(kCallWindow, "camera"));
      EXPECT_TRUE(bob.wait_until_gone(kCallWindow, "video", 15s)) << "the camera stayed";

      // A green stripe on alice's screen, to find in bob's view of it.
      alice.x().show_colour_window(0, 0, 100, 800, 0x20C040);
      ASSERT_TRUE(alice.click(kCallWindow, "share"));
      // In the call window a shared screen takes the stage.
      auto screen = bob.wait_for(kCallWindow, "main-share", 30s);
      ASSERT_TRUE(screen) << "alice's screen does not show on bob's side";
      int green = 0;
      for (const auto until = std::chrono::steady_clock::now() + 15s;
           green < 20 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(300ms);
        if (auto w = bob.wait_for(kCallWindow, "main-share", 1s)) {
          if (const auto* s = w->find("main-share")) {
            green = pixels_like(bob, *w, s->visible, 0x20C040);
          }
        }
      }
      EXPECT_GE(green, 20) << "bob's view of alice's screen lacks its green stripe";
      run.pictures("alice-screen");
      ASSERT_TRUE(alice.click(kCallWindow, "share"));
      EXPECT_TRUE(bob.wait_until_gone(kCallWindow, "main-share", 15s)) << "the shared screen stayed";
    });

    bool transcribed = false;
    run.step("5. alice starts the transcript; lines appear on both sides", [&] {
      if (!std::filesystem::exists(catalogue)) {
        run.missing("the build made no speech models for the development server to serve");
        return;
      }
      ASSERT_EQ(start_transcript({&alice, &bob}), "");
      // The model comes from the development server; then each voice is heard in turn.
      ASSERT_TRUE(make_speech(folder / "alice-line.wav", kAliceLine));
      ASSERT_TRUE(make_speech(folder / "bob-line.wav", kBobLine));
      std::this_thread::sleep_for(3s);
      say_one_line(alice, folder / "alice-line.wav", 12s);
      say_one_line(bob, folder / "bob-line.wav", 10s);
      transcribed = true;
    });

    run.step("6. both leave; each home shows the past call", [&] {
      EXPECT_EQ(leave_call({&alice, &bob}), "");
      for (Person* person : {&alice, &bob}) {
        // Home opens on the finished call's page, its transcript tab first.
        EXPECT_TRUE(person->wait_for(kHome, "tab-transcript", 20s))
            << person->name() << "'s home shows no past call";
        if (!transcribed) continue;
        // Each keeps the call's transcript: the words of both voices, as far as the
        // recogniser makes them out.
        const std::string said = stored_transcript(*person);
        EXPECT_GE(words_heard(said, kAliceWords), 1)
            << person->name() << "'s past call lacks alice's words: " << said;
        EXPECT_GE(words_heard(said, kBobWords), 1)
            << person->name() << "'s past call lacks bob's words: " << said;
      }
    });
    run.step(
        "7. alice sets up a provider on this computer and asks for a summary; it is stored", [&] {
          if (!transcribed) {
            run.missing("the call has no transcript to summarize");
            return;
          }
          // A provider on this computer that answers the model list and the summary request, and
          // keeps what it was sent.
          orvix_core::http::testing::TestServer provider(
              orvix_core::http::testing::TestServer::Scheme::Http);
          provider.answer("/v1/models",
                          orvix_core::http::testing::TestAnswer::json(
                              200, R"({"data":[{"id":"loopback-model","created":1}]})"));
          provider.answer("/v1/chat/completions",
                          orvix_core::http::testing::TestAnswer::json(200, kLoopbackSummary));

          // The Summary tab offers the set-up, which opens the settings on its Summaries page.
          ASSERT_TRUE(alice.click(kHome, "tab-summary"));
          ASSERT_TRUE(alice.click(kHome, "summary-setup", 10s)) << "no set-up offer";
          ASSERT_TRUE(alice.click(kSettings, "connect-custom", 10s)) << "no settings on Summaries";
          ASSERT_TRUE(alice.click(kSettings, "custom-address", 10s));
          alice.keys().type(provider.origin() + "/v1");
          alice.keys().key("Return");
          ASSERT_TRUE(alice.click(kSettings, "model-name", 10s));
          alice.keys().type("loopback-model");
          alice.keys().key("Return");
          ASSERT_TRUE(alice.wait_for(kSettings, "summarizer", 10s)) << "the model was not added";
          run.pictures("alice-summary-provider");

          ASSERT_TRUE(alice.click(kHome, "summary-start", 10s)) << "no Summarize offer";
          const std::string summary = stored_summary(alice);
          EXPECT_NE(summary.find("speech recognition"), std::string::npos)
              << "alice's past call keeps no summary: " << summary;
          ASSERT_TRUE(alice.wait_for(kHome, "summary-copy", 10s)) << "the summary is not shown";
          // The request carried the call's transcript.
          std::string sent;
          int listed = 0;
          for (const auto& request : provider.requests()) {
            if (request.path() == "/v1/chat/completions") sent += request.body;
            listed += request.method == "GET" && request.path() == "/v1/models";
          }
          EXPECT_GE(listed, 1) << "the settings did not list the provider's models";
          for (char& c : sent) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          EXPECT_GE(words_heard(sent, kAliceWords), 1)
              << "the prompt lacks alice's words: " << sent;
        });
  }

  // The programs' and the server's logs go with the pictures.
  run.finish("two-person call", {folder / "devserver.log"});
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace desktop_test
