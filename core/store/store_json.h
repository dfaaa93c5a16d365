#pragma once

// The text of "local.json": the `Store` in the indented form of json/text_writer.h, and the strict
// reading of it. Pure code; any thread.

#include <string>
#include <string_view>

#include "core/json/record_reader.h"
#include "core/json/text_writer.h"
#include "core/store/store.h"

namespace orvix_core::store {

[[nodiscard]] json::Status read(const json::Value& v, Store& out);
void write(json::TextWriter& w, const Store& store);

// Spaces per level of the file's indented form.
inline constexpr int kStoreIndent = 2;

// Reads the whole text of "local.json". `rooms` and `history` are required; every other
// absent key takes its default. Any fault anywhere refuses the whole text.
[[nodiscard]] json::Result<Store> read_store(std::string_view text);
// The same, for a text this call may drop once it is parsed, so that a large store is never
// held as text, parsed value and records at once.
[[nodiscard]] json::Result<Store> read_owned_store(std::string&& text);

// The text of "local.json" for `store`; never fails (see json/text_writer.h on ill-formed UTF-8).
[[nodiscard]] std::string write_store(const Store& store);

}  // namespace orvix_core::store
