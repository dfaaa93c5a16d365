#pragma once

// JSON form of the settings sections: every key written in the section's order, null for an
// absent optional value; absent keys read as their defaults. Pure code; any thread.

#include "core/json/record_reader.h"
#include "core/store/settings.h"

namespace orvix_core::store {

[[nodiscard]] json::Status read(const json::Value& v, CallSettings& out);
[[nodiscard]] json::Status read(const json::Value& v, RecordingSettings& out);
[[nodiscard]] json::Status read(const json::Value& v, TranscriptionSettings& out);
[[nodiscard]] json::Status read(const json::Value& v, ModelSetup& out);
[[nodiscard]] json::Status read(const json::Value& v, ConnectedProvider& out);
[[nodiscard]] json::Status read(const json::Value& v, SummarySettings& out);

[[nodiscard]] json::Value to_json(const CallSettings& settings);
[[nodiscard]] json::Value to_json(const RecordingSettings& settings);
[[nodiscard]] json::Value to_json(const TranscriptionSettings& settings);
[[nodiscard]] json::Value to_json(const ModelSetup& setup);
[[nodiscard]] json::Value to_json(const ConnectedProvider& provider);
[[nodiscard]] json::Value to_json(const SummarySettings& settings);

}  // namespace orvix_core::store
