/*
 * Decides what the widget shows from plain values: which bubbles exist, how the unslotted members
 * are ordered, how wide a shared screen is drawn and which panel is open. The functions keep no
 * state and don't call one another, so each can be changed alone.
 */
#include "apps/desktop/src/windows/widget/capsule/widget_summary.h"

#include <algorithm>
#include <numeric>

namespace orvix_desktop::widget {

std::vector<BubbleKind> wanted_bubbles(bool own_screen_known, bool follow,
                                       const std::optional<std::string>& followed,
                                       std::span<const BubbleSlot> slots,
                                       const std::unordered_set<std::string>& hidden,
                                       bool own_camera) {
  std::vector<BubbleKind> bubbles;
  if (own_screen_known) bubbles.push_back({BubbleKind::Kind::OwnScreen});
  if (follow) {
    // Follow mode with nobody followed gives no member bubble; it does not fall back to the slots.
    if (followed) bubbles.push_back({BubbleKind::Kind::Followed});
  } else {
    // Slot members only: a large call with a bubble each still has at most three.
    for (const BubbleSlot& slot : slots) {
      if (slot.has_camera && !hidden.contains(slot.identity)) {
        bubbles.push_back(BubbleKind::member(slot.identity));
      }
    }
  }
  if (own_camera) bubbles.push_back({BubbleKind::Kind::OwnCamera});
  return bubbles;
}

std::optional<float> own_screen_aspect(int width, int height) {
  if (width == 0 || height == 0) return std::nullopt;
  const float ratio = static_cast<float>(width) / static_cast<float>(height);
  // 1080 by 1920 gives 0.56 and becomes 1.0; 3840 by 1080 gives 3.56 and becomes 2.5.
  return std::clamp(ratio, 1.0f, 2.5f);
}

std::vector<std::size_t> stack_order(std::span<const std::optional<call::Instant>> last_active,
                                     const std::vector<bool>& in_slot) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < last_active.size(); ++i) {
    // A position past the end of in_slot counts as not in a slot, so a short vector is allowed.
    if (i >= in_slot.size() || !in_slot[i]) order.push_back(i);
  }
  // An empty optional compares less than any time, so members without one sink to the end. Times
  // 5, none, 9 with nobody in a slot give the order 2, 0, 1.
  std::ranges::stable_sort(
      order, [&](std::size_t a, std::size_t b) { return last_active[a] > last_active[b]; });
  return order;
}

std::optional<PanelMode> call_status_hint(bool resize_pending,
                                          const std::optional<PanelMode>& open_panel,
                                          const CallAsks& asks) {
  if (resize_pending) return std::nullopt;
  // A question that waits for an answer is never hidden behind a panel the pointer opened.
  if (asks.poke) return PanelMode{PanelMode::Kind::Poke};
  // Reached only without a poke, so a poke wins when both wait.
  if (asks.transcript_ask) return PanelMode{PanelMode::Kind::TranscriptAsk};
  if (open_panel) return open_panel;
  // Comes after the open panel, so a mute hint never replaces what the user opened.
  if (asks.mute_hint) return PanelMode{PanelMode::Kind::MuteHint};
  return std::nullopt;
}

PillItems pill_items(const WidgetSummary& summary) {
  return {.faces = static_cast<int>(summary.faces.size()),
          .alone = summary.alone,
          .others = static_cast<int>(summary.others.size()),
          .recording = summary.recording,
          .transcript_on = summary.transcript_on};
}

}  // namespace orvix_desktop::widget
