/*
 * Plays a past call's recording through one player owned by the Home. A press first obtains the
 * player for its file, then plays, pauses or seeks, and starting playback also starts a task that
 * keeps the page rendering while sound runs. The player, the reason for a failed open and the task
 * are all held in the Home, and the page sees them only through the look returned here.
 */
#include "apps/desktop/src/windows/home/past_call_playback.h"

#include <chrono>

#include "apps/desktop/src/windows/home/home.h"
#include "core/record/audio_decoder.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::home {
namespace {

using orvix_core::store::RecordingFile;

// How often the page follows a playing recording.
constexpr auto kPlaybackTick = std::chrono::milliseconds(200);

// Sleeps first, then asks for a render on each tick, five times a second. It ends when the Home is
// gone or when the player is absent or not playing. The render is requested before that last check
// takes effect, so the final position and the stopped state still reach the screen.
kit::Task<void> follow_playback(kit::App& app, kit::WeakEntity<Home> weak) {
  for (;;) {
    co_await kit::sleep(app.executor(), kPlaybackTick);
    bool playing = false;
    if (!app.update_weak(weak, [&](Home& home, kit::Context<Home>& cx) {
          playing = home.playback && home.playback->look().playing;
          cx.notify();
        })) {
      co_return;
    }
    if (!playing) co_return;
  }
}

// The player of `recording`, made when another one (or none) plays; none when the file cannot
// be played (the reason is kept for the bar).
RecordingPlayback* player_of(Home& home, const RecordingFile& recording) {
  // The same file keeps its player and with it the position, so play after pause goes on where it
  // stopped. For another file the old player and the old problem are cleared before opening, so a
  // failed open leaves only the new reason behind.
  if (home.playback && home.playback->look().path == recording.path) return home.playback.get();
  home.playback.reset();
  home.playback_problem.reset();
  auto decoder = orvix_core::record::open_audio_decoder(recording.path);
  if (!decoder) {
    home.playback_problem =
        PlaybackLook{.path = recording.path, .failure = "Cannot play the recording: " + decoder.error()};
    return nullptr;
  }
  home.playback = std::make_unique<RecordingPlayback>(recording.path, std::move(*decoder),
                                                      computer_speakers());
  return home.playback.get();
}

void start_following(Home& home, kit::Context<Home>& cx) {
  // The follower ends by itself after a pause or at the end of the sound, so each start of
  // playback has to spawn a new one.
  home.playback_tick = cx.app().spawn(follow_playback(cx.app(), cx.weak_entity()));
}

}  // namespace

void toggle_past_call_playback(Home& home, const RecordingFile& recording,
                               kit::Context<Home>& cx) {
  RecordingPlayback* player = player_of(home, recording);
  if (player && player->look().playing) {
    // The follower needs no stopping here: its next tick finds the player paused, renders once
    // more and returns.
    player->pause();
  } else if (player) {
    player->play();
    start_following(home, cx);
  }
  cx.notify();
}

void seek_past_call_playback(Home& home, const RecordingFile& recording, std::int64_t ms,
                             kit::Context<Home>& cx) {
  if (RecordingPlayback* player = player_of(home, recording)) {
    // Moves before playing, so sound does not start at the old position. A seek also starts a
    // paused player.
    player->seek_ms(ms);
    player->play();
    start_following(home, cx);
  }
  cx.notify();
}

std::optional<PlaybackLook> past_call_playback_look(const Home& home) {
  // The player comes first, so a stored problem shows only while there is none. With neither, the
  // result is empty.
  if (home.playback) return home.playback->look();
  return home.playback_problem;
}

RecordingBarHandlers past_call_bar_handlers(kit::WeakEntity<Home> weak) {
  return {
      .toggle =
          [weak](kit::App& app, const RecordingFile& recording) {
            app.update_weak(weak, [&](Home& home, kit::Context<Home>& cx) {
              toggle_past_call_playback(home, recording, cx);
            });
          },
      .seek =
          [weak](kit::App& app, const RecordingFile& recording, std::int64_t ms) {
            app.update_weak(weak, [&](Home& home, kit::Context<Home>& cx) {
              seek_past_call_playback(home, recording, ms, cx);
            });
          },
  };
}

}  // namespace orvix_desktop::home
