/*
 * Keeps the texts a call shows about itself and its timeline of events. A timed text is stored
 * with an instant, and a detached task wakes after its lifetime to have the call drawn again.
 * mute_hint_text then picks the one line to show from that state and the time it is given. An
 * event is written twice, to the call's own list and to the transcript.
 */
#include "apps/desktop/src/state/call/call_notices.h"

#include <fmt/format.h>

#include "apps/desktop/src/services/logging/logger.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {
namespace {

std::shared_ptr<spdlog::logger> call_log() { return logging::logger(logging::Target::Call); }

// Clears the notice when it is still there and its time is up; a newer notice carries its own
// expiry, so the timer of an older one finds it still ahead and leaves it.
kit::Task<void> expire_call_notice(kit::App& app, kit::WeakEntity<Call> call) {
  co_await kit::sleep(app.executor(), kNoticeLifetime);
  app.update_weak(call, [](Call& c, kit::Context<Call>& cx) {
    // With one notice at 0 s and another at 4 s, the first timer wakes at 6 s, sees the expiry at
    // 10 s and does nothing; the second clears the notice.
    if (c.notice && cx.app().executor().now() >= c.notice_until) {
      c.notice.reset();
      cx.notify();
    }
  });
}

// Draws the call again once the muted reminder of `heard` is over, unless newer speech keeps it.
kit::Task<void> expire_muted_hint(kit::App& app, kit::WeakEntity<Call> call, Instant heard) {
  co_await kit::sleep(app.executor(), kMutedHintLifetime);
  app.update_weak(call, [heard](Call& c, kit::Context<Call>& cx) {
    // The instant identifies the speech, as newer speech overwrites it and starts its own timer.
    // It isn't cleared here: mute_hint_text finds it too old and drops the reminder.
    if (c.muted_speech_at == heard) cx.notify();
  });
}

}  // namespace

std::uint64_t seconds_since_start(const Call& call, Instant now) {
  // Must come before the subtraction, because a negative count would turn into a huge number in
  // the unsigned cast.
  if (!call.started_at || now < *call.started_at) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(now - *call.started_at).count());
}

void push_call_event(Call& call, std::string_view who, orvix_core::store::CallEventKind what,
                     kit::Context<Call>& cx) {
  const std::uint64_t at = seconds_since_start(call, cx.app().executor().now());
  orvix_core::store::CallEvent event{.at = at, .who = std::string(who), .what = what};
  call.events.push_back(event);
  cx.app().update(
      call.transcript, [&](transcript::Transcript& t, kit::Context<transcript::Transcript>& tcx) {
        // The key has whole-second precision: an event at 12.7 s is filed under 12000 ms. The
        // returned position tells listeners which single entry was added.
        const std::size_t at_position =
            t.insert({.key_ms = at * 1000, .line = std::nullopt, .event = std::move(event)});
        tcx.emit(transcript::TranscriptChange{.start = at_position, .removed = 0, .count = 1});
        tcx.notify();
      });
}

void show_call_notice(Call& call, Notice notice, kit::Context<Call>& cx) {
  call.notice_until = cx.app().executor().now() + kNoticeLifetime;
  call.notice = std::move(notice);
  cx.notify();
  // The detached task holds just a weak handle, so a waiting timer doesn't keep the Call alive.
  cx.app().spawn(expire_call_notice(cx.app(), cx.weak_entity())).detach();
}

// The first match wins: a permission prompt, then the problem line. Outside joining, the muted
// reminder follows and then the timed notice; while joining, neither shows, and the line tells of
// the retry or the progress.
std::optional<Notice> mute_hint_text(const Call& call, bool hold_to_talk, Instant now) {
  if (call.permission_prompt != PermissionPrompt::None) {
    const char* device =
        call.permission_prompt == PermissionPrompt::Camera ? "camera" : "microphone";
    // The system asks for the program, not the device, so the program is named.
    return Notice{.text = fmt::format("Allow Orvix to use the {} in your system settings", device),
                  .action = {},
                  .alert = false};
  }
  if (call.problem)
    return Notice{.text = *call.problem, .action = call.problem_detail, .alert = true};
  if (call.leg != Leg::Joining) {
    if (!call.mic_on && call.muted_speech_at) {
      const Duration since =
          now > *call.muted_speech_at ? now - *call.muted_speech_at : Duration{0};
      if (since < kMutedHintLifetime) {
        return Notice{.text = hold_to_talk ? "You're muted: click the mic, or hold it to talk."
                                           : "You're muted: click the mic to unmute.",
                      .action = {},
                      .alert = false};
      }
    }
    if (call.notice && now < call.notice_until) return *call.notice;
    return std::nullopt;
  }
  // A rejoin skips this branch and keeps saying "Reconnecting" even while it waits for its next
  // try.
  if (call.join_wait && !call.rejoin) {
    // The join failed for a passing reason: why, and when it is tried again; Leave gives up.
    // The service client's texts are lower-case sentences; this one opens the line.
    std::string reason = call.join_wait->reason;
    while (reason.ends_with('.')) reason.pop_back();
    // Changes just a to z, so a reason that starts with a digit or a non-ASCII letter stays as it
    // is.
    if (!reason.empty() && reason[0] >= 'a' && reason[0] <= 'z') reason[0] -= 'a' - 'A';
    const Duration left =
        call.join_wait->next_try > now ? call.join_wait->next_try - now : Duration{0};
    // Rounded up, so 1.2 s left reads as 2 s, and zero comes up only when the try is due and the
    // text drops the countdown.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(left).count();
    return Notice{.text = seconds > 0 ? fmt::format("{}. Trying again in {} s.", reason, seconds)
                                      : fmt::format("{}. Trying again\u2026", reason),
                  .action = {},
                  .alert = false};
  }
  return Notice{
      .text = call.rejoin ? "Reconnecting\u2026" : "Joining\u2026", .action = {}, .alert = false};
}

void note_muted_speech(Call& call, kit::Context<Call>& cx) {
  if (call.leg != Leg::Connected || call.mic_on || call.away) return;
  const Instant now = cx.app().executor().now();
  call.muted_speech_at = now;
  // The gap runs from the last chime that sounded, not from the last speech: after a chime at 0
  // min, speech at 4 min is silent and speech at 5 min chimes again.
  if (call.host && call.host->call_settings(cx.app()).muted_beep &&
      (!call.muted_beep_at || now - *call.muted_beep_at >= kMutedBeepGap)) {
    call.muted_beep_at = now;
    call.host->play_muted_beep();
  }
  cx.notify();
  cx.app().spawn(expire_muted_hint(cx.app(), cx.weak_entity(), now)).detach();
}

// No expiry is set, so unlike a timed notice the problem line stays until `problem` is reset. The
// text is logged first because it is moved from afterwards.
void set_call_failure(Call& call, std::string text, NoticeAction action, kit::Context<Call>& cx) {
  call_log()->warn("{}", text);
  call.problem = std::move(text);
  call.problem_detail = std::move(action);
  cx.notify();
}

std::optional<kit::Entity<Member>> find_member_by_identity(
    const std::vector<kit::Entity<Member>>& members, std::string_view identity, kit::App& app) {
  for (const auto& member : members) {
    if (app.read(member).identity == identity) return member;
  }
  return std::nullopt;
}

}  // namespace orvix_desktop::call
