#include "core/call/call_session.h"
#include "core/call/shielded.h"

#include "core/call/announce_transcribing.h"
#include "core/call/announcements.h"
#include "core/call/attributes.h"
#include "core/call/call_audio.h"
#include "core/call/call_log.h"
#include "core/call/data_packets.h"
#include "core/call/member_events.h"
#include "core/call/microphone.h"
#include "core/call/room_events.h"
#include "core/call/tap_subscription.h"
#include "core/call/traffic_meter.h"
#include "core/call/traffic_sampling.h"
#include "core/call/transcript_claim.h"
#include "core/call/transcript_pack.h"
#include "core/call/transcript_send.h"
#include "core/runtime/runtime.h"

#include <boost/asio/experimental/awaitable_operators.hpp>

namespace orvix_core::call {
namespace {

void send_all(const Context& context, std::vector<EngineEvent> events) {
  for (auto& e : events) context->events.send(std::move(e));
}

bool still_current(const Context& context, std::uint64_t generation) {
  auto lock = context->state->lock();
  return context->state->state().call_generation == generation;
}

bool is_away(const Context& context) {
  auto lock = context->state->lock();
  return context->state->state().away;
}

// Sends the call's transcript so far to a member that just joined, one message at a time.
runtime::Awaitable<void> transcript_history_task(std::shared_ptr<livekit::Room> room,
                                                 std::vector<TranscriptLine> lines,
                                                 std::string identity) {
  for (auto& payload : pack_transcript_lines(lines)) {
    auto sending = send_transcript_message(room, std::move(payload), identity);
    auto sent = co_await std::move(sending);
    if (!sent) call_log()->warn("transcript history to {}: {}", identity, sent.error().message);
  }
}

// A member joined: while this member transcribes, it gets the lines so far.
void offer_history(const Context& context, const std::shared_ptr<livekit::Room>& room,
                   const std::string& identity) {
  std::vector<TranscriptLine> lines;
  {
    auto lock = context->state->lock();
    const EngineState& state = context->state->state();
    if (!state.transcriber || state.lines.empty()) return;
    lines.reserve(state.lines.size());
    for (const auto& [line, relayed] : state.lines) lines.push_back(line);
  }
  (void)context->tasks.spawn(transcript_history_task(room, std::move(lines), identity));
}

// A member no longer transcribes (its attribute was `cleared`, or it left while transcribing):
// its last lines are still taken for a while (data_packets.h).
void stopped_transcribing(const Context& context, std::uint64_t generation,
                          const std::string& identity, bool cleared) {
  const auto now = context->clock->now();
  auto lock = context->state->lock();
  EngineState& state = context->state->state();
  if (state.call_generation != generation) return;
  const bool was = state.transcribing_members.erase(identity) > 0;
  auto& times = state.member_times;
  std::erase_if(times, [&](const auto& entry) {
    return entry.second <= now && now - entry.second >= kLinesAfterClearing;
  });
  if (cleared || was) times[identity] = now;
}

// Another member's "yantcall.transcribing" changed to `value`.
void transcribing_changed(const Context& context, const std::shared_ptr<livekit::Room>& room,
                          std::uint64_t generation, const std::string& identity,
                          const std::string& value) {
  if (value.empty()) {
    stopped_transcribing(context, generation, identity, true);
    return;
  }
  const TranscriptClaim theirs{parse_transcribing_value(value).claim, identity};
  {
    auto lock = context->state->lock();
    EngineState& state = context->state->state();
    if (state.call_generation != generation) return;
    state.transcribing_members.insert(identity);
    if (!state.transcriber || !state.local_identity) return;
    const TranscriptClaim ours{state.claim, *state.local_identity};
    if (!transcript_claim_less(ours, theirs)) return;
  }
  call_log()->info("their Mac takes over the transcript identity={}", identity);
  (void)context->tasks.spawn(announce_transcribing(context, identity, true, generation));
}

// The call task's own handling of one room event, before it is mapped for the desktop. False
// when the event goes no further (a track received while away).
runtime::Awaitable<bool> handle_room_event(const Context& context,
                                           const std::shared_ptr<livekit::Room>& room,
                                           std::uint64_t generation,
                                           const livekit::RoomEvent& room_event) {
  if (const auto* e = std::get_if<livekit::TrackMuted>(&room_event)) {
    call_log()->debug("track mute changed participant={} track={} muted={}", e->identity,
                      e->publication.sid, e->publication.muted);
  } else if (const auto* e = std::get_if<livekit::TrackUnmuted>(&room_event)) {
    call_log()->debug("track mute changed participant={} track={} muted={}", e->identity,
                      e->publication.sid, e->publication.muted);
  } else if (const auto* e = std::get_if<livekit::TrackSubscribed>(&room_event)) {
    if (is_away(context)) {
      // Away: nothing of the others is played or received.
      if (e->track && e->track->kind() == livekit::TrackKind::Audio) e->track->set_enabled(false);
      (void)room->set_subscribed(e->publication.sid, false);
      co_return false;
    }
  }

  track_room_event(*context->state, generation, room_event);

  if (const auto* e = std::get_if<livekit::ParticipantConnected>(&room_event)) {
    if (participant_attribute(nullptr, e->participant.attributes, kTranscribingAttribute)) {
      auto lock = context->state->lock();
      context->state->state().transcribing_members.insert(e->participant.identity);
    }
    offer_history(context, room, e->participant.identity);
  } else if (const auto* e = std::get_if<livekit::ParticipantDisconnected>(&room_event)) {
    stopped_transcribing(context, generation, e->participant.identity, false);
  } else if (const auto* e = std::get_if<livekit::TrackSubscribed>(&room_event)) {
    if (e->track && e->track->kind() == livekit::TrackKind::Audio) {
      e->track->set_enabled(true);
      // A listening transcription hears this voice from now on.
      start_voice_feeds(context);
    }
  } else if (const auto* e = std::get_if<livekit::TrackPublished>(&room_event)) {
    if (is_away(context)) (void)room->set_subscribed(e->publication.sid, false);
  } else if (const auto* e = std::get_if<livekit::AttributesChanged>(&room_event)) {
    if (!e->local) {
      if (auto it = e->changed.find(std::string(kTranscribingAttribute)); it != e->changed.end()) {
        transcribing_changed(context, room, generation, e->identity, it->second);
      }
    }
  } else if (const auto* e = std::get_if<livekit::DataReceived>(&room_event)) {
    handle_data_packet(context, room, generation, *e);
  } else if (std::holds_alternative<livekit::Disconnected>(room_event)) {
    // The last figures of the connection, before the desktop hears that it is gone.
    auto sampling = sample_call_traffic(context, room, generation);
    co_await std::move(sampling);
  } else if (std::holds_alternative<livekit::Reconnected>(room_event)) {
    (void)context->tasks.spawn(republish_attributes(context, room));
  } else if (const auto* e = std::get_if<livekit::RoomSidChanged>(&room_event)) {
    auto lock = context->state->lock();
    EngineState& state = context->state->state();
    if (state.call_generation == generation && state.traffic && !e->sid.empty()) {
      learn_segment_sid(*state.traffic, e->sid);
    }
  } else if (const auto* e = std::get_if<livekit::LocalTrackSubscribed>(&room_event)) {
    // A microphone muted before its first subscriber stays silent.
    if (e->track && e->track->kind() == livekit::TrackKind::Audio) {
      for (const auto& publication : room->local_participant().tracks()) {
        if (publication.sid == e->publication.sid && publication.muted) {
          e->track->set_enabled(false);
        }
      }
    }
  }
  co_return true;
}

// The attribute events that follow a room event's own event.
std::vector<EngineEvent> pending_attribute_events(const livekit::RoomEvent& room_event) {
  if (const auto* e = std::get_if<livekit::ParticipantConnected>(&room_event)) {
    return member_attribute_events(e->participant.identity, nullptr, e->participant.attributes);
  }
  if (const auto* e = std::get_if<livekit::AttributesChanged>(&room_event)) {
    if (!e->local && !e->changed.empty()) {
      return member_attribute_events(e->identity, &e->changed, e->attributes);
    }
  }
  return {};
}

// Finishes the call's local transcription, if any, and reports it stopped.
runtime::Awaitable<void> finish_transcriber(Context context,
                                            std::unique_ptr<RunningTranscriber> transcriber) {
  if (!transcriber) co_return;
  std::shared_ptr<RunningTranscriber> finishing(std::move(transcriber));
  auto finish = [finishing] { finishing->finish_blocking(); };
  (void)co_await runtime::run_blocking(context->blocking, std::move(finish));
  context->events.send(event::TranscriptStopped{std::nullopt, finishing->generation(), false});
}

// Finishes the call's recording, if any, and reports how it was saved.
runtime::Awaitable<void> finish_and_report_recording(Context context,
                                                     std::unique_ptr<RunningRecording> recording) {
  if (!recording) co_return;
  auto finishing = finish_recording(context, std::move(recording));
  auto outcome = co_await std::move(finishing);
  context->events.send(std::move(outcome));
}

// The end of a call whose room went by itself: the state is reset unless a leave took the
// room, and the call's transcription and recording are finished here and reported.
runtime::Awaitable<void> end_call(Context context, std::shared_ptr<livekit::Room> room) {
  std::unique_ptr<RunningTranscriber> transcriber;
  std::unique_ptr<RunningRecording> recording;
  std::shared_ptr<livekit::PlatformAudio> audio;
  {
    auto lock = context->state->lock();
    EngineState& state = context->state->state();
    if (state.room != room) co_return;
    state.room.reset();
    audio = std::move(state.audio);
    state.local_identity.reset();
    state.deliveries.clear();
    transcriber = std::move(state.transcriber);
    recording = std::move(state.recording);
    drop_call_state(state);
  }
  // Side by side: the recording's file is not kept waiting for the transcript's last words.
  if (transcriber) transcriber->close_input();
  if (recording) recording->raise_stop();
  auto transcript_ending = finish_transcriber(context, std::move(transcriber));
  auto recording_ending = finish_and_report_recording(context, std::move(recording));
  using namespace runtime::asio::experimental::awaitable_operators;
  co_await (std::move(transcript_ending) && std::move(recording_ending));
}

// Error texts reach the screen and the log: the media server's address and the access token
// never go with them.
void redact(std::string& text, const std::string& secret, std::string_view stand_in) {
  if (secret.empty()) return;
  for (auto at = text.find(secret); at != std::string::npos;
       at = text.find(secret, at + stand_in.size())) {
    text.replace(at, secret.size(), stand_in);
  }
}

CallError connect_error(livekit::Error error, const store::JoinInfo& info) {
  redact(error.message, info.token, "the access token");
  redact(error.message, info.url, "the media server");
  return CallError::from_room(std::move(error));
}

}  // namespace

runtime::Awaitable<std::expected<void, CallError>> run_call_session(Context context,
                                                                    store::JoinInfo info,
                                                                    std::uint64_t generation) {
  // The computer's microphone and speakers, unless the environment forbids them.
  // Without a sound server the call goes on, silent both ways: the person can still watch and
  // share, and is told so once connected.
  std::shared_ptr<livekit::PlatformAudio> audio;
  bool no_sound = false;
  if (no_mic_env_set()) {
    call_log()->warn("ORVIX_NO_MIC set: no microphone, no speaker");
  } else {
    CallAudio opened = open_call_audio(context);
    if (!opened.device) {
      call_log()->warn("audio device: {}: no microphone, no speaker", opened.failure);
      no_sound = true;
    }
    audio = std::move(opened.device);
  }
  // Noise suppression is decided while the call connects; the microphone waits for it.
  std::optional<NoiseSetup> noise_setup;
  if (audio) noise_setup = start_noise_setup(context);

  auto connecting = context->connector->connect(info.url, info.token, context->room_options);
  auto connected = co_await std::move(connecting);
  if (!connected) co_return std::unexpected(connect_error(std::move(connected.error()), info));
  auto room = connected->room;
  auto room_events = connected->events;
  const std::string local_identity = room->local_participant().identity();
  call_log()->info("connected room={} identity={}", room->name(), local_identity);

  bool reconnect = false;
  bool sampling = false;
  std::optional<std::string> can_transcribe;
  {
    auto lock = context->state->lock();
    EngineState& state = context->state->state();
    if (state.call_generation != generation) {
      lock.unlock();
      call_log()->info("a connection overtaken by another: closing it room={}", room->name());
      auto closing = shielded(room, [](livekit::Room& r) { return r.close(); });
      co_await std::move(closing);
      co_return std::expected<void, CallError>{};
    }
    state.room = room;
    state.audio = audio;
    state.local_identity = local_identity;
    state.own_identities.insert(local_identity);
    if (state.traffic) {
      begin_traffic_segment(*state.traffic, room->sid());
      sampling = true;
    }
    state.poke_key = info.poke_key;
    can_transcribe = state.can_transcribe;
    reconnect = state.connected_once;
    state.connected_once = true;
  }
  (void)context->tasks.spawn(republish_attributes(context, room));
  if (can_transcribe) {
    (void)context->tasks.spawn(publish_can_transcribe(context, room, *can_transcribe));
  }

  // Who is here already, each with the attributes that matter; after a lost connection every
  // tracked attribute is reported again, so that the desktop drops what went meanwhile.
  const auto present = room->remote_participants();
  std::vector<std::string> remote_identities;
  for (const auto& [identity, participant] : present) remote_identities.push_back(identity);
  context->events.send(
      event::Connected{info.room_name.value_or(room->name()), local_identity, remote_identities});
  {
    auto lock = context->state->lock();
    EngineState& state = context->state->state();
    if (state.call_generation == generation) {
      state.transcribing_members.clear();
      for (const auto& [identity, participant] : present) {
        if (participant_attribute(nullptr, participant.attributes, kTranscribingAttribute)) {
          state.transcribing_members.insert(identity);
        }
      }
    }
  }
  for (const auto& [identity, participant] : present) {
    context->events.send(event::MemberJoined{identity, participant.name});
    if (reconnect) {
      const auto snapshot = attribute_snapshot(participant.attributes);
      send_all(context, member_attribute_events(identity, &snapshot, participant.attributes));
    } else {
      send_all(context, member_attribute_events(identity, nullptr, participant.attributes));
    }
  }
  if (audio) (void)context->tasks.spawn(microphone_task(context, room, std::move(noise_setup)));
  if (no_sound) report_microphone_unavailable(context, kNoSoundServer);
  // What the audio device said before the connection was stored: said now.
  std::vector<livekit::AudioDeviceNotice> early_notices;
  {
    auto lock = context->state->lock();
    early_notices = std::exchange(context->state->state().early_audio_notices, {});
  }
  for (const auto& notice : early_notices) apply_audio_notice(context, notice);
  if (sampling) (void)context->tasks.spawn(run_traffic_sampling(context, room, generation));

  while (auto room_event = co_await room_events->next()) {
    // A leave or a newer join has replaced this call: nothing more of it reaches the desktop.
    if (!still_current(context, generation)) break;
    auto handling = handle_room_event(context, room, generation, *room_event);
    if (!co_await std::move(handling)) continue;
    auto pending = pending_attribute_events(*room_event);
    if (auto mapped = room_event_to_engine_event(*room_event)) {
      const bool gone = std::holds_alternative<event::Disconnected>(*mapped);
      context->events.send(std::move(*mapped));
      if (gone) break;
    }
    send_all(context, std::move(pending));
  }
  auto ending = end_call(context, room);
  co_await std::move(ending);
  co_return std::expected<void, CallError>{};
}

runtime::Awaitable<void> run_join_task(Context context, store::JoinInfo info,
                                       std::uint64_t generation) {
  auto session = run_call_session(context, std::move(info), generation);
  auto ended = co_await std::move(session);
  if (!ended) context->events.send(connect_failed_event(ended.error()));
}

}  // namespace orvix_core::call
