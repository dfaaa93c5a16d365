// Reading the fields of peer messages out of a scanned `WireValue`.
//
// Peer messages are tagged by a member "type" that may stand anywhere among the members; the
// other members are held and then read as the fields of the kind the tag names:
//
//   auto tagged = read_tagged(root, "PokeMessage", kKinds);
//   if (!tagged) return error;
//   FieldSlots fields(kOverFields);
//   if (auto status = fields.fill(*tagged, "struct variant PokeMessage::Over with 3 elements");
//   ...) auto room = fields.required_string(0);
//
// A record may also come as an array of its fields in declared order (accepted, never written).
// Keys that name no field are skipped; a field given twice is refused. No JSON type is turned
// into another. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/wire_json.h"

namespace orvix_core::call {

struct TaggedMessage {
  std::size_t kind = 0;  // index into the kind names given to read_tagged
  bool array_form = false;
  std::vector<std::pair<std::string_view, const WireValue*>> members;  // object form
  std::vector<const WireValue*> items;                                 // array form
};

// Finds the kind of an internally tagged message. Errors carry the position of the fault.
[[nodiscard]] WireResult<TaggedMessage> read_tagged(const WireValue& root,
                                                    std::string_view enum_name,
                                                    std::span<const std::string_view> kinds);

// The fields of one record, by declared index.
class FieldSlots {
 public:
  explicit FieldSlots(std::span<const std::string_view> keys) : keys_(keys), slots_(keys.size()) {}

  // Takes the fields from an object's members or an array's items. `too_few` is the expectation
  // named when the array form stops before `required_count` fields.
  [[nodiscard]] std::expected<void, WireError> fill(const TaggedMessage& message,
                                                    std::string_view too_few,
                                                    std::size_t required_count);
  // The same for a record that is a plain object or array (a transcript line).
  [[nodiscard]] std::expected<void, WireError> fill(const WireValue& record,
                                                    std::string_view too_few,
                                                    std::size_t required_count);

  [[nodiscard]] const WireValue* at(std::size_t index) const { return slots_[index]; }
  [[nodiscard]] WireError missing(std::size_t index) const;

  [[nodiscard]] WireResult<std::uint64_t> required_u64(std::size_t index) const;
  [[nodiscard]] WireResult<std::string> required_string(std::size_t index) const;
  [[nodiscard]] WireResult<bool> required_bool(std::size_t index) const;
  // Absent and null both give nullopt.
  [[nodiscard]] WireResult<std::optional<std::uint64_t>> optional_u64(std::size_t index) const;
  [[nodiscard]] WireResult<std::optional<std::string>> optional_string(std::size_t index) const;

 private:
  std::expected<void, WireError> fill_members(
      const std::vector<std::pair<std::string_view, const WireValue*>>& members);
  std::expected<void, WireError> fill_items(const std::vector<const WireValue*>& items,
                                            std::string_view too_few, std::size_t required_count);

  std::span<const std::string_view> keys_;
  std::vector<const WireValue*> slots_;
};

[[nodiscard]] WireResult<std::uint64_t> wire_u64(const WireValue& value);
[[nodiscard]] WireResult<std::string> wire_string(const WireValue& value);
[[nodiscard]] WireResult<bool> wire_bool(const WireValue& value);
[[nodiscard]] WireError invalid_type(const WireValue& found, std::string_view expected);

}  // namespace orvix_core::call
