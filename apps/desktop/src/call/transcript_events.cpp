/*
 * Acts on one kind of engine event: it finds the member by identity, resolves the speech model and
 * sets it inside that member's own update. Other events pass through untouched.
 */
#include "apps/desktop/src/call/engine_events.h"

#include "apps/desktop/src/call/member_ops.h"
#include "platform/kit/app.h"

namespace orvix_desktop::call {

namespace ev = orvix_core::call::event;

// TODO(#31): recordings, transcript lines, transcript ownership and asks.
void handle_recording_or_transcript_event(Call& call, EngineEvent& event, kit::Context<Call>& cx) {
  if (auto* can = std::get_if<ev::MemberCanTranscribe>(&event)) {
    auto member = find_member_slot_by_identity(call.members, can->identity, cx.app());
    if (!member) return;
    // An event without a model id gives null, which is passed on too.
    const orvix_core::models::SpeechModel* model =
        can->value ? orvix_core::models::model_by_id(call.host->catalogue(), *can->value) : nullptr;
    cx.app().update(member->first, [&](Member& m, kit::Context<Member>& mcx) {
      set_member_transcribe_model(m, model, mcx);
    });
  }
}

}  // namespace orvix_desktop::call
