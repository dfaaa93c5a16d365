// What the call's views read out of its Members and Screens: every member with the user first,
// the members that can be asked to transcribe (and their ask buttons), the members that left
// while the connection was down, the members the widget shows, the screens that have a window of
// their own, and the data usage of one run of a room on the media server.
//
// Main thread, inside renders and updates. The readers never change an entity; their output
// keeps the order of their input.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/desktop/src/state/call/call.h"
#include "platform/kit/element.h"

namespace orvix_desktop::call {

// A member that can be asked to transcribe, and the speech model it would use.
struct MemberRow {
  std::string identity;
  std::string name;
  const orvix_core::models::SpeechModel* model = nullptr;  // never null
};

// `first` (the user's own Member) when given, then `members` in order.
[[nodiscard]] std::vector<kit::Entity<Member>> all_member_handles(
    const std::optional<kit::Entity<Member>>& first,
    const std::vector<kit::Entity<Member>>& members);

// One row per member that announced a speech model, in list order.
[[nodiscard]] std::vector<MemberRow> collect_member_rows(
    const std::vector<kit::Entity<Member>>& members, kit::App& app);

// The identities of `members` that are not in `present`, in member order.
[[nodiscard]] std::vector<std::string> collect_departed_identities(
    const std::vector<kit::Entity<Member>>& members, const std::vector<std::string>& present,
    kit::App& app);

// Members with a camera whose identity is not in `taken`.
[[nodiscard]] std::vector<kit::Entity<Member>> video_candidates(
    const std::vector<kit::Entity<Member>>& members, const std::set<std::string>& taken,
    kit::App& app);

// The screens that have a window of their own, with the window their request came from.
[[nodiscard]] std::vector<std::pair<kit::Entity<Screen>, std::optional<kit::AnyWindowHandle>>>
screens_for_windows(const std::vector<kit::Entity<Screen>>& screens,
                    const std::map<ScreenKey, std::optional<kit::AnyWindowHandle>>& windows,
                    kit::App& app);

// Where data usage of one room session is looked for: `front` first, then the traffic of every
// past call of `room_id` made by `principal` (none without a principal), then `back`.
struct SidTrafficSearch {
  const std::vector<orvix_core::store::Traffic>* wanted = nullptr;  // the sessions wanted
  const std::vector<orvix_core::store::HistoryItem>* past_calls = nullptr;
  std::string room_id;
  std::optional<std::string> principal;
  const std::vector<orvix_core::store::Traffic>* front = nullptr;
  const std::vector<orvix_core::store::Traffic>* back = nullptr;
};

// The records of the search whose session id is one of the wanted ones; records without a
// session id never count.
[[nodiscard]] std::vector<const orvix_core::store::Traffic*> sid_traffic(
    const SidTrafficSearch& search);

}  // namespace orvix_desktop::call
