/*
 * Runs a transcription job on a detached thread and hands its messages to a receiver through a
 * queue. Thread and caller share the channel and the cancel flag through shared pointers, so
 * either side may let go first. Decoded blocks go to the speech layer one source at a time, and
 * the pieces it returns become lines on the call's timeline. The channel is closed once the job
 * returns, whether or not it sent a result.
 */
#include "core/recorded/recording_transcription.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/models/models_folder.h"
#include "core/recorded/audio_file_reader.h"

namespace orvix_core::recorded {

// A message sent after the close is dropped without a call to `notify_`.
void RecordedChannel::send(RecordedEvent event) {
  if (events_.try_push(std::move(event)) && notify_) notify_();
}

void RecordedChannel::close_sender() {
  events_.close();
  if (notify_) notify_();
}

std::optional<RecordedEvent> RecordedChannel::receive() { return events_.receive(); }

std::optional<RecordedEvent> RecordedChannel::try_receive() { return events_.try_receive(); }

namespace {

// How often the share done is reported, at most: every hundredth of the whole.
constexpr float kProgressStep = 0.01f;

// Decodes and hears every source in turn. Nothing when cancelled on the way.
std::optional<RecordedEvent> hear_sources(const RecordingTranscriptionRequest& request,
                                          RecordedSpeech& speech, RecordedChannel& events,
                                          const std::atomic<bool>& cancel) {
  // All files are opened before any is decoded, so one that can't be opened fails the job early
  // and `total` is complete before the first share is computed.
  std::vector<AudioFileReader> readers;
  std::uint64_t total = 0;
  for (const RecordingSource& source : request.sources) {
    auto reader = AudioFileReader::open(source.path, kRecordedRate);
    if (!reader) return Failed{source.path.filename().string() + ": " + reader.error()};
    total += reader->expected_samples();
    readers.push_back(std::move(*reader));
  }
  std::vector<RecordedLine> lines;
  std::uint64_t done = 0;
  float reported = 0;
  for (std::size_t i = 0; i < readers.size(); ++i) {
    const RecordingSource& source = request.sources[i];
    auto keep = [&](std::vector<HeardPiece> pieces) {
      for (HeardPiece& piece : pieces) {
        // The sum is signed because a source may start before the call: a start of -3000 ms with a
        // piece at 1000 gives -2000, stored as 0, while 5000 and 1200 give 6200.
        const std::int64_t at = source.start_ms + static_cast<std::int64_t>(piece.offset_ms);
        lines.push_back(
            {source.speaker, std::move(piece.text), at > 0 ? static_cast<std::uint64_t>(at) : 0});
      }
    };
    while (true) {
      if (cancel.load()) return std::nullopt;
      auto block = readers[i].read();
      if (!block) return Failed{source.path.filename().string() + ": " + block.error()};
      if (block->empty()) break;
      done += block->size();
      keep(speech.feed(*block));
      // Files whose length is unknown count as whole files once they are done.
      const float share = total > 0 ? std::min(1.0f, static_cast<float>(done) / total) : 0;
      // With a total of 1600000 samples a message goes out about every 16000. What remains at the
      // end may be less than a step, so the last share sent can stay below 1.
      if (share - reported >= kProgressStep) {
        reported = share;
        events.send(Progress{share});
      }
    }
    // Must come before the next source is fed, whose offsets count from 0 again and are added to
    // another start.
    keep(speech.end_voice());
    // Four files without a length report 0.25, 0.5, 0.75 and 1.
    if (total == 0) {
      reported = static_cast<float>(i + 1) / static_cast<float>(readers.size());
      events.send(Progress{reported});
    }
  }
  // Voices heard side by side are read one after the other: the transcript goes by time.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const RecordedLine& a, const RecordedLine& b) { return a.at_ms < b.at_ms; });
  return Transcribed{std::move(lines)};
}

}  // namespace

void run_recording_transcription(const RecordingTranscriptionRequest& request,
                                 RecordedChannel& events, const std::atomic<bool>& cancel,
                                 const OpenRecordedSpeech& open_speech,
                                 std::chrono::milliseconds poll) {
  // Without shared turns the job gets a mutex of its own, which is free at once. `turns` is
  // declared before `slot`, so the mutex outlives the lock on it.
  const auto turns = request.turns ? request.turns : std::make_shared<TranscriptionTurns>();
  std::unique_lock slot(turns->slot, std::defer_lock);
  while (true) {
    if (cancel.load()) return;  // given up before its turn: no message
    // A blocking lock() would leave a cancel unnoticed until the slot came free.
    if (slot.try_lock()) break;
    std::this_thread::sleep_for(poll);
  }
  const auto model = models::final_path(request.model, request.models_dir);
  const auto voice_activity = request.voice_activity.file.empty()
                                  ? request.models_dir / kVoiceActivityFile
                                  : models::final_path(request.voice_activity, request.models_dir);
  auto speech = open_speech(model, voice_activity, request.language);
  if (!speech) {
    events.send(Failed{std::move(speech.error())});
    return;
  }
  auto result = hear_sources(request, **speech, events, cancel);
  // `slot` is still held here, so the next job in turn can't load its models before these are
  // gone.
  speech->reset();  // the models are released before the result goes
  if (result) events.send(std::move(*result));
}

RecordingTranscription spawn_recording_transcription(RecordingTranscriptionRequest request,
                                                     OpenRecordedSpeech open_speech,
                                                     std::function<void()> notify) {
  RecordingTranscription job{std::make_shared<RecordedChannel>(std::move(notify)),
                             std::make_shared<std::atomic<bool>>(false)};
  try {
    std::thread([request = std::move(request), open_speech = std::move(open_speech),
                 events = job.events, cancel = job.cancel] {
      pthread_setname_np(pthread_self(), "stt-recorded");
      run_recording_transcription(request, *events, *cancel, open_speech);
      events->close_sender();
    }).detach();
  } catch (const std::system_error&) {
    std::fputs("recording transcription thread\n", stderr);
    std::abort();
  }
  return job;
}

}  // namespace orvix_core::recorded
