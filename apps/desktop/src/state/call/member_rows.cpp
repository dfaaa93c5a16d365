#include "apps/desktop/src/state/call/member_rows.h"

#include <algorithm>

#include "apps/desktop/src/state/call/member_ops.h"
#include "platform/kit/app.h"

namespace orvix_desktop::call {
namespace {

using orvix_core::store::Traffic;

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::vector<kit::Entity<Member>> all_member_handles(
    const std::optional<kit::Entity<Member>>& first,
    const std::vector<kit::Entity<Member>>& members) {
  std::vector<kit::Entity<Member>> all;
  all.reserve(members.size() + 1);
  if (first) all.push_back(*first);
  all.insert(all.end(), members.begin(), members.end());
  return all;
}

std::vector<MemberRow> collect_member_rows(const std::vector<kit::Entity<Member>>& members,
                                           kit::App& app) {
  std::vector<MemberRow> rows;
  for (const auto& handle : members) {
    const Member& member = app.read(handle);
    if (!member.transcribe_model) continue;
    rows.push_back({member.identity, member.name, member.transcribe_model});
  }
  return rows;
}

std::vector<std::string> collect_departed_identities(
    const std::vector<kit::Entity<Member>>& members, const std::vector<std::string>& present,
    kit::App& app) {
  std::vector<std::string> departed;
  for (const auto& handle : members) {
    const std::string& identity = app.read(handle).identity;
    if (!contains(present, identity)) departed.push_back(identity);
  }
  return departed;
}

std::vector<kit::Entity<Member>> video_candidates(const std::vector<kit::Entity<Member>>& members,
                                                  const std::set<std::string>& taken,
                                                  kit::App& app) {
  std::vector<kit::Entity<Member>> out;
  for (const auto& handle : members) {
    const Member& member = app.read(handle);
    if (member.camera && !taken.contains(member.identity)) out.push_back(handle);
  }
  return out;
}

std::vector<std::pair<kit::Entity<Screen>, std::optional<kit::AnyWindowHandle>>>
screens_for_windows(const std::vector<kit::Entity<Screen>>& screens,
                    const std::map<ScreenKey, std::optional<kit::AnyWindowHandle>>& windows,
                    kit::App& app) {
  std::vector<std::pair<kit::Entity<Screen>, std::optional<kit::AnyWindowHandle>>> out;
  for (const auto& handle : screens) {
    const Screen& screen = app.read(handle);
    if (auto it = windows.find(ScreenKey{screen.identity, screen.track}); it != windows.end()) {
      out.emplace_back(handle, it->second);
    }
  }
  return out;
}

std::vector<const Traffic*> sid_traffic(const SidTrafficSearch& search) {
  std::vector<const Traffic*> out;
  auto take = [&](const std::vector<Traffic>* records) {
    if (!records || !search.wanted) return;
    for (const Traffic& record : *records) {
      if (!record.room_sid) continue;
      const bool wanted =
          std::any_of(search.wanted->begin(), search.wanted->end(),
                      [&](const Traffic& w) { return w.room_sid == record.room_sid; });
      if (wanted) out.push_back(&record);
    }
  };
  take(search.front);
  if (search.past_calls && search.principal) {
    for (const auto& past : *search.past_calls) {
      if (past.room_id == search.room_id && past.traffic_principal == search.principal) {
        take(&past.traffic);
      }
    }
  }
  take(search.back);
  return out;
}

}  // namespace orvix_desktop::call
