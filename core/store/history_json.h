#pragma once

// JSON form of the history records. Readers follow json::RecordReader's rules; the writers
// give the store's key order. The history is the one place where absent values are left out
// instead of written as null: `traffic_principal` and `room_sid` when absent, `traffic` when
// empty. Pure code; any thread.

#include "core/json/record_reader.h"
#include "core/json/text_writer.h"
#include "core/store/history.h"

namespace orvix_core::store {

[[nodiscard]] json::Status read(const json::Value& v, CallEventKind& out);
[[nodiscard]] json::Status read(const json::Value& v, Traffic& out);
[[nodiscard]] json::Status read(const json::Value& v, CallEvent& out);
[[nodiscard]] json::Status read(const json::Value& v, RecordingFile& out);
[[nodiscard]] json::Status read(const json::Value& v, SaidLine& out);
[[nodiscard]] json::Status read(const json::Value& v, Summary& out);
[[nodiscard]] json::Status read(const json::Value& v, HistoryItem& out);

void write(json::TextWriter& w, CallEventKind kind);
void write(json::TextWriter& w, const Traffic& traffic);
void write(json::TextWriter& w, const CallEvent& event);
void write(json::TextWriter& w, const RecordingFile& recording);
void write(json::TextWriter& w, const SaidLine& line);
void write(json::TextWriter& w, const Summary& summary);
void write(json::TextWriter& w, const HistoryItem& item);

// Reads one past call; the store's loader reads every element of `history` with it.
[[nodiscard]] json::Result<HistoryItem> deserialize_history_item(const json::Value& v);

}  // namespace orvix_core::store
