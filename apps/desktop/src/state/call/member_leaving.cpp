/*
 * Takes participants out of a running call. A removal first writes the timeline events and settles
 * the recording, the transcript and the pending ask, and only then erases the entity handles,
 * because the name for the "left" event is read through them. A lost connection runs the same
 * removal for each member and afterwards moves the new events back to the moment of the loss.
 */
#include "apps/desktop/src/state/call/member_leaving.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/state/call/call_record.h"
#include "apps/desktop/src/state/call/text_helpers.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {

using orvix_core::store::CallEventKind;

bool remove_member(Call& call, const std::string& identity, kit::Context<Call>& cx) {
  auto& app = cx.app();
  if (auto member = find_member_by_identity(call.members, identity, app)) {
    push_call_event(call, app.read(*member).name, CallEventKind::Left, cx);
  }
  auto recording = std::find_if(call.member_recordings.begin(), call.member_recordings.end(),
                                [&](const Recording& r) { return r.identity == identity; });
  if (recording != call.member_recordings.end()) {
    // Copied because the erase below destroys the element that holds it, and the event and the
    // notice still need it.
    const std::string name = recording->name;
    call.member_recordings.erase(recording);
    refresh_recording_card(call);
    push_call_event(call, name, CallEventKind::StoppedRecording, cx);
    show_call_notice(
        call, Notice{.text = fmt::format("{} left; their recording stopped", first_word(name))},
        cx);
  }
  if (call.transcriber && call.transcriber->identity == identity) {
    // Moves the transcriber out and leaves the field empty before the calls below run, so they
    // already see a call without one.
    const Transcriber transcriber = *std::exchange(call.transcriber, std::nullopt);
    push_call_event(call, transcriber.name, CallEventKind::StoppedTranscribing, cx);
    const auto& model =
        model_catalogue_entry(call.host->catalogue(), call.host->transcription_settings(app));
    // The user is asked to carry on only if this device could start now: model installed, no start
    // under way, not stepped away. Otherwise a notice tells of the stop, unless one is already
    // set, such as the recording notice from above.
    if (model_is_installed(call, model, app) && !call.transcript_starting && !call.away) {
      call.transcript_ask = TranscriptAsk{.claim = std::nullopt,
                                          .identity = transcriber.identity,
                                          .name = transcriber.name,
                                          .kind = AskKind::CarryOn};
    } else if (!call.notice) {
      show_call_notice(call,
                       Notice{.text = fmt::format("{} left; the transcript stopped",
                                                  first_word(transcriber.name))},
                       cx);
    }
  }
  // A carry-on ask names the leaver too and may have been set just above, so it must survive;
  // other asks from the leaver go.
  if (call.transcript_ask && call.transcript_ask->identity == identity &&
      call.transcript_ask->kind != AskKind::CarryOn) {
    call.transcript_ask.reset();
  }
  const std::size_t before = call.members.size() + call.screens.size();
  std::erase_if(call.members,
                [&](const kit::Entity<Member>& m) { return app.read(m).identity == identity; });
  std::erase_if(call.screens,
                [&](const kit::Entity<Screen>& s) { return app.read(s).identity == identity; });
  return call.members.size() + call.screens.size() < before;
}

void others_left_at_loss(Call& call, kit::Context<Call>& cx) {
  auto& app = cx.app();
  std::vector<std::string> identities;
  // Identities are copied first because each removal erases from the list being walked here.
  for (const auto& member : call.members) identities.push_back(app.read(member).identity);
  const std::size_t first_new = call.events.size();
  for (const auto& identity : identities) remove_member(call, identity, cx);
  if (!call.started_at || !call.connection_lost_at) return;
  const std::uint64_t lost_at = seconds_since_start(call, *call.connection_lost_at);
  for (std::size_t i = first_new; i < call.events.size(); ++i) {
    // Only events added by this function are touched, and never moved later: with the loss at
    // second 120, one stamped 150 becomes 120 and one stamped 110 stays.
    call.events[i].at = std::min(call.events[i].at, lost_at);
  }
}

}  // namespace orvix_desktop::call
