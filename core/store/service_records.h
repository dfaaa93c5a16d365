#pragma once

// Records that the service's JSON answers carry, besides rooms (saved_room.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/store/saved_room.h"

namespace orvix_core::store {

// The signed-in account.
struct Principal {
  std::string id;
  std::string name;
  std::string kind;  // "user" for a person's own account
  std::optional<std::string> email;
  bool operator==(const Principal&) const = default;
};

// A participant of a room.
struct Person {
  std::string id;
  std::string name;
  bool operator==(const Person&) const = default;
};

// Someone who was given access to a room.
struct Member {
  std::string id;
  std::string name;
  std::string kind;  // "guest" for someone let in through a one-time link
  bool revoked = false;
  bool operator==(const Member&) const = default;
};

// An open invitation of a room.
struct Invitation {
  std::string hash;
  std::optional<std::string> email;  // none for a one-time link
  std::int64_t expires = 0;          // Unix seconds
  bool operator==(const Invitation&) const = default;
};

// The service's answer about one room.
struct Detail {
  SavedRoom room;
  std::optional<std::vector<Person>> people;  // none differs from an empty list
  std::vector<Member> members;
  std::vector<Invitation> invites;
  bool operator==(const Detail&) const = default;
};

// The service's answer to joining a room.
struct JoinInfo {
  std::optional<std::string> room_name;
  std::string identity;  // the part before the first ":" is the principal id
  std::string url;       // media-server address
  std::string token;     // media-server access token: a secret, never logged
  std::optional<std::string> poke_key;
  bool operator==(const JoinInfo&) const = default;
};

}  // namespace orvix_core::store
