/*
 * Converts the settings sections of the local store to and from JSON, with one field table per
 * struct serving both directions. Summaries nest: their providers hold model setups, each level
 * with its own table and overloads. The key strings are the file format: renaming one makes values
 * in existing files read as their defaults, or fail where the key is required.
 */
#include "core/store/settings_json.h"

#include <string_view>
#include <tuple>

#include "core/json/record_fields.h"

namespace orvix_core::store {

using json::Status;
using json::TextWriter;
using json::Value;

namespace {

// A missing key leaves the default from settings.h, so an absent "hold_to_talk" reads as true but
// an absent "bubble_each" as false. Changing a default there changes how older files read.
constexpr std::tuple kCallSettingsFields{
    json::optional("hold_to_talk", &CallSettings::hold_to_talk),
    json::optional("muted_beep", &CallSettings::muted_beep),
    json::optional("caption_line", &CallSettings::caption_line),
    json::optional("bubble_each", &CallSettings::bubble_each),
    // Written only when chosen: a store that never chose keeps the bytes it always had.
    json::when_set("microphone", &CallSettings::microphone),
    json::when_set("speaker", &CallSettings::speaker),
    json::when_set("camera", &CallSettings::camera),
    json::when_set("screen_choice", &CallSettings::screen_choice),
};

// Unlike the devices of a call, `folder` is written even when none is chosen, as null.
constexpr std::tuple kRecordingSettingsFields{
    json::optional("screen_first", &RecordingSettings::screen_first),
    json::optional("each_voice", &RecordingSettings::each_voice),
    json::optional("folder", &RecordingSettings::folder),
};

constexpr std::tuple kTranscriptionSettingsFields{
    json::optional("language", &TranscriptionSettings::language),
    json::optional("model", &TranscriptionSettings::model),
    json::optional("keep_window_closed", &TranscriptionSettings::keep_window_closed),
    json::optional("accept_asks", &TranscriptionSettings::accept_asks),
};

// `id` is required because SummarySettings::summarizer refers to a setup by this number; a setup
// without it could not be chosen.
constexpr std::tuple kModelSetupFields{
    json::required("id", &ModelSetup::id),
    json::required("model", &ModelSetup::model),
    json::optional("effort", &ModelSetup::effort),
};

// Only the provider's id must be present; without the other keys it has the default address and no
// models.
constexpr std::tuple kConnectedProviderFields{
    json::required("id", &ConnectedProvider::id),
    json::optional("base_url", &ConnectedProvider::base_url),
    json::optional("models", &ConnectedProvider::models),
};

// `summarizer` is stored as a bare id. Reading does not look it up among the providers, so code
// that uses it must handle an id that matches no setup.
constexpr std::tuple kSummarySettingsFields{
    json::optional("providers", &SummarySettings::providers),
    json::optional("summarizer", &SummarySettings::summarizer),
    json::optional("instructions", &SummarySettings::instructions),
};

}  // namespace

Status read(const Value& v, CallSettings& out) {
  return json::read_fields(v, "struct CallSettings", kCallSettingsFields, out);
}
Status read(const Value& v, RecordingSettings& out) {
  return json::read_fields(v, "struct RecordingSettings", kRecordingSettingsFields, out);
}
Status read(const Value& v, TranscriptionSettings& out) {
  return json::read_fields(v, "struct TranscriptionSettings", kTranscriptionSettingsFields, out);
}
Status read(const Value& v, ModelSetup& out) {
  return json::read_fields(v, "struct ModelSetup", kModelSetupFields, out);
}
Status read(const Value& v, ConnectedProvider& out) {
  return json::read_fields(v, "struct ConnectedProvider", kConnectedProviderFields, out);
}
// One faulty model setup fails its provider and with it this whole section, since errors pass up
// through the nested readers.
Status read(const Value& v, SummarySettings& out) {
  return json::read_fields(v, "struct SummarySettings", kSummarySettingsFields, out);
}

// The length of the output varies: fresh settings give the four switches only, and choosing a
// microphone adds a fifth key.
void write(TextWriter& w, const CallSettings& settings) {
  json::write_fields(w, kCallSettingsFields, settings);
}
void write(TextWriter& w, const RecordingSettings& settings) {
  json::write_fields(w, kRecordingSettingsFields, settings);
}
void write(TextWriter& w, const TranscriptionSettings& settings) {
  json::write_fields(w, kTranscriptionSettingsFields, settings);
}
// An absent `effort` is written as null, which reads back as none, the provider's default.
void write(TextWriter& w, const ModelSetup& setup) {
  json::write_fields(w, kModelSetupFields, setup);
}
void write(TextWriter& w, const ConnectedProvider& provider) {
  json::write_fields(w, kConnectedProviderFields, provider);
}
// Writes the providers with their models inside, so this one call covers the whole section.
void write(TextWriter& w, const SummarySettings& settings) {
  json::write_fields(w, kSummarySettingsFields, settings);
}

}  // namespace orvix_core::store
