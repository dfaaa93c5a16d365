/*
 * Parses a poke payload in three steps: the JSON is scanned, its tag picks the kind, and that
 * kind's reader fills a slot per known field and checks the slots one by one. The first step that
 * fails ends the parse, and its error is passed on unchanged.
 */
#include "core/call/poke_message.h"

#include "core/call/wire_fields.h"

namespace orvix_core::call {
namespace {

// The position here is the `kind` number that `deserialize_poke_message` tests: 0 for "poke", 1
// for "over".
constexpr std::string_view kKinds[] = {"poke", "over"};
// The readers address fields by position in these lists, so a reordered or inserted name needs the
// same change in the reader's indexes.
constexpr std::string_view kPokeFields[] = {"room", "room_name", "from", "at", "key"};
constexpr std::string_view kOverFields[] = {"room", "at", "key"};

// `at` and `key` have defaults, but a null in them is refused like anywhere else.
WireResult<std::uint64_t> at_or_zero(const FieldSlots& fields, std::size_t index) {
  // A null slot pointer means the field was absent; a JSON null does fill the slot and goes on to
  // `wire_u64`.
  if (fields.at(index) == nullptr) return 0;
  return wire_u64(*fields.at(index));
}

WireResult<std::string> key_or_empty(const FieldSlots& fields, std::size_t index) {
  if (fields.at(index) == nullptr) return std::string();
  return wire_string(*fields.at(index));
}

WireResult<PokeMessage> read_poke(const TaggedMessage& tagged) {
  FieldSlots fields(kPokeFields);
  if (auto filled = fields.fill(tagged, "struct variant PokeMessage::Poke with 5 elements", 3);
      !filled) {
    return std::unexpected(filled.error());
  }
  // Checked in list order, so with both `room` and `from` missing the error is the one for `room`.
  auto room = fields.required_string(0);
  if (!room) return std::unexpected(room.error());
  auto room_name = fields.required_string(1);
  if (!room_name) return std::unexpected(room_name.error());
  auto from = fields.required_string(2);
  if (!from) return std::unexpected(from.error());
  auto at = at_or_zero(fields, 3);
  if (!at) return std::unexpected(at.error());
  auto key = key_or_empty(fields, 4);
  if (!key) return std::unexpected(key.error());
  return PokeMessage{PokeMessage::Poke{std::move(*room), std::move(*room_name), std::move(*from),
                                       *at, std::move(*key)}};
}

WireResult<PokeMessage> read_over(const TaggedMessage& tagged) {
  FieldSlots fields(kOverFields);
  if (auto filled = fields.fill(tagged, "struct variant PokeMessage::Over with 3 elements", 1);
      !filled) {
    return std::unexpected(filled.error());
  }
  auto room = fields.required_string(0);
  if (!room) return std::unexpected(room.error());
  // For {"type":"over","room":"r"} both remaining slots are empty, giving `at` 0 and an empty
  // `key`.
  auto at = at_or_zero(fields, 1);
  if (!at) return std::unexpected(at.error());
  auto key = key_or_empty(fields, 2);
  if (!key) return std::unexpected(key.error());
  return PokeMessage{PokeMessage::Over{std::move(*room), *at, std::move(*key)}};
}

}  // namespace

WireResult<PokeMessage> deserialize_poke_message(std::string_view payload) {
  auto root = scan_wire_json(payload);
  if (!root) return std::unexpected(root.error());
  auto tagged = read_tagged(*root, "PokeMessage", kKinds);
  if (!tagged) return std::unexpected(tagged.error());
  // `kKinds` has two entries, so whatever isn't 0 is "over"; a third kind would need its own
  // branch here.
  return tagged->kind == 0 ? read_poke(*tagged) : read_over(*tagged);
}

}  // namespace orvix_core::call
