#include "apps/desktop/src/windows/home/recording_playback.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace orvix_desktop::home {
namespace {

// Read and written at a time: a twentieth of a second.
constexpr std::size_t kStepFrames = 2400;

}  // namespace

RecordingPlayback::RecordingPlayback(std::string path,
                                     std::unique_ptr<orvix_core::record::AudioDecoder> decoder,
                                     OpenSpeakers open_speakers)
    : path_(std::move(path)),
      decoder_(std::move(decoder)),
      open_speakers_(std::move(open_speakers)),
      length_ms_(decoder_->length_ms()),
      thread_([this] { run(); }) {}

RecordingPlayback::~RecordingPlayback() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void RecordingPlayback::play() {
  {
    std::lock_guard lock(mutex_);
    if (position_ms_ >= length_ms_ && !seek_) seek_ = 0;
    playing_ = true;
    failure_.reset();
  }
  wake_.notify_all();
}

void RecordingPlayback::pause() {
  std::lock_guard lock(mutex_);
  playing_ = false;
}

void RecordingPlayback::seek_ms(std::int64_t ms) {
  {
    std::lock_guard lock(mutex_);
    seek_ = std::clamp<std::int64_t>(ms, 0, length_ms_);
    position_ms_ = *seek_;
  }
  wake_.notify_all();
}

PlaybackLook RecordingPlayback::look() const {
  std::lock_guard lock(mutex_);
  return {path_, playing_, position_ms_, length_ms_, failure_};
}

void RecordingPlayback::run() {
  std::unique_ptr<orvix_linux::sound::PcmOutput> speakers;
  for (;;) {
    std::optional<std::int64_t> seek;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return quit_ || playing_ || seek_; });
      if (quit_) return;
      seek = std::exchange(seek_, std::nullopt);
      if (!seek && !playing_) continue;
    }
    if (seek) {
      if (speakers) speakers->drop();
      if (auto moved = decoder_->seek_ms(*seek); !moved) {
        std::lock_guard lock(mutex_);
        failure_ = "Cannot play the recording: " + moved.error();
        playing_ = false;
        continue;
      }
    }
    {
      std::lock_guard lock(mutex_);
      if (!playing_) {
        if (speakers) speakers->drop();
        continue;
      }
    }
    if (!speakers) {
      auto opened = open_speakers_();
      if (!opened) {
        std::lock_guard lock(mutex_);
        failure_ = "Cannot play the recording: " + opened.error();
        playing_ = false;
        continue;
      }
      speakers = std::move(*opened);
    }
    auto samples = decoder_->read(kStepFrames);
    if (!samples || samples->empty()) {
      std::lock_guard lock(mutex_);
      if (!samples) failure_ = "Cannot play the recording: " + samples.error();
      playing_ = false;
      if (!seek_) position_ms_ = length_ms_;  // played to its end
      continue;
    }
    const bool written = speakers->write(*samples);
    std::lock_guard lock(mutex_);
    if (!written) {
      failure_ = std::string("Cannot play the recording: the sound server stopped");
      playing_ = false;
      speakers.reset();
    } else if (!seek_) {
      position_ms_ = std::min(decoder_->position_ms(), length_ms_);
    }
  }
}

OpenSpeakers computer_speakers() {
  return [] { return orvix_linux::sound::open_pcm_output("Recording"); };
}

}  // namespace orvix_desktop::home
