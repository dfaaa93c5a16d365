/*
 * Polls the talk key for a call and opens or closes the microphone through the call's engine. A
 * coroutine sleeps, runs one tick inside an update of the Call, then sleeps for the delay that
 * tick returned. The reader, its failure texts and the time of the last other input sit in one App
 * global, while the state of the current press sits in the Call. A shared count turns the reader's
 * following of presses on with the first watching call and off with the last.
 */
#include "apps/desktop/src/state/call/call_hold_to_talk.h"

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/call_notices.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {
namespace {

// Where the key cannot be watched (no X server, or a Wayland desktop without global shortcuts):
// said once, in the log and in the call.
void tell_unavailable(Call& call, kit::Context<Call>& cx, TalkKeys& keys) {
  // The flag sits in the shared global, so one call shows the notice and later calls stay silent.
  if (keys.told) return;
  keys.told = true;
  logging::logger(logging::Target::Call)->warn("{}", keys.unavailable);
  std::string text =
      keys.notice.empty() ? "Hold to talk needs X11; click the mic to talk." : keys.notice;
  show_call_notice(call, Notice{.text = std::move(text)}, cx);
}

// Counts the call among the followers of presses (`on`) or takes it out; the reader follows
// them while any call's ticks read the keys. A Call that goes takes its share with it.
void follow_presses(Call& call, TalkKeys& keys, bool on) {
  if (on == (call.talk_keys_follow != nullptr)) return;
  if (!on) {
    call.talk_keys_follow.reset();
    return;
  }
  // The count goes up even without a reader, because the destructor takes one off in either case.
  if ((*keys.followers)++ == 0 && keys.reader) keys.reader->follow_presses(true);
  call.talk_keys_follow = std::make_shared<TalkKeysFollow>(keys.reader, keys.followers);
}

}  // namespace

TalkKeysFollow::~TalkKeysFollow() {
  if (--*followers > 0) return;
  if (auto keys = reader.lock()) keys->follow_presses(false);
}

TalkKeys& talk_keys(kit::App& app) {
  if (!app.has_global<TalkKeys>()) {
    TalkKeys keys;
    if (orvix_linux::keys::wayland_session()) {
      if (auto portal = orvix_linux::keys::open_portal_key_state()) {
        keys.reader = std::move(*portal);
        app.set_global(std::move(keys));
        return app.global<TalkKeys>();
      } else {
        // A refused portal does not end the search: the X11 reader is still tried below, so a
        // reader and a reason can both be set.
        keys.unavailable = std::move(portal.error());
        keys.notice = "Hold to talk needs global shortcuts on this desktop; click the mic to talk.";
      }
    }
    auto reader = orvix_linux::keys::open_x11_key_state();
    if (reader) {
      keys.reader = std::move(*reader);
    } else if (keys.unavailable.empty()) {
      keys.unavailable = std::move(reader.error());
    }
    app.set_global(std::move(keys));
  }
  return app.global<TalkKeys>();
}

Duration check_hold_to_talk_key(Call& call, kit::Context<Call>& cx, TalkKeys& keys) {
  const bool setting = call.host->call_settings(cx.app()).hold_to_talk;
  bool watching = false;
  bool down = false;
  if (setting && call.leg == Leg::Connected) {
    // With a hold open, stepping away must not return here: the tick goes on with the key counted
    // as up, and the release below closes the microphone.
    if (call.away && !call.talk_key_watch) {
      follow_presses(call, keys, false);
      return kTalkKeyTick;
    }
    if (!call.away) {
      watching = true;
      if (keys.reader) down = keys.reader->talk_key_down();
      if (!keys.reader || !keys.unavailable.empty()) tell_unavailable(call, cx, keys);
    }
  } else if (!call.talk_key_watch) {
    follow_presses(call, keys, false);
    return setting ? kTalkKeyTick : kTalkKeyIdleTick;
  }

  const Instant t0 = cx.app().executor().now();
  if (keys.reader && keys.reader->other_input_used()) keys.last_input = t0;
  const std::optional<Duration> idle = elapsed_since(keys.last_input, t0);
  const Instant t1 = cx.app().executor().now();

  bool release = true;
  if (down) {
    if (!call.talk_key_since) call.talk_key_since = t1;
    const Duration held = t1 > *call.talk_key_since ? t1 - *call.talk_key_since : Duration{0};
    // Held 200 ms with other input seen 230 ms ago: 230 <= 200 + 50, so the press is spoiled, and
    // stays so until the key is seen up. As release stays true, a microphone this hold opened
    // closes in the same tick.
    if (idle && *idle <= held + kTalkKeySpoilMargin) {
      call.talk_key_used = true;
    } else if (!call.talk_key_used && held >= kTalkKeyHoldTime) {
      release = false;
      if (!call.mic_on && !call.talk_key_held) {
        call.talk_key_watch = true;
        if (!call.rejoin) {
          call.talk_key_held = true;
          call.muted_speech_at.reset();
          call.engine->set_mic(true);
          cx.notify();
        }
      }
    }
  } else {
    call.talk_key_since.reset();
    call.talk_key_used = false;
  }
  // Both marks are set only by a hold that opened the microphone, so one turned on otherwise stays
  // on.
  if (release && call.talk_key_watch && call.talk_key_held) {
    call.talk_key_watch = false;
    call.talk_key_held = false;
    call.engine->set_mic(false);
    cx.notify();
  }

  // Presses between reads matter only to the ticks that watch the key; a tick that only closes
  // a hold stops following them.
  follow_presses(call, keys, watching);
  // While muted the key is read every 50 ms, so a 200 ms hold is noticed soon after it is reached.
  if (watching) return call.talk_key_watch || !call.mic_on ? kTalkKeyFastTick : kTalkKeyTick;
  return setting ? kTalkKeyTick : kTalkKeyIdleTick;
}

kit::Task<void> poll_hold_to_talk(kit::App& app, kit::WeakEntity<Call> call) {
  Duration delay = kTalkKeyTick;
  while (true) {
    co_await kit::sleep(app.executor(), delay);
    if (!app.update_weak(call, [&](Call& c, kit::Context<Call>& cx) {
          delay = check_hold_to_talk_key(c, cx, talk_keys(cx.app()));
        })) {
      co_return;
    }
  }
}

}  // namespace orvix_desktop::call
