#pragma once

// The four settings sections of the local store. Each field's default is the value a file
// written before the field existed reads as, and the value of a fresh store.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvix_core::store {

// Section `call`.
struct CallSettings {
  bool hold_to_talk = true;
  bool muted_beep = true;
  bool caption_line = true;
  bool bubble_each = false;
  // The devices calls use, by the system's name for them (the sound server's source and sink
  // names, the camera's /dev/video path); none: the system default.
  std::optional<std::string> microphone;
  std::optional<std::string> speaker;
  std::optional<std::string> camera;
  // What the person chose in the desktop's screen-sharing dialog at the last share (a Wayland
  // desktop's restore token), so that the next share starts from it without asking; none: ask.
  // Never logged.
  std::optional<std::string> screen_choice;
  bool operator==(const CallSettings&) const = default;
};

// Section `recording`.
struct RecordingSettings {
  bool screen_first = false;
  bool each_voice = false;
  std::optional<std::string> folder;  // none: the default recordings folder
  bool operator==(const RecordingSettings&) const = default;
};

// Section `transcription`.
struct TranscriptionSettings {
  std::optional<std::string> language;  // two-letter code; none: detect automatically
  std::optional<std::string> model;     // speech-model catalogue id
  bool keep_window_closed = false;
  bool accept_asks = false;
  bool operator==(const TranscriptionSettings&) const = default;
};

// A model set up under a connected language-model provider.
struct ModelSetup {
  std::uint64_t id = 0;  // Unix milliseconds when it was added; unique over all providers
  std::string model;
  std::optional<std::string> effort;  // none: the provider's default
  bool operator==(const ModelSetup&) const = default;
};

// A language-model provider the user connected.
struct ConnectedProvider {
  std::string id;        // provider table id ("openai", "custom", ...)
  std::string base_url;  // empty: the provider's default address
  std::vector<ModelSetup> models;
  bool operator==(const ConnectedProvider&) const = default;
};

// Section `summaries`.
struct SummarySettings {
  std::vector<ConnectedProvider> providers;
  std::optional<std::uint64_t> summarizer;  // id of the ModelSetup that writes summaries
  std::string instructions;
  bool operator==(const SummarySettings&) const = default;
};

}  // namespace orvix_core::store
