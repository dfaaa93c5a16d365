/*
 * Sorts an incoming packet by whether it has a sender: a member's packet can only be a transcript
 * message, one without a sender only a poke. Transcript messages are parsed, checked against what
 * the engine state or the room knows of the sender, and turned into engine events or a spawned
 * announcement. Pokes must carry the call's key. The state lock is held just for short reads and
 * updates, and events are sent after it is released. Where call state is changed or the poke key
 * is read, the generation is compared under that same lock, so a packet of a replaced call leaves
 * the newer one alone.
 */
#include "core/call/data_packets.h"

#include "core/call/announce_transcribing.h"
#include "core/call/attributes.h"
#include "core/call/call_log.h"
#include "core/call/poke_message.h"
#include "core/call/received_lines.h"
#include "core/call/transcript_claim.h"
#include "core/call/transcript_message.h"
#include "core/runtime/runtime.h"

namespace orvix_core::call {
namespace {

// The view points into the packet's own bytes without copying, so it must not outlive the payload.
std::string_view as_text(std::span<const std::uint8_t> payload) {
  return {reinterpret_cast<const char*>(payload.data()), payload.size()};
}

// The "yantcall.transcribing" value the member announces now, if any.
std::optional<std::string> announced_transcribing(const livekit::Room& room,
                                                  const std::string& identity) {
  const auto members = room.remote_participants();
  auto it = members.find(identity);
  // A member that has already left counts the same as one that announces nothing.
  if (it == members.end()) return std::nullopt;
  return participant_attribute(nullptr, it->second.attributes, kTranscribingAttribute);
}

bool takes_lines_from(const Context& context, const std::string& sender) {
  const auto now = context->clock->now();
  auto lock = context->state->lock();
  if (context->state->state().transcribing_members.contains(sender)) return true;
  const auto& times = context->state->state().member_times;
  auto it = times.find(sender);
  // Covers last lines still under way when the member stopped: cleared at 100 s, it is heard at
  // 114 s and refused from 115 s on. The clock is read before the lock, so a time stamped
  // meanwhile may lie ahead of `now`; that counts as just cleared.
  return it != times.end() && (it->second > now || now - it->second < kLinesAfterClearing);
}

void handle_transcript(const Context& context, const std::shared_ptr<livekit::Room>& room,
                       std::uint64_t generation, const std::string& sender,
                       std::span<const std::uint8_t> payload) {
  auto message = deserialize_transcript_message(as_text(payload));
  if (!message) {
    call_log()->warn("transcript message: {} by={}", message.error().text, sender);
    return;
  }
  if (auto* lines = std::get_if<TranscriptMessage::Lines>(&message->kind)) {
    if (!takes_lines_from(context, sender)) {
      call_log()->warn("transcript lines from a Mac that doesn't transcribe: dropped by={}",
                       sender);
      return;
    }
    KeptLines reported;
    {
      auto lock = context->state->lock();
      EngineState& state = context->state->state();
      if (state.call_generation != generation) return;
      // Merged under the same lock as the generation check, so lines of an old call cannot enter a
      // newer call's transcript. What comes back is sent once the lock is gone.
      reported = merge_received_lines(state.lines, sender, std::move(lines->lines));
    }
    for (auto& [line, relayed] : reported) {
      context->events.send(event::Line{std::move(line), relayed});
    }
    return;
  }
  if (std::holds_alternative<TranscriptMessage::Stop>(message->kind)) {
    {
      auto lock = context->state->lock();
      const EngineState& state = context->state->state();
      if (state.call_generation != generation) return;
      // The ask branch below fills `askers`; a stop is honoured only from a member recorded there.
      if (!state.askers.contains(sender)) {
        call_log()->debug("a stop from a member that did not ask for the transcript: dropped by={}",
                          sender);
        return;
      }
    }
    call_log()->info("asked to stop the transcript by={}", sender);
    (void)context->tasks.spawn(announce_transcribing(context, sender, false, generation));
    return;
  }
  if (auto* ask = std::get_if<TranscriptMessage::Ask>(&message->kind)) {
    std::optional<std::uint64_t> claim = ask->claim;
    if (ask->handover) {
      // Only the member that transcribes now can hand its transcript over.
      auto value = announced_transcribing(*room, sender);
      if (!value) {
        call_log()->warn("a take-over ask from a member that doesn't transcribe: dropped by={}",
                         sender);
        return;
      }
      // A claim in the ask itself wins. A take-over without one falls back to the claim in the
      // sender's announced value, so an announced claim of 7 is reported as 7; a plain ask without
      // a claim stays without.
      if (!claim) claim = parse_transcribing_value(*value).claim;
    }
    call_log()->info("asked to transcribe by={} handover={} claim={}", sender, ask->handover,
                     claim ? std::to_string(*claim) : "none");
    {
      auto lock = context->state->lock();
      EngineState& state = context->state->state();
      if (state.call_generation != generation) return;
      // Recorded before the event goes out, so that a later stop from this member is accepted.
      state.askers.insert(sender);
    }
    context->events.send(event::TranscriptAsked{claim, sender, ask->handover});
    return;
  }
  // The other three kinds have returned by now; `std::get` would throw on anything but an answer.
  const auto& answer = std::get<TranscriptMessage::Answer>(message->kind);
  context->events.send(event::AskAnswered{sender, answer.accepted});
}

}  // namespace

std::optional<EngineEvent> handle_poke_data(std::span<const std::uint8_t> payload,
                                            const std::optional<std::string>& poke_key) {
  // An empty key counts as none; otherwise a message with an empty key would match it.
  if (!poke_key || poke_key->empty()) return std::nullopt;
  auto message = deserialize_poke_message(as_text(payload));
  if (!message) return std::nullopt;
  if (auto* poke = std::get_if<PokeMessage::Poke>(&message->kind)) {
    if (poke->key != *poke_key) return std::nullopt;
    return event::Poke{poke->room, poke->room_name, poke->from, poke->at};
  }
  const auto& over = std::get<PokeMessage::Over>(message->kind);
  if (over.key != *poke_key) return std::nullopt;
  return event::PokeOver{over.room, over.at};
}

void handle_data_packet(const Context& context, const std::shared_ptr<livekit::Room>& room,
                        std::uint64_t generation, const livekit::DataReceived& packet) {
  if (!packet.topic) return;
  if (packet.sender) {
    if (*packet.topic != kTranscriptTopic) return;
    handle_transcript(context, room, generation, *packet.sender, packet.payload);
    return;
  }
  if (*packet.topic != kPokeTopic) return;
  std::optional<std::string> poke_key;
  {
    auto lock = context->state->lock();
    const EngineState& state = context->state->state();
    if (state.call_generation != generation) return;
    // Copied out so that parsing and sending run without the lock.
    poke_key = state.poke_key;
  }
  if (auto poked = handle_poke_data(packet.payload, poke_key)) context->events.send(*poked);
}

}  // namespace orvix_core::call
