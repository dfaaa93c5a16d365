/*
 * Applies the engine's recording and transcript events to the Call.
 * handle_recording_or_transcript_event picks the handler by the event's place in the variant. The
 * handlers share a small state in the Call: `transcriber` says who transcribes and whether it is
 * this computer, `transcript_claim` which local run is current, and `transcript_starting` whether
 * a start is pending. Started and stopped events speak of this computer's own transcript, while
 * the member events tell of somebody else's. Stops also call finish_call_if_settled, as the end of
 * a call may be waiting for them.
 */
#include <algorithm>

#include <fmt/format.h>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/state/call/call_record.h"
#include "apps/desktop/src/state/call/engine_events.h"
#include "apps/desktop/src/state/call/member_ops.h"
#include "apps/desktop/src/state/call/recording_events.h"
#include "apps/desktop/src/state/call/text_helpers.h"
#include "apps/desktop/src/state/call/transcript_lines.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {
namespace {

namespace ev = orvix_core::call::event;
using orvix_core::call::TranscriptMessage;
using orvix_core::store::CallEventKind;

std::shared_ptr<spdlog::logger> call_log() { return logging::logger(logging::Target::Call); }

// The display name of the first Member with `identity`, or the identity itself.
std::string name_or_identity(const Call& call, const std::string& identity, kit::App& app) {
  const auto member = find_member_by_identity(call.members, identity, app);
  return member ? member_display_name(*member, app) : identity;
}

// Ends the pending start and makes this member the local transcriber. The generation is kept as
// the claim, so that on_transcript_stopped can tell this run's stop from that of an older one.
void on_transcript_started(Call& call, const ev::TranscriptStarted& e, kit::Context<Call>& cx) {
  auto& app = cx.app();
  call.transcript_starting.reset();
  call.transcript_restarting = false;
  call.transcript_claim = e.generation;
  const auto settings = call.host->transcription_settings(app);
  const orvix_core::models::SpeechModel* model =
      settings.model ? orvix_core::models::model_by_id(call.host->catalogue(), *settings.model)
                     : nullptr;
  // Reached when no model is set or the catalogue doesn't know the one that is; the recommended
  // model for the set language is used then.
  if (!model)
    model = &orvix_core::models::recommended_model(call.host->catalogue(), settings.language);
  const Member& me = app.read(call.me);
  call.transcriber =
      Transcriber{.identity = me.identity, .name = me.name, .model = model, .is_local = true};
  push_call_event(call, me.name, CallEventKind::StartedTranscribing, cx);
  show_transcript_window(call, cx);
}

void on_transcript_stopped(Call& call, const ev::TranscriptStopped& e, kit::Context<Call>& cx) {
  auto& app = cx.app();
  // A run listed in stopped_claims is struck off and changes nothing else: no notice, no event,
  // and a newer run keeps its state.
  if (auto stopped =
          std::find(call.stopped_claims.begin(), call.stopped_claims.end(), e.generation);
      stopped != call.stopped_claims.end()) {
    call.stopped_claims.erase(stopped);
    finish_call_if_settled(call, cx);
    return;
  }
  // With claim 4 held, a stop for generation 3 is ignored. With no claim held the stop goes on, as
  // a start that never got its claim can be stopped too.
  if (call.transcript_claim && *call.transcript_claim != e.generation) return;  // stale
  // Empty when the event names nobody and also when the named member isn't in the call, so both
  // cases are handled alike below.
  const auto by = e.by ? find_member_slot_by_identity(call.members, *e.by, app) : std::nullopt;
  if (e.taken_over) {
    call.transcript_claim.reset();
    // A remote transcriber stays as it is: the new one may already have been set by
    // on_member_transcribing.
    if (call.transcriber && call.transcriber->is_local) {
      call.transcriber.reset();
      if (by) {
        const Member& member = app.read(by->first);
        push_call_event(call, member.name, CallEventKind::StartedTranscribing, cx);
        show_call_notice(call,
                         Notice{.text = fmt::format("{}'s computer took over the transcript",
                                                    first_word(member.name))},
                         cx);
        // Set at once from the member's own data, so the call shows the new transcriber without
        // waiting for their announcement. That announcement then finds the same identity and only
        // updates the model.
        call.transcriber = Transcriber{.identity = member.identity,
                                       .name = member.name,
                                       .model = member.transcribe_model,
                                       .is_local = false};
      }
    }
    finish_call_if_settled(call, cx);
    return;
  }
  // Somebody stopped the transcript.
  call.transcript_restarting = false;
  call.transcript_claim.reset();
  // A start that is set but holds null. One that holds a model isn't cancelled by this stop and
  // stays pending.
  const bool start_cleared = call.transcript_starting && *call.transcript_starting == nullptr;
  if (start_cleared) call.transcript_starting.reset();
  call.handover.reset();
  std::optional<Transcriber> taken;
  // Takes the local transcriber out but leaves a remote one, whose end is told by
  // on_member_transcribing.
  if (call.transcriber && call.transcriber->is_local) taken = std::exchange(call.transcriber, {});
  // Neither a running transcript nor a pending start ended here, so there is nothing to tell the
  // user.
  if (!taken && !start_cleared) {
    finish_call_if_settled(call, cx);
    return;
  }
  if (by) {
    const std::string name = member_display_name(by->first, app);
    show_call_notice(
        call, Notice{.text = fmt::format("{} stopped the transcript", first_word(name))}, cx);
    // A start that was cancelled before it ran gets the notice but no event, since no start was
    // recorded for it.
    if (taken) push_call_event(call, name, CallEventKind::StoppedTranscribing, cx);
  } else if (taken) {
    push_call_event(call, taken->name, CallEventKind::StoppedTranscribing, cx);
  }
  finish_call_if_settled(call, cx);
}

void on_transcript_error(Call& call, ev::Notice& e, kit::Context<Call>& cx) {
  // Read and cleared in one step. A failed restart is only logged, while a failed first start also
  // drops the handover and shows the failure with a way to the settings.
  const bool restarting = std::exchange(call.transcript_restarting, false);
  call.transcript_starting.reset();
  if (restarting) {
    call_log()->info("the transcript didn't start again: {}", e.text);
    return;
  }
  call.handover.reset();
  set_call_failure(call, fmt::format("transcript: {}", e.text), OpenSettings{}, cx);
}

void on_member_transcribing(Call& call, const ev::MemberTranscribing& e, kit::Context<Call>& cx) {
  auto& app = cx.app();
  const std::string name = name_or_identity(call, e.identity, app);
  const bool is_transcriber = call.transcriber && call.transcriber->identity == e.identity;
  // No model id means that this member isn't transcribing. It matters only if they were the known
  // transcriber; a late message from anybody else is ignored.
  if (!e.transcriber) {
    if (is_transcriber) {
      call.transcriber.reset();
      push_call_event(call, name, CallEventKind::StoppedTranscribing, cx);
    }
    return;
  }
  // Somebody is transcribing now, so the question whether to carry on has lost its point. Asks of
  // the other kinds stay open.
  if (call.transcript_ask && call.transcript_ask->kind == AskKind::CarryOn) {
    call.transcript_ask.reset();
  }
  const auto* model = orvix_core::models::model_by_id(call.host->catalogue(), *e.transcriber);
  // A repeated announcement from the same member updates the model without a second event or
  // notice.
  if (is_transcriber) {
    call.transcriber->model = model;
  } else if (!call.transcriber || !call.transcriber->is_local) {
    call.transcriber =
        Transcriber{.identity = e.identity, .name = name, .model = model, .is_local = false};
    push_call_event(call, name, CallEventKind::StartedTranscribing, cx);
    show_call_notice(
        call,
        Notice{.text = fmt::format("{}'s computer is transcribing this call", first_word(name))},
        cx);
    show_transcript_window(call, cx);
  }
}

void on_member_can_transcribe(Call& call, const ev::MemberCanTranscribe& e,
                              kit::Context<Call>& cx) {
  auto member = find_member_slot_by_identity(call.members, e.identity, cx.app());
  // The member may have left before the event was handled.
  if (!member) return;
  // An event without a value clears the member's model.
  const orvix_core::models::SpeechModel* model =
      e.value ? orvix_core::models::model_by_id(call.host->catalogue(), *e.value) : nullptr;
  cx.app().update(member->first, [&](Member& m, kit::Context<Member>& mcx) {
    set_member_transcribe_model(m, model, mcx);
  });
}

void on_transcript_asked(Call& call, ev::TranscriptAsked& e, kit::Context<Call>& cx) {
  auto& app = cx.app();
  std::string name = name_or_identity(call, e.from, app);
  // With a transcriber known, only a handover from another computer is considered, and not while
  // away. Without one, the ask is refused while a start is pending, the leg isn't connected or the
  // user is away. So a plain ask during somebody else's transcript gets a no.
  const bool decline = call.transcriber ? (!e.handover || call.away || call.transcriber->is_local)
                                        : (call.transcript_starting.has_value() ||
                                           call.leg != Leg::Connected || call.away);
  if (decline) {
    call.engine->send_transcript_message(std::move(e.from),
                                         TranscriptMessage{TranscriptMessage::Answer{false}});
    return;
  }
  // Replaces an ask that is still open. `name` was worked out above because the identity is moved
  // out of the event here.
  call.transcript_ask = TranscriptAsk{.claim = e.claim,
                                      .identity = std::move(e.from),
                                      .name = std::move(name),
                                      .kind = e.handover ? AskKind::TakeOver : AskKind::Transcribe};
  // Comes after transcript_ask is set, since accepting is handed only the Call and has to find the
  // ask there.
  if (call.host->transcription_settings(app).accept_asks) accept_transcript_ask(call, cx);
}

void on_ask_answered(Call& call, const ev::AskAnswered& e, kit::Context<Call>& cx) {
  // A yes needs no notice; the start is announced by its own event.
  if (e.accepted) return;
  const auto member = find_member_by_identity(call.members, e.from, cx.app());
  const std::string name = member ? member_first_word_name(*member, cx.app()) : std::string();
  show_call_notice(call, Notice{.text = fmt::format("{} can't transcribe now", name)}, cx);
}

}  // namespace

void handle_recording_or_transcript_event(Call& call, EngineEvent& event, kit::Context<Call>& cx) {
  switch (event.index()) {
    // The case numbers are positions in the EngineEvent variant and must match the std::get beside
    // them. An alternative added before one of them shifts those after it, and a mismatched pair
    // throws std::bad_variant_access.
    case 13:
      return on_recording_started(call, std::get<13>(event), cx);
    case 14:
      return on_recording_saved(call, std::get<14>(event), cx);
    case 15:
      return on_recording_failed(call, std::get<15>(event), cx);
    case 16:
      return on_member_recording(call, std::get<16>(event), cx);
    case 17:
      return on_transcript_started(call, std::get<17>(event), cx);
    case 18:
      return apply_transcript_line(call, std::get<18>(event), cx);
    case 19:
      return on_transcript_stopped(call, std::get<19>(event), cx);
    case 20:
      return on_transcript_error(call, std::get<20>(event), cx);
    case 21:
      return on_member_transcribing(call, std::get<21>(event), cx);
    case 22:
      return on_member_can_transcribe(call, std::get<22>(event), cx);
    case 23:
      return on_transcript_asked(call, std::get<23>(event), cx);
    case 24:
      return on_ask_answered(call, std::get<24>(event), cx);
    // Events outside 13 to 24 are left untouched.
    default:
      return;
  }
}

}  // namespace orvix_desktop::call
