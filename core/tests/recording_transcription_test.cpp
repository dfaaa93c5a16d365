// Recording transcription: what a request gives on this computer, one transcription at a
// time in the process, and a cancel while waiting for the turn.
#include "core/recorded/recording_transcription.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace orvix_core::recorded {
namespace {

using namespace std::chrono_literals;

RecordingTranscriptionRequest request(std::vector<std::filesystem::path> files = {}) {
  return {.model = {.id = "parakeet", .file = "parakeet.gguf"},
          .models_dir = "/models",
          .language = "en",
          .files = std::move(files)};
}

TEST(RecordingTranscription, WhatARequestGivesHere) {
  struct Case {
    const char* name;
    std::vector<std::filesystem::path> files;
    std::expected<void, std::string> opened;
    std::optional<std::string> failure;  // none: an empty transcript
    bool loads;
  };
  const Case cases[] = {
      {"audio files", {"/v/a.m4a"}, {}, "recordings are transcribed on a Mac", false},
      {"no files, models load", {}, {}, std::nullopt, true},
      {"no files, a model is missing",
       {},
       std::unexpected(std::string("loading parakeet.gguf: no such file")),
       "loading parakeet.gguf: no such file",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int loads = 0;
    std::filesystem::path model_seen, vad_seen;
    std::optional<std::string> language_seen;
    OpenModels open = [&](const std::filesystem::path& model, const std::filesystem::path& vad,
                          const std::optional<std::string>& language) {
      ++loads;
      model_seen = model;
      vad_seen = vad;
      language_seen = language;
      return c.opened;
    };
    RecordedChannel events;
    std::atomic<bool> cancel{false};
    run_recording_transcription(request(c.files), events, cancel, open);
    auto message = events.try_receive();
    ASSERT_TRUE(message);
    if (c.failure) {
      ASSERT_TRUE(std::holds_alternative<Failed>(*message));
      EXPECT_EQ(std::get<Failed>(*message).text, *c.failure);
    } else {
      ASSERT_TRUE(std::holds_alternative<Transcribed>(*message));
      EXPECT_TRUE(std::get<Transcribed>(*message).lines.empty());
    }
    EXPECT_EQ(loads, c.loads ? 1 : 0);
    if (c.loads) {
      EXPECT_EQ(model_seen, "/models/parakeet.gguf");
      EXPECT_EQ(vad_seen, "/models/silero-vad-v6.2-F32.gguf");
      EXPECT_EQ(language_seen, "en");
    }
    EXPECT_FALSE(events.try_receive()) << "exactly one message";
  }
}

TEST(RecordingTranscription, OneAtATimeAndACancelWhileWaitingSendsNothing) {
  // The first holds the slot while its models load.
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<bool> first_loading{false};
  auto first = spawn_recording_transcription(request(), [&](auto&&...) {
    first_loading = true;
    released.wait();
    return std::expected<void, std::string>{};
  });
  while (!first_loading) std::this_thread::sleep_for(1ms);

  auto second = spawn_recording_transcription(
      request({"/v/a.m4a"}), [](auto&&...) { return std::expected<void, std::string>{}; });
  auto cancelled = spawn_recording_transcription(
      request({"/v/b.m4a"}), [](auto&&...) { return std::expected<void, std::string>{}; });
  cancelled.cancel->store(true);
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_FALSE(cancelled.events->receive()) << "a cancelled wait ends without a message";
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(second.events->try_receive()) << "the second waits for the first";

  release.set_value();
  auto first_message = first.events->receive();
  ASSERT_TRUE(first_message && std::holds_alternative<Transcribed>(*first_message));
  auto second_message = second.events->receive();
  ASSERT_TRUE(second_message && std::holds_alternative<Failed>(*second_message));
  EXPECT_FALSE(second.events->receive()) << "the channel closes after the one message";
}

}  // namespace
}  // namespace orvix_core::recorded
