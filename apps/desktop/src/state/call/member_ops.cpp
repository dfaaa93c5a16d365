/*
 * Builds the Member and Screen entities and applies changes to them. Opening a video gives a view
 * and a sink: the sink goes to the engine, and the watch it returns is stored in the view, so
 * replacing or resetting the view also drops the watch. Repaint callbacks hold only weak handles
 * to the entity that owns the view, which avoids a cycle. The updates write their fields and then
 * notify, so observers see the finished state.
 */
#include "apps/desktop/src/state/call/member_ops.h"

#include <algorithm>

#include "apps/desktop/src/state/call/text_helpers.h"

namespace orvix_desktop::call {
namespace {

bool contains(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

kit::Entity<Member> create_member(kit::App& app, std::string identity, std::string name) {
  return app.insert(Member{.identity = std::move(identity),
                           .name = std::move(name),
                           .last_active = app.executor().now()});
}

kit::Entity<Screen> create_screen(kit::App& app, CallEngine& engine, std::string identity,
                                  std::string track, std::string name,
                                  std::shared_ptr<livekit::RemoteTrack> video) {
  // Built inside the entity's own context because the repaint callback needs a weak handle to the
  // Screen before the Screen exists.
  return app.new_entity<Screen>([&](kit::Context<Screen>& cx) {
    auto [view, sink] = open_video_view(
        app, identity + "/screen", VideoPacing::Display, video,
        [weak = cx.weak_entity()](kit::App& a) {
          a.update_weak(weak, [](Screen&, kit::Context<Screen>& scx) { scx.notify(); });
        });
    view.identity = identity;
    view.track = track;
    // The last use of `video`, so it is moved here; the call above had to copy it. The strings are
    // likewise copied into the view first and moved into the Screen afterwards.
    view.watch = engine.watch_remote_video(std::move(video), std::move(sink));
    return Screen{.identity = std::move(identity),
                  .track = std::move(track),
                  .name = std::move(name),
                  .view = std::move(view)};
  });
}

std::pair<VideoView, std::shared_ptr<video::VideoSink>> open_self_video(
    kit::App& app, std::string label, VideoPacing pacing,
    std::shared_ptr<livekit::RemoteTrack> source, kit::WeakEntity<Member> member) {
  return open_video_view(
      app, std::move(label), pacing, std::move(source), [member = std::move(member)](kit::App& a) {
        a.update_weak(member, [](Member&, kit::Context<Member>& mcx) { mcx.notify(); });
      });
}

bool set_member_away(Member& member, bool away, kit::Context<Member>& cx) {
  // Compared before the write below, which would otherwise hide the change from the caller.
  const bool changed = member.away != away;
  member.away = away;
  if (away) {
    // Someone who stepped away must not stay marked as speaking; `last_active` keeps its old value
    // until they return.
    member.speaking = false;
  } else {
    member.last_active = cx.app().executor().now();
  }
  cx.notify();
  return changed;
}

// Takes the full list of current speakers, so a member missing from it stops speaking.
void mark_active_speakers(Member& member, const std::vector<std::string>& identities,
                          kit::Context<Member>& cx) {
  const bool speaking = contains(identities, member.identity);
  // Renewed on each report that lists the member, even when the early return below skips the
  // notify; a view therefore may not render again for a newer time alone.
  if (speaking) member.last_active = cx.app().executor().now();
  if (member.speaking == speaking) return;
  member.speaking = speaking;
  cx.notify();
}

void set_member_muted(Member& member, bool muted, kit::Context<Member>& cx) {
  // Only the step from muted to unmuted counts as activity; a repeated "unmuted" leaves the time
  // alone. The old flag must be read before it is overwritten.
  if (member.muted && !muted) member.last_active = cx.app().executor().now();
  member.muted = muted;
  cx.notify();
}

// Takes the microphone state, the inverse of `muted`, and unlike `set_member_muted` leaves
// `last_active` untouched.
void set_own_mic_state(Member& member, bool mic_on, kit::Context<Member>& cx) {
  member.muted = !mic_on;
  cx.notify();
}

void set_member_transcribe_model(Member& member, const orvix_core::models::SpeechModel* model,
                                 kit::Context<Member>& cx) {
  // Only the pointer is stored, so the model must outlive its use through this Member; null
  // withdraws the ability.
  member.transcribe_model = model;
  cx.notify();
}

void attach_member_camera(Member& member, CallEngine& engine, std::string track,
                          std::shared_ptr<livekit::RemoteTrack> video, kit::Context<Member>& cx) {
  auto [view, sink] = open_self_video(cx.app(), member.identity + "/camera", VideoPacing::Display,
                                      video, cx.weak_entity());
  view.identity = member.identity;
  view.track = std::move(track);
  view.watch = engine.watch_remote_video(std::move(video), std::move(sink));
  member.camera = std::move(view);  // an earlier view goes, and its feeding with it
  cx.notify();
}

void drop_member_camera(Member& member, std::string_view track, kit::Context<Member>& cx) {
  // The track is compared so that a late end of a replaced camera does no harm: with "t2"
  // attached, dropping "t1" changes nothing.
  if (!member.camera || member.camera->track != track) return;
  member.camera.reset();
  cx.notify();
}

std::string member_display_name(const kit::Entity<Member>& member, kit::App& app) {
  return app.read(member).name;
}

std::string member_first_word_name(const kit::Entity<Member>& member, kit::App& app) {
  return std::string(first_word(app.read(member).name));
}

std::optional<std::pair<kit::Entity<Member>, std::size_t>> find_member_slot_by_identity(
    const std::vector<kit::Entity<Member>>& members, std::string_view identity, kit::App& app) {
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (app.read(members[i]).identity == identity) return std::pair{members[i], i};
  }
  return std::nullopt;
}

std::optional<std::size_t> find_screen(const std::vector<kit::Entity<Screen>>& screens,
                                       std::string_view identity, std::string_view track,
                                       kit::App& app) {
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const Screen& screen = app.read(screens[i]);
    // Both must match, as the identity alone does not tell two shares of one participant apart.
    if (screen.identity == identity && screen.track == track) return i;
  }
  return std::nullopt;
}

}  // namespace orvix_desktop::call
