/*
 * Turns lists of Member handles into plain copies: rows for the members that can transcribe, and
 * identities for those missing from a given list. Each function makes one pass and leaves the
 * entities unchanged.
 */
#include "apps/desktop/src/state/call/member_rows.h"

#include <algorithm>

#include "apps/desktop/src/state/call/member_ops.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {
namespace {

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::vector<MemberRow> collect_member_rows(const std::vector<kit::Entity<Member>>& members,
                                           kit::App& app) {
  std::vector<MemberRow> rows;
  for (const auto& handle : members) {
    const Member& member = app.read(handle);
    // This skip is what keeps the row's model pointer from ever being null.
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
    // With members a, b, c and a, c present, the result is b. Identities are copied, so the caller
    // may remove members while walking it.
    if (!contains(present, identity)) departed.push_back(identity);
  }
  return departed;
}

}  // namespace orvix_desktop::call
