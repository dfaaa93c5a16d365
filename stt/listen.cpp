/*
 * Turns the chunks of several voices, mixed on one channel, into utterances on one queue. Each
 * chunk goes to its speaker's state, where it is decimated and cut into frames; a frame gets a
 * speech probability and goes to that voice's segmenter, which now and then hands back an
 * utterance to queue. The same loop sweeps out voices gone quiet. One thread touches all this
 * state, so it needs no lock.
 */
#include "stt/listen.h"

#include <cmath>
#include <map>
#include <string>

#include "platform/speech/log.h"
#include "stt/resample.h"
#include "stt/segment.h"

namespace orvix_stt {
namespace {

constexpr std::uint64_t kVoiceLogEvery = 500;

struct VoiceState {
  // Shared with the queued utterances, so the name stays valid after the sweep has erased the
  // voice.
  std::shared_ptr<const std::string> speaker;
  Decimator decimator;
  std::vector<float> pending;  // 16 kHz samples not yet cut into frames
  std::unique_ptr<speech::VadStream> vad;
  Segmenter segmenter;
  SteadyTime last_chunk;
  std::uint64_t chunks = 0;
};

class Listener {
 public:
  explicit Listener(ListenContext context) : c_(std::move(context)) {
    const auto since_epoch = c_.clock->wall_now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    // The first utterance gets this number plus one, and the count then runs on across the voices,
    // so two voices are never given the same id.
    next_id_ = ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
  }

  void run() {
    // However the loop ends, the transcription thread must learn that no more will come.
    struct CloseQueue {
      UtteranceQueue& queue;
      ~CloseQueue() { queue.close(); }
    } close_queue{*c_.queue};
    SteadyTime last_sweep = c_.clock->steady_now();
    for (;;) {
      auto received = c_.input->receive_for(kListenWait);
      if (auto* chunk = std::get_if<VoiceChunk>(&received)) handle(std::move(*chunk));
      if (std::holds_alternative<ChunkChannel::Ended>(received)) break;
      const SteadyTime now = c_.clock->steady_now();
      // The bounded wait above brings the loop here even when no chunk comes. A voice last heard
      // 700 ms ago is kept at this sweep and, if it stays silent, flushed at the next, at least
      // 200 ms later.
      if (now - last_sweep >= kSweepInterval) {
        last_sweep = now;
        for (auto it = voices_.begin(); it != voices_.end();) {
          if (now - it->second.last_chunk < kVoiceSilence) {
            ++it;
            continue;
          }
          flush(it->second);
          it = voices_.erase(it);  // frees the voice's stream; a later chunk starts afresh
        }
      }
    }
    for (auto& [name, voice] : voices_) flush(voice);
    voices_.clear();
  }

 private:
  void handle(VoiceChunk chunk) {
    auto it = voices_.find(chunk.speaker);
    if (it == voices_.end()) {
      auto stream = c_.vad->make_vad_stream();
      // The voice is not stored, so this chunk is lost and the speaker's next one tries again.
      if (!stream) {
        speech::log().warn("no VAD for a voice: {}", stream.error().message());
        return;
      }
      VoiceState state;
      state.speaker = std::make_shared<const std::string>(chunk.speaker);
      state.pending.reserve(1024);
      state.vad = std::move(*stream);
      it = voices_.emplace(chunk.speaker, std::move(state)).first;
    }
    VoiceState& voice = it->second;
    voice.last_chunk = chunk.at;

    float peak = 0;
    std::size_t not_finite = 0;
    for (float& v : chunk.samples) {
      if (!std::isnan(v)) peak = std::max(peak, std::fabs(v));
      if (!std::isfinite(v)) {
        v = 0.0f;  // one bad sample must not poison the filter and the model's state
        ++not_finite;
      }
    }
    if (voice.chunks++ % kVoiceLogEvery == 0) {
      speech::log().debug("voice speaker={} frames={} peak={}", *voice.speaker, voice.chunks, peak);
    }
    if (not_finite > 0) {
      speech::log().debug("voice speaker={}: {} samples that are not finite numbers set to zero",
                          *voice.speaker, not_finite);
    }

    voice.decimator.process(chunk.samples, voice.pending);
    // One chunk may give no frame or several: of 1,200 pending samples, two frames of 512 are cut
    // and 176 wait for the next chunk.
    while (voice.pending.size() >= kFrameSamples) {
      std::array<float, kFrameSamples> frame;
      std::copy_n(voice.pending.begin(), kFrameSamples, frame.begin());
      voice.pending.erase(voice.pending.begin(), voice.pending.begin() + kFrameSamples);
      on_frame(voice, frame, chunk.at);
    }
  }

  void on_frame(VoiceState& voice, const std::array<float, kFrameSamples>& frame,
                SteadyTime chunk_at) {
    float sum = 0;
    for (float v : frame) sum += v * v;
    float probability = 0;
    // A frame below the threshold, or one the model fails on, keeps probability 0 and still goes
    // to the segmenter, where it counts as quiet or as pre-roll.
    if (sum * (1.0f / kFrameSamples) >= kSilentMeanSquare) {
      auto result = voice.vad->feed(frame);
      if (!result) {
        speech::log().warn("VAD: {}", result.error().message());
      } else if (!result->empty()) {
        probability = result->back();
      }
    }
    // The samples still pending came after this frame, so its time is set back by their length: of
    // 1,024 pending, the first frame leaves 512 and is put 32 ms before chunk_at, the second
    // leaves none and gets chunk_at itself.
    const float pending_secs = static_cast<float>(voice.pending.size()) / float(kModelRate);
    const SteadyTime time = chunk_at - single_precision_secs(pending_secs);
    auto utterance =
        segment_frame(voice.segmenter, frame, probability, time, [this] { return ++next_id_; });
    if (utterance) put(voice, std::move(*utterance));
  }

  void flush(VoiceState& voice) {
    if (auto utterance = flush_segmenter(voice.segmenter)) put(voice, std::move(*utterance));
  }

  void put(const VoiceState& voice, Utterance utterance) {
    speech::log().debug(
        "utterance speaker={} utterance={} secs={} done={}", *voice.speaker, utterance.id,
        static_cast<float>(utterance.samples.size()) / float(kModelRate), utterance.done);
    // A start at or before the session's base becomes offset zero, never a negative one.
    const auto start =
        utterance.start > c_.base ? utterance.start - c_.base : SteadyTime::duration::zero();
    c_.queue->put(QueuedUtterance{voice.speaker, std::move(utterance.samples),
                                  std::chrono::duration_cast<std::chrono::nanoseconds>(start),
                                  utterance.id, utterance.done});
  }

  ListenContext c_;
  std::map<std::string, VoiceState, std::less<>> voices_;
  std::uint64_t next_id_ = 0;
};

}  // namespace

void run_stt_listen(ListenContext context) { Listener(std::move(context)).run(); }

}  // namespace orvix_stt
