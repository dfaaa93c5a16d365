/*
 * Reads typed fields from a scanned value in three steps: read_tagged finds the kind and sets the
 * other values aside, FieldSlots::fill matches them to declared keys, and the typed getters
 * convert one slot at a time. Nothing is copied until a getter runs: tagged messages and slots
 * hold pointers into the scanned tree, and slots view the caller's key list, so both must outlive
 * them. Errors from read_tagged carry a position; those from filling and from the getters don't.
 */
#include "core/call/wire_fields.h"

namespace orvix_core::call {
namespace {

std::unexpected<WireError> fail(std::string text) {
  return std::unexpected(WireError{std::move(text)});
}

std::unexpected<WireError> fail_at(std::string text, const WirePosition& at) {
  return fail(std::move(text) + position_suffix(at));
}

// Words the choice by count: "`a`", "`a` or `b`", or "one of `a`, `b`, `c`".
std::string expected_kinds(std::span<const std::string_view> kinds) {
  const auto quoted = [](std::string_view k) { return "`" + std::string(k) + "`"; };
  if (kinds.size() == 1) return quoted(kinds[0]);
  if (kinds.size() == 2) return quoted(kinds[0]) + " or " + quoted(kinds[1]);
  std::string text = "one of ";
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) text += ", ";
    text += quoted(kinds[i]);
  }
  return text;
}

// Gives the index of the exactly matching name, so the order of `kinds` decides what the number
// means to the caller.
WireResult<std::size_t> read_kind(const WireValue& value, std::span<const std::string_view> kinds) {
  if (value.kind != WireValue::Kind::String) {
    return fail_at(invalid_type(value, "variant identifier").text, value.at);
  }
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (value.text == kinds[i]) return i;
  }
  return fail_at("unknown variant `" + value.text + "`, expected " + expected_kinds(kinds),
                 value.at);
}

std::string elements_in_sequence(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " element in sequence" : " elements in sequence");
}

}  // namespace

WireError invalid_type(const WireValue& found, std::string_view expected) {
  return WireError{"invalid type: " + describe_wire(found) + ", expected " + std::string(expected)};
}

WireResult<TaggedMessage> read_tagged(const WireValue& root, std::string_view enum_name,
                                      std::span<const std::string_view> kinds) {
  TaggedMessage message;
  if (root.kind == WireValue::Kind::Array) {
    message.array_form = true;
    // An empty array has no element to blame, so the error points at its end.
    if (root.items.empty()) return fail_at("missing field `type`", root.end);
    auto kind = read_kind(root.items.front(), kinds);
    if (!kind) return std::unexpected(kind.error());
    message.kind = *kind;
    // Starts after the tag, so that items[0] is the first declared field: ["over", "r1", 5] leaves
    // "r1" and 5 as fields 0 and 1.
    for (std::size_t i = 1; i < root.items.size(); ++i) message.items.push_back(&root.items[i]);
    return message;
  }
  if (root.kind != WireValue::Kind::Object) {
    return fail_at(invalid_type(root, "internally tagged enum " + std::string(enum_name)).text,
                   root.at);
  }
  bool have_kind = false;
  for (const auto& [key, value] : root.members) {
    if (key == "type") {
      // A second tag is refused even when it repeats the same kind.
      if (have_kind) return fail_at("duplicate field `type`", value.at);
      auto kind = read_kind(value, kinds);
      if (!kind) return std::unexpected(kind.error());
      message.kind = *kind;
      have_kind = true;
      continue;
    }
    // The loop binds by reference, so the stored pointer leads into `root` and not to a temporary.
    message.members.emplace_back(key, &value);
  }
  if (!have_kind) return fail_at("missing field `type`", root.end);
  return message;
}

// The length expectations apply to the array form only. An object lacking a field fills
// successfully, and the gap shows when a required getter meets the null slot.
std::expected<void, WireError> FieldSlots::fill(const TaggedMessage& message,
                                                std::string_view too_few,
                                                std::size_t required_count) {
  if (message.array_form) return fill_items(message.items, too_few, required_count);
  return fill_members(message.members);
}

std::expected<void, WireError> FieldSlots::fill(const WireValue& record, std::string_view too_few,
                                                std::size_t required_count) {
  if (record.kind == WireValue::Kind::Array) {
    std::vector<const WireValue*> items;
    for (const auto& item : record.items) items.push_back(&item);
    return fill_items(items, too_few, required_count);
  }
  std::vector<std::pair<std::string_view, const WireValue*>> members;
  for (const auto& [key, value] : record.members) members.emplace_back(key, &value);
  return fill_members(members);
}

// A slot that is already set marks a duplicate, so an instance can be filled from an object only
// once. The test is on the pointer, so a key given first as null and then with a value is also
// refused.
std::expected<void, WireError> FieldSlots::fill_members(
    const std::vector<std::pair<std::string_view, const WireValue*>>& members) {
  for (const auto& [key, value] : members) {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (key != keys_[i]) continue;
      if (slots_[i] != nullptr) return fail("duplicate field `" + std::string(key) + "`");
      slots_[i] = value;
    }
  }
  return {};
}

// Both length checks come before the first write, which keeps the index within the slots. With
// three keys and two required, one item fails with `too_few`, four fail with "expected 3 elements
// in sequence", and two leave the last slot null, as if absent.
std::expected<void, WireError> FieldSlots::fill_items(const std::vector<const WireValue*>& items,
                                                      std::string_view too_few,
                                                      std::size_t required_count) {
  if (items.size() < required_count) {
    return fail("invalid length " + std::to_string(items.size()) + ", expected " +
                std::string(too_few));
  }
  if (items.size() > keys_.size()) {
    return fail("invalid length " + std::to_string(items.size()) + ", expected " +
                elements_in_sequence(keys_.size()));
  }
  for (std::size_t i = 0; i < items.size(); ++i) slots_[i] = items[i];
  return {};
}

// `index` isn't checked here or in the getters; it must be below the number of keys.
WireError FieldSlots::missing(std::size_t index) const {
  return WireError{"missing field `" + std::string(keys_[index]) + "`"};
}

// Only an absent field counts as missing. An explicit null fills the slot and fails in wire_u64 as
// an invalid type; the string and bool getters behave alike.
WireResult<std::uint64_t> FieldSlots::required_u64(std::size_t index) const {
  if (slots_[index] == nullptr) return std::unexpected(missing(index));
  return wire_u64(*slots_[index]);
}

WireResult<std::string> FieldSlots::required_string(std::size_t index) const {
  if (slots_[index] == nullptr) return std::unexpected(missing(index));
  return wire_string(*slots_[index]);
}

WireResult<bool> FieldSlots::required_bool(std::size_t index) const {
  if (slots_[index] == nullptr) return std::unexpected(missing(index));
  return wire_bool(*slots_[index]);
}

WireResult<std::optional<std::uint64_t>> FieldSlots::optional_u64(std::size_t index) const {
  const WireValue* value = slots_[index];
  // This nullopt is a successful result, distinct from the error returned for a value of the wrong
  // type.
  if (value == nullptr || value->kind == WireValue::Kind::Null) return std::nullopt;
  auto number = wire_u64(*value);
  if (!number) return std::unexpected(number.error());
  return *number;
}

WireResult<std::optional<std::string>> FieldSlots::optional_string(std::size_t index) const {
  const WireValue* value = slots_[index];
  if (value == nullptr || value->kind == WireValue::Kind::Null) return std::nullopt;
  auto text = wire_string(*value);
  if (!text) return std::unexpected(text.error());
  // The explicit move avoids a copy, since `*text` isn't a plain local that a return would move by
  // itself.
  return std::move(*text);
}

WireResult<std::uint64_t> wire_u64(const WireValue& value) {
  if (value.kind == WireValue::Kind::UInt) return value.uint;
  // A signed integer has the right type but the wrong range, so it gets a different message: -3
  // gives "invalid value: integer `-3`, expected u64".
  if (value.kind == WireValue::Kind::Int) {
    return fail("invalid value: integer `" + std::to_string(value.sint) + "`, expected u64");
  }
  return std::unexpected(invalid_type(value, "u64"));
}

WireResult<std::string> wire_string(const WireValue& value) {
  if (value.kind == WireValue::Kind::String) return value.text;
  return std::unexpected(invalid_type(value, "a string"));
}

WireResult<bool> wire_bool(const WireValue& value) {
  if (value.kind == WireValue::Kind::Bool) return value.boolean;
  return std::unexpected(invalid_type(value, "a boolean"));
}

}  // namespace orvix_core::call
