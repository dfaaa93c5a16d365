// The poke message on the topic "orvix.poke": someone asks the user of this call to come to
// another one ("poke"), or says that call is over ("over"). Clients only read it; the service
// sends it. A message counts only when its `key` is exactly the poke key of the call it arrives
// in (see `handle_poke_data`).
//
//   {"type":"poke","room":"r","room_name":"Design","from":"Ann","at":1700000000,"key":"k"}
//   {"type":"over","room":"r","at":1700000000,"key":"k"}
//
// Read with the same rules as the transcript messages; `at` missing is 0, `key` missing is the
// empty string; null is accepted in no field. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/call/wire_json.h"

namespace orvix_core::call {

inline constexpr std::string_view kPokeTopic = "orvix.poke";

struct PokeMessage {
  struct Poke {
    std::string room;
    std::string room_name;
    std::string from;
    std::uint64_t at = 0;
    std::string key;
    friend bool operator==(const Poke&, const Poke&) = default;
  };
  struct Over {
    std::string room;
    std::uint64_t at = 0;
    std::string key;
    friend bool operator==(const Over&, const Over&) = default;
  };

  std::variant<Poke, Over> kind;

  friend bool operator==(const PokeMessage&, const PokeMessage&) = default;
};

[[nodiscard]] WireResult<PokeMessage> deserialize_poke_message(std::string_view payload);

}  // namespace orvix_core::call
