/*
 * Reads the call and the widget's state and condenses them into what a render needs: who has a
 * face, which bubbles are wanted, the caption, the offers and the open card. Laying out the
 * members works on the widget's slots, and the summary then reads those slots, so the layout has
 * to come first for the two to agree. Settings come from the call's host, with a fallback wherever
 * there is none.
 */
#include "apps/desktop/src/windows/widget/capsule/capsule_summary.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>

#include "apps/desktop/src/state/call/call_actions.h"
#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/windows/widget/capsule/widget_geometry.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::widget {
namespace {

using call::Member;

bool has_camera(const Member& m) { return m.camera.has_value(); }

// Width and height of a view's newest frame; 0, 0 before the first.
std::pair<std::uint32_t, std::uint32_t> frame_size(const call::VideoView& view) {
  // Both sizes travel in one 64-bit value, the width in the upper half: (1920 << 32) | 1080 gives
  // {1920, 1080}.
  if (!view.sink) return {0, 0};
  const std::uint64_t size = view.sink->size();
  return {static_cast<std::uint32_t>(size >> 32), static_cast<std::uint32_t>(size)};
}

std::vector<std::string> sharers_of(const call::Call& call, kit::App& app) {
  std::vector<std::string> sharers;
  for (const auto& screen : call.screens) sharers.push_back(app.read(screen).identity);
  return sharers;
}

// The first word of a name (split at white space), or the whole name when it has none.
std::string first_word(const std::string& name) {
  // Empty parts are skipped so that leading blanks do not count as a word: "  Ann Lee" gives
  // "Ann". A name of blanks alone has no parts and comes back whole.
  const QStringList words = QString::fromStdString(name).split(
      QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  return words.isEmpty() ? name : words.front().toStdString();
}

Caption caption_of(const call::Call& call, bool caption_line, kit::App& app) {
  if (!call.transcriber || !caption_line || call.leg != call::Leg::Connected) return {};
  const auto& entries = app.read(call.transcript).entries;
  // Walks back from the newest entry and stops at the first that carries a line; entries of other
  // sorts are passed over. If none has one, the caption says it is waiting.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (!it->line) continue;
    const auto& line = *it->line;
    return {Caption::Kind::Line, line.own ? "You" : first_word(line.name), line.text};
  }
  return {Caption::Kind::Waiting, {}, {}};
}

}  // namespace

// Returns whether the widget follows one speaker, not a stored setting as such: the number of
// other members counts as well as `bubble_each`, which is false without a host.
bool read_call_setting(const kit::Entity<call::Call>& call, kit::App& app) {
  const call::Call& c = app.read(call);
  const bool bubble_each = c.host ? c.host->call_settings(app).bubble_each : false;
  return widget::follow_mode(c.members.size(), bubble_each);
}

bool layout_capsule_members(Capsule& capsule, kit::App& app) {
  const call::Call& c = app.read(capsule.call);
  const std::vector<std::string> sharers = sharers_of(c, app);
  // The layout rules work on plain copies, taken afresh at each call, so they need neither the
  // application nor the entities.
  std::vector<widget::SlotMember> snapshots;
  snapshots.reserve(c.members.size());
  for (const auto& entity : c.members) {
    const Member& m = app.read(entity);
    snapshots.push_back({.identity = m.identity,
                         .sharer = std::ranges::find(sharers, m.identity) != sharers.end(),
                         .speaking = m.speaking,
                         .muted = m.muted,
                         .away = m.away,
                         .has_camera = has_camera(m),
                         .last_active = m.last_active});
  }
  const bool bubble_each = c.host ? c.host->call_settings(app).bubble_each : false;
  return widget::layout_widget_members(capsule.members, snapshots, bubble_each,
                                       app.executor().now());
}

WidgetSummary widget_state_summary(const Capsule& capsule, kit::App& app) {
  const call::Call& c = app.read(capsule.call);
  WidgetSummary s;
  std::vector<widget::BubbleSlot> slot_bubbles;
  // Runs parallel to `c.members`, index for index, and marks those who already have a face.
  std::vector<bool> in_slot(c.members.size(), false);
  for (const std::string& identity : capsule.members.slots) {
    for (std::size_t i = 0; i < c.members.size(); ++i) {
      const Member& m = app.read(c.members[i]);
      // A slot whose identity matches nobody in the call adds neither a face nor a bubble.
      if (m.identity != identity) continue;
      s.faces.push_back(c.members[i]);
      slot_bubbles.push_back({m.identity, has_camera(m)});
      in_slot[i] = true;
      break;
    }
  }
  // The user's own face comes after the slots and has no entry in `slot_bubbles`; the own camera
  // is passed to `wanted_bubbles` separately.
  s.faces.push_back(c.me);

  std::vector<std::optional<call::Instant>> last_active;
  // Filled in the order of `c.members`, so the indices from `stack_order` can be used on that list
  // directly.
  for (const auto& entity : c.members) last_active.push_back(app.read(entity).last_active);
  for (std::size_t i : widget::stack_order(last_active, in_slot)) s.others.push_back(c.members[i]);

  s.sharers = sharers_of(c, app);
  const Member& me = app.read(c.me);
  if (me.screen) {
    const auto [w, h] = frame_size(*me.screen);
    // Capped at 2^30 before the cast, because a 32-bit unsigned size may not fit an int:
    // 3000000000 becomes 1073741824. Before the first frame both sizes are 0.
    s.own_screen_aspect =
        widget::own_screen_aspect(static_cast<int>(std::min<std::uint32_t>(w, 1u << 30)),
                                  static_cast<int>(std::min<std::uint32_t>(h, 1u << 30)));
  }
  const bool follow = read_call_setting(capsule.call, app);
  s.bubbles =
      widget::wanted_bubbles(s.own_screen_aspect.has_value(), follow, capsule.members.followed,
                             slot_bubbles, capsule.members.hidden_bubbles, has_camera(me));

  const auto settings = c.host ? c.host->call_settings(app) : orvix_core::store::CallSettings{};
  s.caption = caption_of(c, settings.caption_line, app);
  // A transcript that is still starting counts as on, so it is not offered a second time
  // meanwhile.
  s.transcript_on = c.transcriber.has_value() || c.transcript_starting.has_value();
  s.offer_transcript = !s.transcript_on && c.leg == call::Leg::Connected && !c.away;
  s.offer_record = c.recording_requested || call::can_start_recording(c);
  s.alone = c.members.empty();
  s.recording = c.recording.has_value();
  s.on_hold = c.held_room_name.has_value();
  const auto hint = call::mute_hint_text(c, settings.hold_to_talk, app.executor().now());
  // A hint may be text alone; its action then holds the empty alternative and no button is called
  // for.
  s.hint_has_action = hint && !std::holds_alternative<std::monostate>(hint->action);
  return s;
}

// Finds the card to show. The control the user opened is translated into a panel mode first, then
// weighed against what the call itself asks for: a poke, a transcript request or a mute hint. A
// tucked widget gets no card at all.
std::optional<widget::PanelMode> capsule_status_hint(const Capsule& capsule, kit::App& app) {
  if (capsule.tucked_edge) return std::nullopt;
  std::optional<widget::PanelMode> open;
  if (capsule.hovered_control) {
    using K = HoveredControl::Kind;
    using P = widget::PanelMode::Kind;
    switch (capsule.hovered_control->kind) {
      case K::More:
        open = widget::PanelMode{P::More, {}};
        break;
      case K::People:
        open = widget::PanelMode{P::People, {}};
        break;
      case K::Member:
        open = widget::PanelMode{P::MemberCard, capsule.hovered_control->identity};
        break;
      case K::Recording:
        open = widget::PanelMode{P::Recording, {}};
        break;
      // No control of the widget opens the record menu, and no card draws it.
      case K::RecordMenu:
        // Leaves the function at once, so the call's own asks are not looked at either in this
        // case.
        return std::nullopt;
      case K::TranscribeMenu:
        open = widget::PanelMode{P::TranscribeChooser, {}};
        break;
      case K::Captions:
        open = widget::PanelMode{P::Captions, {}};
        break;
    }
  }
  const call::Call& c = app.read(capsule.call);
  // Without a host, hold-to-talk counts as on for the mute hint.
  const bool hold_to_talk = c.host ? c.host->call_settings(app).hold_to_talk : true;
  const widget::CallAsks asks{
      .poke = c.poke.has_value(),
      .transcript_ask = c.transcript_ask.has_value(),
      .mute_hint = call::mute_hint_text(c, hold_to_talk, app.executor().now()).has_value()};
  return widget::call_status_hint(false, open, asks);
}

// Finds the person behind a bubble. The search covers the other members only; the user's own
// entity is reached through the own-camera key.
std::optional<kit::Entity<call::Member>> member_for_widget(const Capsule& capsule,
                                                           const BubbleKey& key, kit::App& app) {
  const call::Call& c = app.read(capsule.call);
  auto by_identity = [&](const std::string& identity) -> std::optional<kit::Entity<Member>> {
    for (const auto& m : c.members) {
      if (app.read(m).identity == identity) return m;
    }
    return std::nullopt;
  };
  switch (key.kind) {
    case BubbleKey::Kind::Member:
      return by_identity(key.identity);
    case BubbleKey::Kind::Followed:
      // The followed bubble has a fixed key while its person changes, so the identity is looked up
      // at each call. It yields nothing when nobody is followed or that person has left.
      if (!capsule.members.followed) return std::nullopt;
      return by_identity(*capsule.members.followed);
    case BubbleKey::Kind::OwnCamera:
      return c.me;
    case BubbleKey::Kind::OwnScreen:
      // The own screen is not a member's picture, so there is no entity to give.
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace orvix_desktop::widget
