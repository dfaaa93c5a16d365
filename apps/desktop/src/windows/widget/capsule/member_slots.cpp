/*
 * Chooses the faces and the followed member from snapshots matched by identity.
 * `layout_widget_members` first frees the slots whose member no longer qualifies, then places the
 * remaining members strongest first, and last picks the followed member, who needs a camera and a
 * bubble that is not hidden, but no face slot. `click_face` edits the same `SlotState` and leaves
 * the slots alone, so a click takes full effect only at the next layout. The caller's `now` is the
 * only clock.
 */
#include "apps/desktop/src/windows/widget/capsule/member_slots.h"

#include <algorithm>

namespace orvix_desktop::widget {

namespace {

const SlotMember* find(std::span<const SlotMember> members, const std::string& identity) {
  for (const SlotMember& m : members) {
    if (m.identity == identity) return &m;
  }
  return nullptr;
}

// Sharers first, then speaking members, then the latest activity; no time last.
bool sorts_before(const SlotMember* a, const SlotMember* b) {
  if (a->sharer != b->sharer) return a->sharer;
  if (a->speaking != b->speaking) return a->speaking;
  return a->last_active > b->last_active;
}

// The key of a slot's strength: speaking beats silent, then any time beats none, later beats
// earlier.
bool weaker(const SlotMember& a, const SlotMember& b) {
  if (a.speaking != b.speaking) return !a.speaking;
  return a.last_active < b.last_active;
}

bool replaces(const SlotMember& candidate, const SlotMember& weakest) {
  if (candidate.sharer) return true;
  if (candidate.speaking != weakest.speaking) return candidate.speaking;
  // Between two speakers the one already in place stays, so faces do not swap while both talk.
  if (candidate.speaking) return false;
  return candidate.last_active && candidate.last_active > weakest.last_active;
}

bool is_video_candidate(const SlotMember& m, const SlotState& state) {
  return m.has_camera && !state.hidden_bubbles.contains(m.identity);
}

// The candidate with the latest activity, among those `accept` takes; no time counts as the
// earliest and the later one in call order wins a tie.
template <typename Accept>
const SlotMember* latest(std::span<const SlotMember> members, Accept accept) {
  const SlotMember* best = nullptr;
  for (const SlotMember& m : members) {
    if (!accept(m)) continue;
    if (best == nullptr || m.last_active >= best->last_active) best = &m;
  }
  return best;
}

std::optional<std::string> choose_followed(const SlotState& state,
                                           std::span<const SlotMember> members, Instant now) {
  const auto candidate = [&](const SlotMember& m) { return is_video_candidate(m, state); };
  const SlotMember* followed = state.followed ? find(members, *state.followed) : nullptr;
  const bool followed_candidate = followed != nullptr && candidate(*followed);
  const SlotMember* speaker =
      latest(members, [&](const SlotMember& m) { return candidate(m) && m.speaking && !m.muted; });
  if (speaker != nullptr) {
    // The hold covers only a member who can still be shown: losing the camera or hiding the bubble
    // ends it at once. With a follow begun at 10 s, another speaker waits until 13 s.
    if (followed_candidate && now - state.followed_since < kFollowHold) return state.followed;
    return speaker->identity;
  }
  if (followed_candidate) return state.followed;
  const SlotMember* recent = latest(members, candidate);
  if (recent == nullptr) return std::nullopt;
  return recent->identity;
}

}  // namespace

bool follow_mode(std::size_t other_members, bool bubble_each) {
  return other_members >= 3 && !bubble_each;
}

bool keeps_face_slot(const SlotMember& m, bool small, Instant now) {
  if (small || m.sharer) return true;
  if (m.muted || m.away) return false;
  if (m.speaking) return true;
  if (!m.last_active) return false;
  // A time later than `now` counts as age zero; an age of exactly 120 s still keeps the face.
  const auto age = std::max(now - *m.last_active, Instant::duration::zero());
  return age <= kShownAfterActivity;
}

bool layout_widget_members(SlotState& state, std::span<const SlotMember> members, bool bubble_each,
                           Instant now) {
  const bool small = members.size() < 3;
  const std::vector<std::string> before = state.slots;

  std::erase_if(state.slots, [&](const std::string& identity) {
    const SlotMember* m = find(members, identity);
    return m == nullptr || !keeps_face_slot(*m, small, now);
  });

  std::vector<const SlotMember*> candidates;
  for (const SlotMember& m : members) {
    if (std::ranges::find(state.slots, m.identity) != state.slots.end()) continue;
    if (keeps_face_slot(m, small, now)) candidates.push_back(&m);
  }
  // Strongest first, so a later candidate cannot push out one placed just before it; the stable
  // sort leaves ties in call order.
  std::ranges::stable_sort(candidates, sorts_before);

  for (const SlotMember* c : candidates) {
    if (state.slots.size() < kFaceSlots) {
      state.slots.push_back(c->identity);
      continue;
    }
    std::size_t weakest = state.slots.size();
    const SlotMember* weakest_member = nullptr;
    for (std::size_t i = 0; i < state.slots.size(); ++i) {
      const SlotMember* m = find(members, state.slots[i]);
      // Sharers cannot be replaced; when all three slots hold sharers, the candidate goes without
      // a face.
      if (m == nullptr || m->sharer) continue;
      if (weakest_member == nullptr || weaker(*m, *weakest_member)) {
        weakest = i;
        weakest_member = m;
      }
    }
    if (weakest_member != nullptr && replaces(*c, *weakest_member)) {
      // With silent faces A, B, C last active 30, 20 and 10 s ago, a speaking D takes A's
      // position: D, B, C.
      state.slots[weakest] = c->identity;
    }
  }

  const std::optional<std::string> followed_before = state.followed;
  if (!follow_mode(members.size(), bubble_each)) {
    state.followed.reset();
  } else {
    std::optional<std::string> next = choose_followed(state, members, now);
    // `followed_since` moves only with a change of member here, so a followed speaker does not get
    // a fresh hold on each layout.
    if (next != state.followed) {
      state.followed = std::move(next);
      state.followed_since = now;
    }
  }
  return state.slots != before || state.followed != followed_before;
}

FaceClick click_face(SlotState& state, const SlotMember& member, bool own, bool follow,
                     Instant now) {
  if (own) return FaceClick::ToggleCamera;
  if (!member.has_camera) return FaceClick::Nothing;
  const bool already_followed = state.followed == member.identity;
  // In follow mode, repeated clicks on one face run through follow, hide, then show and follow
  // again; otherwise they just toggle the bubble.
  if (state.hidden_bubbles.erase(member.identity) > 0) {
    if (follow) {
      state.followed = member.identity;
      state.followed_since = now;
    }
  } else if (follow && !already_followed) {
    state.followed = member.identity;
    state.followed_since = now;
  } else {
    // `followed` may still name this member; the next layout drops it as no longer a candidate.
    state.hidden_bubbles.insert(member.identity);
  }
  return FaceClick::Relayout;
}

}  // namespace orvix_desktop::widget
