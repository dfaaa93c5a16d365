#pragma once

// JSON form of the settings sections: every key written in the section's order, null for an
// absent optional value; absent keys read as their defaults. Pure code; any thread.

#include "core/json/record_reader.h"
#include "core/json/text_writer.h"
#include "core/store/settings.h"

namespace orvix_core::store {

[[nodiscard]] json::Status read(const json::Value& v, CallSettings& out);
[[nodiscard]] json::Status read(const json::Value& v, RecordingSettings& out);
[[nodiscard]] json::Status read(const json::Value& v, TranscriptionSettings& out);
[[nodiscard]] json::Status read(const json::Value& v, ModelSetup& out);
[[nodiscard]] json::Status read(const json::Value& v, ConnectedProvider& out);
[[nodiscard]] json::Status read(const json::Value& v, SummarySettings& out);

void write(json::TextWriter& w, const CallSettings& settings);
void write(json::TextWriter& w, const RecordingSettings& settings);
void write(json::TextWriter& w, const TranscriptionSettings& settings);
void write(json::TextWriter& w, const ModelSetup& setup);
void write(json::TextWriter& w, const ConnectedProvider& provider);
void write(json::TextWriter& w, const SummarySettings& settings);

}  // namespace orvix_core::store
