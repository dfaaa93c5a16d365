// The pieces of the widget's summary that decide rather than copy: the bubble windows the widget
// wants, the order of the people in its stack, the shape of the user's own shared screen, and
// the panel that opens above the pill on its own.
//
// Pure; the widget feeds them from its Call on the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "apps/desktop/src/state/call/member.h"
#include "apps/desktop/src/windows/widget/capsule/widget_geometry.h"
#include "platform/kit/app/entity.h"

namespace orvix_desktop::widget {

// One bubble window of the widget.
struct BubbleKind {
  enum class Kind : std::uint8_t { Followed, OwnCamera, OwnScreen, Member };
  Kind kind = Kind::Followed;
  std::string identity;  // for Member only

  [[nodiscard]] static BubbleKind member(std::string identity) {
    return {Kind::Member, std::move(identity)};
  }
  // Same kind, and for Member the same identity.
  friend bool operator==(const BubbleKind& a, const BubbleKind& b) {
    return a.kind == b.kind && (a.kind != Kind::Member || a.identity == b.identity);
  }
};

// A slot member as the bubbles see it.
struct BubbleSlot {
  std::string identity;
  bool has_camera = false;
};

// The bubbles the widget wants, in order: the own screen (when its size is known), then the
// followed member in follow mode or a bubble for each slot member with a camera that is not
// hidden, then the own camera.
[[nodiscard]] std::vector<BubbleKind> wanted_bubbles(bool own_screen_known, bool follow,
                                                     const std::optional<std::string>& followed,
                                                     std::span<const BubbleSlot> slots,
                                                     const std::unordered_set<std::string>& hidden,
                                                     bool own_camera);

// Width over height of the user's shared screen, kept between 1.0 and 2.5; none while no
// frame of a non-zero size is known.
[[nodiscard]] std::optional<float> own_screen_aspect(int width, int height);

// The positions of the call's other members that are not in a slot (`in_slot`), most recently
// active first, members without a time last, equal times in the call's order.
[[nodiscard]] std::vector<std::size_t> stack_order(
    std::span<const std::optional<call::Instant>> last_active, const std::vector<bool>& in_slot);

// The panel above the pill.
struct PanelMode {
  enum class Kind : std::uint8_t {
    More,
    People,
    MemberCard,
    Recording,
    TranscribeChooser,
    Captions,
    TranscriptAsk,
    Poke,
    MuteHint,
  };
  Kind kind = Kind::More;
  std::string identity;  // MemberCard only
  friend bool operator==(const PanelMode&, const PanelMode&) = default;
};

// What the Call asks to show now.
struct CallAsks {
  bool poke = false;
  bool transcript_ask = false;
  bool mute_hint = false;
};

// The panel to show: none while a resize waits; a pending poke or transcript ask, which wait
// for an answer; the panel the user opened; else a mute hint, in that order.
[[nodiscard]] std::optional<PanelMode> call_status_hint(bool resize_pending,
                                                        const std::optional<PanelMode>& open_panel,
                                                        const CallAsks& asks);

// The caption next to the pill: off, waiting for the first line, or the newest line.
struct Caption {
  enum class Kind : std::uint8_t { Off, Waiting, Line };
  Kind kind = Kind::Off;
  std::string label;  // Line only: who said it
  std::string text;   // Line only
  friend bool operator==(const Caption&, const Caption&) = default;
};

// Everything the pill, its panel and its bubbles are drawn from, taken from the Call and the
// widget at one moment. Built afresh for each use; the handles keep the Members alive while a
// render reads them.
struct WidgetSummary {
  std::vector<kit::Entity<call::Member>> faces;   // the slot members in order, then the user
  std::vector<kit::Entity<call::Member>> others;  // everybody else, most recently active first
  std::vector<std::string> sharers;               // identities of the shared screens, in order
  std::vector<BubbleKind> bubbles;                // the bubble windows wanted, in order
  Caption caption;
  std::optional<float> own_screen_aspect;  // of the user's shared screen, once a frame is known
  bool offer_record = false;  // the record row: nothing records here, or a start is pending
  bool offer_transcript = false;           // nobody transcribes or starts to, connected and present
  bool alone = false;                      // nobody else in the call
  bool recording = false;
  bool transcript_on = false;    // somebody transcribes or a start is under way
  bool on_hold = false;          // another call waits on hold
  bool hint_has_action = false;  // the call's hint line carries a button
  int hint_lines = 1;            // lines the hint line is set in on its card (1 to 3)
  int chooser_lines = 1;         // lines of the transcribe chooser's heading (1 to 3)
};

// What the pill of `summary` holds along its main axis.
[[nodiscard]] PillItems pill_items(const WidgetSummary& summary);

}  // namespace orvix_desktop::widget
