// Creating Members and Screens from the engine's events, their video views, the updates the
// engine's events make to one Member, and the readers the views use.
//
// Main thread. Creation and updates run inside the update of the Call that handles the event;
// each Member update ends with a notify of that Member (unless it says otherwise).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/desktop/src/state/call/call_engine.h"
#include "apps/desktop/src/state/call/call_records.h"
#include "apps/desktop/src/state/call/member.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {

// A new Member of another participant: no videos, last active now, every flag off.
[[nodiscard]] kit::Entity<Member> create_member(kit::App& app, std::string identity,
                                                std::string name);
// A new Screen whose view is fed from `track` by the engine.
[[nodiscard]] kit::Entity<Screen> create_screen(kit::App& app, CallEngine& engine,
                                                std::string identity, std::string track,
                                                std::string name,
                                                std::shared_ptr<livekit::RemoteTrack> video);
// A view owned by `member`: its repaint task notifies the Member.
[[nodiscard]] std::pair<VideoView, std::shared_ptr<video::VideoSink>> open_self_video(
    kit::App& app, std::string label, VideoPacing pacing,
    std::shared_ptr<livekit::RemoteTrack> source, kit::WeakEntity<Member> member);

// ---- updates of one Member (each inside an update of that Member)
// Returns whether the flag changed; notifies either way.
bool set_member_away(Member& member, bool away, kit::Context<Member>& cx);
// Notifies only when `speaking` changed.
void mark_active_speakers(Member& member, const std::vector<std::string>& identities,
                          kit::Context<Member>& cx);
void set_member_muted(Member& member, bool muted, kit::Context<Member>& cx);
void set_own_mic_state(Member& member, bool mic_on, kit::Context<Member>& cx);
void set_member_transcribe_model(Member& member, const orvix_core::models::SpeechModel* model,
                                 kit::Context<Member>& cx);
// Replaces the camera view with one fed from `video`.
void attach_member_camera(Member& member, CallEngine& engine, std::string track,
                          std::shared_ptr<livekit::RemoteTrack> video, kit::Context<Member>& cx);
// Drops the camera view when it shows `track`; notifies only then.
void drop_member_camera(Member& member, std::string_view track, kit::Context<Member>& cx);

// ---- readers
[[nodiscard]] std::string member_display_name(const kit::Entity<Member>& member, kit::App& app);
[[nodiscard]] std::string member_first_word_name(const kit::Entity<Member>& member, kit::App& app);
// The first Member with exactly this identity, and its position.
[[nodiscard]] std::optional<std::pair<kit::Entity<Member>, std::size_t>>
find_member_slot_by_identity(const std::vector<kit::Entity<Member>>& members,
                             std::string_view identity, kit::App& app);
// The position of the first Screen with this sharer and track.
[[nodiscard]] std::optional<std::size_t> find_screen(
    const std::vector<kit::Entity<Screen>>& screens, std::string_view identity,
    std::string_view track, kit::App& app);

}  // namespace orvix_desktop::call
