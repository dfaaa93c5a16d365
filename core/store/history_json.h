#pragma once

// JSON form of the history records. Readers follow json::RecordReader's rules; the writers
// give the store's key order. The history is the one place where absent values are left out
// instead of written as null: `traffic_principal` and `room_sid` when absent, `traffic` when
// empty. Pure code; any thread.

#include "core/json/record_reader.h"
#include "core/store/history.h"

namespace orvix_core::store {

[[nodiscard]] json::Status read(const json::Value& v, Traffic& out);
[[nodiscard]] json::Status read(const json::Value& v, CallEvent& out);
[[nodiscard]] json::Status read(const json::Value& v, RecordingFile& out);
[[nodiscard]] json::Status read(const json::Value& v, SaidLine& out);
[[nodiscard]] json::Status read(const json::Value& v, Summary& out);
[[nodiscard]] json::Status read(const json::Value& v, HistoryItem& out);

[[nodiscard]] json::Value to_json(const Traffic& traffic);
[[nodiscard]] json::Value to_json(const CallEvent& event);
[[nodiscard]] json::Value to_json(const RecordingFile& recording);
[[nodiscard]] json::Value to_json(const SaidLine& line);
[[nodiscard]] json::Value to_json(const Summary& summary);
[[nodiscard]] json::Value to_json(const HistoryItem& item);

// Reads one past call; the store's loader reads every element of `history` with it.
[[nodiscard]] json::Result<HistoryItem> deserialize_history_item(const json::Value& v);
// The value of the store's key "history".
[[nodiscard]] json::Value serialize_history(const std::vector<HistoryItem>& history);

}  // namespace orvix_core::store
