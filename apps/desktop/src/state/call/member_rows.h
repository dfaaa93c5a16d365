// What the call's views read out of its Members: the members that can be asked to transcribe
// (and their ask buttons) and the members that left while the connection was down.
//
// Main thread, inside renders and updates. The readers never change an entity; their output
// keeps the order of their input.
#pragma once

#include <string>
#include <vector>

#include "apps/desktop/src/state/call/call.h"

namespace orvix_desktop::call {

// A member that can be asked to transcribe, and the speech model it would use.
struct MemberRow {
  std::string identity;
  std::string name;
  const orvix_core::models::SpeechModel* model = nullptr;  // never null
};

// One row per member that announced a speech model, in list order.
[[nodiscard]] std::vector<MemberRow> collect_member_rows(
    const std::vector<kit::Entity<Member>>& members, kit::App& app);

// The identities of `members` that are not in `present`, in member order.
[[nodiscard]] std::vector<std::string> collect_departed_identities(
    const std::vector<kit::Entity<Member>>& members, const std::vector<std::string>& present,
    kit::App& app);

}  // namespace orvix_desktop::call
