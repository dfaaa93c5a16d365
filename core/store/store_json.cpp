#include "core/store/store_json.h"

#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/json/record_fields.h"
#include "core/json/record_text.h"
#include "core/json/strict_reader.h"
#include "core/store/history_json.h"
#include "core/store/service_records_json.h"
#include "core/store/settings_json.h"

namespace orvix_core::store {
namespace {

using json::Status;
using json::TextWriter;
using json::Value;

// The hidden rooms are stored as lists; repeats collapse into the set.
constexpr std::tuple kStoreFields{
    json::optional("name", &Store::name),
    json::required("rooms", &Store::rooms),
    json::optional("rooms_principal", &Store::rooms_principal),
    json::optional("bookmarks", &Store::bookmarks),
    json::optional("hidden_rooms", &Store::hidden_rooms),
    json::required("history", &Store::history),
    json::optional("transcription", &Store::transcription),
    json::optional("recording", &Store::recording),
    json::optional("call", &Store::call),
    json::optional("summaries", &Store::summaries),
};

}  // namespace

Status read(const Value& v, Store& out) {
  return json::read_fields(v, "struct Store", kStoreFields, out);
}

void write(TextWriter& w, const Store& store) { json::write_fields(w, kStoreFields, store); }

namespace {

// Reads the text with the history read call by call as it is parsed, so that a long history
// is never held as a whole tree beside its records; `owned`, when given, is the text itself
// and is dropped once parsed.
json::Result<Store> read_store_text(std::string_view text, std::string* owned) {
  std::vector<HistoryItem> history;
  const json::StreamedMember calls{"history", [&history](Value&& call) -> Status {
                                     auto item = deserialize_history_item(call);
                                     if (!item) return std::unexpected(std::move(item.error()));
                                     history.push_back(std::move(*item));
                                     return {};
                                   }};
  auto value = json::parse_strict(text, calls);
  if (owned != nullptr) std::string().swap(*owned);
  if (!value) return std::unexpected(std::move(value.error()));
  auto store = json::read_as<Store>(*value);
  // A store in the short array form, or without the key, keeps what the reader found.
  if (store && !history.empty()) store->history = std::move(history);
  return store;
}

}  // namespace

json::Result<Store> read_store(std::string_view text) { return read_store_text(text, nullptr); }

json::Result<Store> read_owned_store(std::string&& text) { return read_store_text(text, &text); }

std::string write_store(const Store& store) { return json::to_text(store, kStoreIndent); }

}  // namespace orvix_core::store
