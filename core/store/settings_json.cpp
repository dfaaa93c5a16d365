#include "core/store/settings_json.h"

#include <string_view>

#include "core/json/record_writer.h"

namespace orvix_core::store {

using json::RecordReader;
using json::Status;
using json::Value;

Status read(const Value& v, CallSettings& out) {
  static constexpr std::string_view kKeys[] = {"hold_to_talk", "muted_beep", "caption_line",
                                               "bubble_each"};
  out = CallSettings{};
  RecordReader r(v, "struct CallSettings", kKeys);
  r.optional(0, out.hold_to_talk).optional(1, out.muted_beep).optional(2, out.caption_line);
  r.optional(3, out.bubble_each);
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

Value to_json(const CallSettings& settings) {
  Value out = Value::object();
  out["hold_to_talk"] = settings.hold_to_talk;
  out["muted_beep"] = settings.muted_beep;
  out["caption_line"] = settings.caption_line;
  out["bubble_each"] = settings.bubble_each;
  return out;
}

Value to_json(const RecordingSettings& settings) {
  Value out = Value::object();
  out["screen_first"] = settings.screen_first;
  out["each_voice"] = settings.each_voice;
  out["folder"] = json::or_null(settings.folder);
  return out;
}

Value to_json(const TranscriptionSettings& settings) {
  Value out = Value::object();
  out["language"] = json::or_null(settings.language);
  out["model"] = json::or_null(settings.model);
  out["keep_window_closed"] = settings.keep_window_closed;
  out["accept_asks"] = settings.accept_asks;
  return out;
}

Value to_json(const ModelSetup& setup) {
  Value out = Value::object();
  out["id"] = setup.id;
  out["model"] = setup.model;
  out["effort"] = json::or_null(setup.effort);
  return out;
}

Value to_json(const ConnectedProvider& provider) {
  Value out = Value::object();
  out["id"] = provider.id;
  out["base_url"] = provider.base_url;
  out["models"] = json::list(provider.models);
  return out;
}

Value to_json(const SummarySettings& settings) {
  Value out = Value::object();
  out["providers"] = json::list(settings.providers);
  out["summarizer"] = json::or_null(settings.summarizer);
  out["instructions"] = settings.instructions;
  return out;
}

}  // namespace orvix_core::store
