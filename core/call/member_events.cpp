/*
 * Translates what the room client reports into the engine's terms: attribute values become events
 * for one member, and a disconnect reason becomes a yes or no to joining again. Nothing is kept
 * between calls.
 */
#include "core/call/member_events.h"

#include "core/call/attributes.h"
#include "core/call/transcript_claim.h"

namespace orvix_core::call {

std::vector<EngineEvent> member_attribute_events(const std::string& identity,
                                                 const livekit::AttributeMap* changed,
                                                 const livekit::AttributeMap& all) {
  std::vector<EngineEvent> events;
  if (auto value = participant_attribute(changed, all, kRecordingAttribute)) {
    // "screen" gives true and true, any other text true and false, and an empty value false and
    // false, which reports that the recording ended.
    events.emplace_back(event::MemberRecording{identity, !value->empty(), *value == "screen"});
  }
  if (auto value = participant_attribute(changed, all, kTranscribingAttribute)) {
    // Stays unset for an empty value, so the event says that nobody is transcribing.
    std::optional<std::string> transcriber;
    if (!value->empty()) transcriber = parse_transcribing_value(*value).text;
    events.emplace_back(event::MemberTranscribing{identity, std::move(transcriber)});
  }
  if (auto value = participant_attribute(changed, all, kCanTranscribeAttribute)) {
    std::optional<std::string> model;
    if (!value->empty()) model = *value;
    events.emplace_back(event::MemberCanTranscribe{identity, std::move(model)});
  }
  if (auto value = participant_attribute(changed, all, kAwayAttribute)) {
    events.emplace_back(event::MemberAway{identity, !value->empty()});
  }
  return events;
}

bool rejoin_after(livekit::DisconnectReason reason) {
  using R = livekit::DisconnectReason;
  switch (reason) {
    case R::UnknownReason:
    case R::ServerShutdown:
    case R::StateMismatch:
    case R::JoinFailure:
    case R::Migration:
    case R::SignalClose:
    case R::ConnectionTimeout:
    case R::MediaFailure:
      return true;
    // A reason not listed above, including one added to the enum later, means no rejoin.
    default:
      return false;
  }
}

}  // namespace orvix_core::call
