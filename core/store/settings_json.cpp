#include "core/store/settings_json.h"

#include <string_view>

namespace orvix_core::store {

using json::RecordReader;
using json::Status;
using json::TextWriter;
using json::Value;

Status read(const Value& v, CallSettings& out) {
  static constexpr std::string_view kKeys[] = {"hold_to_talk", "muted_beep", "caption_line",
                                               "bubble_each",  "microphone", "speaker",
                                               "camera",       "screen_choice"};
  out = CallSettings{};
  RecordReader r(v, "struct CallSettings", kKeys);
  r.optional(0, out.hold_to_talk).optional(1, out.muted_beep).optional(2, out.caption_line);
  r.optional(3, out.bubble_each).optional(4, out.microphone).optional(5, out.speaker);
  r.optional(6, out.camera).optional(7, out.screen_choice);
  return r.finish();
}

Status read(const Value& v, RecordingSettings& out) {
  static constexpr std::string_view kKeys[] = {"screen_first", "each_voice", "folder"};
  out = RecordingSettings{};
  RecordReader r(v, "struct RecordingSettings", kKeys);
  r.optional(0, out.screen_first).optional(1, out.each_voice).optional(2, out.folder);
  return r.finish();
}

Status read(const Value& v, TranscriptionSettings& out) {
  static constexpr std::string_view kKeys[] = {"language", "model", "keep_window_closed",
                                               "accept_asks"};
  out = TranscriptionSettings{};
  RecordReader r(v, "struct TranscriptionSettings", kKeys);
  r.optional(0, out.language).optional(1, out.model).optional(2, out.keep_window_closed);
  r.optional(3, out.accept_asks);
  return r.finish();
}

Status read(const Value& v, ModelSetup& out) {
  static constexpr std::string_view kKeys[] = {"id", "model", "effort"};
  out = ModelSetup{};
  RecordReader r(v, "struct ModelSetup", kKeys);
  r.required(0, out.id).required(1, out.model).optional(2, out.effort);
  return r.finish();
}

Status read(const Value& v, ConnectedProvider& out) {
  static constexpr std::string_view kKeys[] = {"id", "base_url", "models"};
  out = ConnectedProvider{};
  RecordReader r(v, "struct ConnectedProvider", kKeys);
  r.required(0, out.id).optional(1, out.base_url).optional(2, out.models);
  return r.finish();
}

Status read(const Value& v, SummarySettings& out) {
  static constexpr std::string_view kKeys[] = {"providers", "summarizer", "instructions"};
  out = SummarySettings{};
  RecordReader r(v, "struct SummarySettings", kKeys);
  r.optional(0, out.providers).optional(1, out.summarizer).optional(2, out.instructions);
  return r.finish();
}

void write(TextWriter& w, const CallSettings& settings) {
  w.begin_object();
  w.member("hold_to_talk", settings.hold_to_talk);
  w.member("muted_beep", settings.muted_beep);
  w.member("caption_line", settings.caption_line);
  w.member("bubble_each", settings.bubble_each);
  // Written only when chosen: a store that never chose keeps the bytes it always had.
  if (settings.microphone) w.member("microphone", settings.microphone);
  if (settings.speaker) w.member("speaker", settings.speaker);
  if (settings.camera) w.member("camera", settings.camera);
  if (settings.screen_choice) w.member("screen_choice", settings.screen_choice);
  w.end_object();
}

void write(TextWriter& w, const RecordingSettings& settings) {
  w.begin_object();
  w.member("screen_first", settings.screen_first);
  w.member("each_voice", settings.each_voice);
  w.member("folder", settings.folder);
  w.end_object();
}

void write(TextWriter& w, const TranscriptionSettings& settings) {
  w.begin_object();
  w.member("language", settings.language);
  w.member("model", settings.model);
  w.member("keep_window_closed", settings.keep_window_closed);
  w.member("accept_asks", settings.accept_asks);
  w.end_object();
}

void write(TextWriter& w, const ModelSetup& setup) {
  w.begin_object();
  w.member("id", setup.id);
  w.member("model", setup.model);
  w.member("effort", setup.effort);
  w.end_object();
}

void write(TextWriter& w, const ConnectedProvider& provider) {
  w.begin_object();
  w.member("id", provider.id);
  w.member("base_url", provider.base_url);
  w.key("models");
  json::write_list(w, provider.models);
  w.end_object();
}

void write(TextWriter& w, const SummarySettings& settings) {
  w.begin_object();
  w.key("providers");
  json::write_list(w, settings.providers);
  w.member("summarizer", settings.summarizer);
  w.member("instructions", settings.instructions);
  w.end_object();
}

}  // namespace orvix_core::store
