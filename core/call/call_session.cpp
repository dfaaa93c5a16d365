#include "core/call/call_session.h"

#include "core/call/announcements.h"
#include "core/call/attributes.h"
#include "core/call/call_log.h"
#include "core/call/data_packets.h"
#include "core/call/member_events.h"
#include "core/runtime/runtime.h"

namespace orvix_core::call {
namespace {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

void send_all(const Context& context, std::vector<EngineEvent> events) {
  for (auto& e : events) context->events.send(std::move(e));
}

bool still_current(const Context& context, std::uint64_t generation) {
  auto lock = context->state->lock();
  return context->state->state().call_generation == generation;
}

// One room event of a connected call. Returns false when the room is gone.
bool handle_room_event(const Context& context, const std::shared_ptr<livekit::Room>& room,
                       std::uint64_t generation, const livekit::RoomEvent& room_event) {
  // Events of a call that was left or replaced are not reported.
  const bool current = still_current(context, generation);
  return std::visit(
      Overloaded{
          [&](const livekit::ParticipantConnected& e) {
            if (!current) return true;
            context->events.send(event::MemberJoined{e.participant.identity, e.participant.name});
            send_all(context, member_attribute_events(e.participant.identity, nullptr,
                                                      e.participant.attributes));
            return true;
          },
          [&](const livekit::ParticipantDisconnected& e) {
            if (current) context->events.send(event::MemberLeft{e.participant.identity});
            return true;
          },
          [&](const livekit::AttributesChanged& e) {
            if (!current || e.local) return true;
            auto cleared = e.changed.find(std::string(kTranscribingAttribute));
            if (cleared != e.changed.end() && cleared->second.empty()) {
              const auto now = context->clock->now();
              auto lock = context->state->lock();
              auto& times = context->state->state().member_times;
              // A clearing older than the window no longer counts: it goes, so the map holds
              // only members that cleared lately.
              std::erase_if(times, [&](const auto& entry) {
                return entry.second <= now && now - entry.second >= kLinesAfterClearing;
              });
              times[e.identity] = now;
            }
            send_all(context, member_attribute_events(e.identity, &e.changed, e.attributes));
            return true;
          },
          [&](const livekit::DataReceived& e) {
            if (current) handle_data_packet(context, room, generation, e);
            return true;
          },
          [&](const livekit::ActiveSpeakersChanged& e) {
            if (current) context->events.send(event::ActiveSpeakers{e.identities});
            return true;
          },
          [&](const livekit::Disconnected& e) {
            if (current) {
              context->events.send(event::Disconnected{
                  std::string(livekit::disconnect_reason_name(e.reason)), rejoin_after(e.reason)});
            }
            return false;
          },
          // Track events (subscriptions, muting) and the remote voices fed to the local
          // transcription are not followed yet: the track bookkeeping and its events go here.
          [](const auto&) { return true; },
      },
      room_event);
}

// The end of a call whose room went by itself: the state is reset unless a leave took the
// room, and the call's transcription and recording are finished here and reported.
runtime::Awaitable<void> end_call(Context context, std::shared_ptr<livekit::Room> room) {
  std::unique_ptr<RunningTranscriber> transcriber;
  std::unique_ptr<RunningRecording> recording;
  {
    auto lock = context->state->lock();
    EngineState& state = context->state->state();
    if (state.room != room) co_return;
    state.room.reset();
    state.local_identity.reset();
    state.deliveries.clear();
    transcriber = std::move(state.transcriber);
    recording = std::move(state.recording);
    drop_call_state(state);
  }
  if (transcriber) {
    transcriber->close_input();
    std::shared_ptr<RunningTranscriber> finishing(std::move(transcriber));
    auto finish = [finishing] { finishing->finish_blocking(); };
    (void)co_await runtime::run_blocking(context->blocking, std::move(finish));
    context->events.send(event::TranscriptStopped{std::nullopt, finishing->generation(), false});
  }
  if (recording) {
    recording->raise_stop();
    auto finishing = finish_recording(context, std::move(recording));
    auto outcome = co_await std::move(finishing);
    context->events.send(std::move(outcome));
  }
}

}  // namespace

runtime::Awaitable<std::expected<void, CallError>> run_call_session(Context context,
                                                                    store::JoinInfo info,
                                                                    std::uint64_t generation) {
  auto connecting = context->connector->connect(info.url, info.token, context->room_options);
  auto connected = co_await std::move(connecting);
  if (!connected) co_return std::unexpected(CallError::from_room(std::move(connected.error())));
  auto room = connected->room;
  auto room_events = connected->events;
  const std::string local_identity = room->local_participant().identity();

  std::vector<std::string> remote_identities;
  std::vector<EngineEvent> present;
  for (const auto& [identity, participant] : room->remote_participants()) {
    remote_identities.push_back(identity);
    auto events = member_attribute_events(identity, nullptr, participant.attributes);
    std::move(events.begin(), events.end(), std::back_inserter(present));
  }
  {
    auto lock = context->state->lock();
    EngineState& state = context->state->state();
    if (state.call_generation != generation) {
      lock.unlock();
      call_log()->info("a connection overtaken by another: closing it room={}", room->name());
      co_await room->close();
      co_return std::expected<void, CallError>{};
    }
    state.room = room;
    state.local_identity = local_identity;
    state.own_identities.insert(local_identity);
    if (state.traffic) {
      if (state.traffic->current && state.traffic->current->room_sid) {
        state.traffic->finished.push_back(*state.traffic->current);
      }
      state.traffic->current = store::Traffic{room->sid(), 0, 0};
    }
    state.poke_key = info.poke_key;
    state.connected_once = true;
  }
  context->events.send(
      event::Connected{info.room_name.value_or(room->name()), local_identity, remote_identities});
  send_all(context, std::move(present));

  while (auto room_event = co_await room_events->next()) {
    if (!handle_room_event(context, room, generation, *room_event)) break;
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
