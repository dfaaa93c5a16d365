/*
 * Decides which changes outside the widget make it render again. The view is attached once; from
 * then on each change of the call runs the poke check and brings the member watches up to date.
 * Each watched member has a stored digest, and its notifications reach the render only when that
 * digest changes.
 */
#include "apps/desktop/src/windows/widget/call_watch.h"

#include <set>
#include <utility>

#include "apps/desktop/src/windows/widget/capsule/layout_tick.h"
#include "apps/desktop/src/windows/widget/capsule/member_digest.h"
#include "apps/desktop/src/windows/widget/closing.h"
#include "apps/desktop/src/windows/widget/docking/tucked_tab.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::widget {

void watch_capsule_members(Capsule& capsule, kit::Context<Capsule>& cx) {
  kit::App& app = cx.app();
  const call::Call& call = app.read(capsule.call);
  std::vector<kit::Entity<call::Member>> members{call.me};
  members.insert(members.end(), call.members.begin(), call.members.end());
  // Collects everyone now in the call; whatever the two maps hold beyond this set is dropped at
  // the end.
  std::set<kit::EntityId> present;
  for (const kit::Entity<call::Member>& member : members) {
    present.insert(member.id());
    // This runs at every change of the call, so a member already watched keeps the digest and the
    // observation it has.
    if (capsule.member_digests.contains(member.id())) continue;
    capsule.member_digests.emplace(member.id(), widget::member_digest(app.read(member)));
    // The closure holds the member weakly, so watching someone does not keep their entity alive
    // after they leave.
    capsule.member_observations.insert_or_assign(
        member.id(), cx.observe(member, [id = member.id(), weak = member.downgrade()](
                                            Capsule& c, kit::Context<Capsule>& mcx) {
          const std::optional<kit::Entity<call::Member>> strong = weak.upgrade();
          if (!strong) return;
          if (widget::note_member_digest(c.member_digests, id,
                                         widget::member_digest(mcx.app().read(*strong)))) {
            mcx.notify();
          }
        }));
  }
  std::erase_if(capsule.member_digests,
                [&](const auto& entry) { return !present.contains(entry.first); });
  std::erase_if(capsule.member_observations,
                [&](const auto& entry) { return !present.contains(entry.first); });
}

void observe_call_for_capsule(Capsule& capsule, kit::Context<Capsule>& cx) {
  const call::Call& call = cx.app().read(capsule.call);
  // The poke check stands first because it must run even while the widget is not tucked; behind
  // the edge test, such an invitation would go unnoted.
  if (widget::note_poke_invitation(capsule.poke_seen, call.poke) && capsule.tucked_edge) {
    untuck_widget(capsule, cx);  // back to its free place, so that the poke card can show
  }
  watch_capsule_members(capsule, cx);
  cx.notify();
}

void attach_capsule_behaviour(kit::App& app, const kit::Entity<Capsule>& view) {
  app.update(view, [&](Capsule& capsule, kit::Context<Capsule>& cx) {
    const kit::Entity<call::Call> call = capsule.call;
    capsule.observers.push_back(cx.observe(call, &observe_call_for_capsule));
    const kit::Entity<transcript::Transcript> transcript = app.read(call).transcript;
    capsule.observers.push_back(cx.observe(transcript, [](Capsule& c, kit::Context<Capsule>& tcx) {
      // The caption line follows the transcript while the call is connected.
      if (tcx.app().read(c.call).leg == call::Leg::Connected) tcx.notify();
    }));
    capsule.observers.push_back(
        app.on_release(view, std::function<void(Capsule&, kit::App&)>(&on_capsule_released)));
    watch_capsule_members(capsule, cx);
  });
  // No task slot of the view holds the tick, hence the detach; it gets only a weak handle.
  app.spawn(tick_capsule_layout(app, view.downgrade())).detach();
}

}  // namespace orvix_desktop::widget
