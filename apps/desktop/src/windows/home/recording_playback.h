// The past-call page's playback of one recording: a thread of its own reads the decoder and
// writes the computer's speakers (the writes pace it); the page asks where it stands at each
// render.
//
//   RecordingPlayback playback(path, std::move(*decoder), open_speakers);
//   playback.play();
//   playback.seek_ms(30'000);           // keeps playing, or stays paused
//   PlaybackLook look = playback.look();
//
// Every method is called from the main thread; the playing thread ends with the object.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/record/audio_decoder.h"
#include "platform/linux/sound/pcm_output.h"

namespace orvix_desktop::home {

struct PlaybackLook {
  std::string path;  // the recording played
  bool playing = false;
  std::int64_t position_ms = 0;
  std::int64_t length_ms = 0;
  std::optional<std::string> failure;  // "Cannot play the recording: ..."
};

using OpenSpeakers =
    std::function<std::expected<std::unique_ptr<orvix_linux::sound::PcmOutput>, std::string>()>;

class RecordingPlayback {
 public:
  RecordingPlayback(std::string path, std::unique_ptr<orvix_core::record::AudioDecoder> decoder,
                    OpenSpeakers open_speakers);
  ~RecordingPlayback();
  RecordingPlayback(const RecordingPlayback&) = delete;
  RecordingPlayback& operator=(const RecordingPlayback&) = delete;

  // Plays from the position; from the start once the recording had played to its end.
  void play();
  void pause();
  // Moves to `ms` (within the recording).
  void seek_ms(std::int64_t ms);
  [[nodiscard]] PlaybackLook look() const;

 private:
  void run();

  const std::string path_;
  std::unique_ptr<orvix_core::record::AudioDecoder> decoder_;  // the thread's
  OpenSpeakers open_speakers_;
  const std::int64_t length_ms_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool playing_ = false;                 // guarded by mutex_
  bool quit_ = false;                    // guarded by mutex_
  std::optional<std::int64_t> seek_;     // guarded by mutex_
  std::int64_t position_ms_ = 0;         // guarded by mutex_
  std::optional<std::string> failure_;   // guarded by mutex_
  std::thread thread_;
};

// The speakers of this computer, through the sound server.
[[nodiscard]] OpenSpeakers computer_speakers();

}  // namespace orvix_desktop::home
