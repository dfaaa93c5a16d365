// The call's voices lined up on the recording's clock: each voice's samples wait in a queue of
// their own, at the times they were heard, until the recorder takes the next stretch of the
// call, which is then every voice's samples of that stretch (silence where a voice sent none)
// and their sum.
//
//   VoiceMix mix;
//   mix.add("bob", samples, heard_end);   // a remote voice; "" is this computer's microphone
//   auto block = mix.take(480);           // the next 10 ms of the call
//
// Times are sample positions on the recording's clock (0 is its first sample). A voice's
// chunk follows the voice's previous one without a break while it was heard about when that
// one ended; a voice heard first, or again after a pause of more than `kPauseAfter`, starts at
// the time it was heard, the pause kept as silence; a chunk heard more than `kEarlyBy` before
// its voice's queue ends (its sender's clock runs fast) moves the voice back to its time,
// what it had queued from then on making way. Samples heard before what was already taken
// are lost, and so are a voice's oldest when it has queued more than `max_backlog` samples
// ahead of the recording. Pure: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

namespace orvix_core::record {

struct MixedBlock {
  std::vector<float> mix;  // the sum of the voices, within [-1, 1]
  // Every voice heard so far, in order of first arrival, with its samples of this stretch.
  std::vector<std::pair<std::string, std::vector<float>>> voices;
};

class VoiceMix {
 public:
  // Longer than a pause of this, a voice starts again at the time it is heard. Chunks of one
  // voice reach the recorder a few milliseconds apart from when they were heard (the tap is
  // read every 5 ms, and under load later): this much keeps such a voice unbroken.
  static constexpr std::int64_t kPauseAfter = 48000 * 50 / 1000;
  // Heard this much earlier than its voice's queue says, a chunk moves the voice back: a voice
  // is never placed later than it was heard by more than this. A thread held up that long and
  // then handing on at once what it had (each chunk stamped as it is handed on) keeps its voice
  // whole.
  static constexpr std::int64_t kEarlyBy = 48000 * 200 / 1000;

  explicit VoiceMix(std::size_t max_backlog = 24000) : max_backlog_(max_backlog) {}

  // What placing a chunk cost its voice's queue, in samples: all zero when nothing queued was
  // lost. The recorder logs it, so that a voice that reaches the file thinned shows why.
  struct Loss {
    std::int64_t ahead_by = 0;  // moved back: how far the queue ended after the chunk's time
    std::size_t made_way = 0;   // moved back: queued samples that made way for the chunk
    std::size_t cut = 0;        // queued samples dropped at the backlog bound
    std::int64_t reach = 0;     // cut: how far the queue now reaches ahead of the recording
  };

  // `samples` of `voice`, the last of them heard just before position `heard_end`.
  Loss add(const std::string& voice, std::span<const float> samples, std::int64_t heard_end);
  // The next `count` samples of the call.
  [[nodiscard]] MixedBlock take(std::size_t count);
  // The position of the next sample `take` gives.
  [[nodiscard]] std::int64_t taken() const { return taken_; }

 private:
  struct Voice {
    std::string name;
    std::deque<float> samples;  // up to `end`, each at its position on the recording's clock
    std::int64_t end = 0;       // the position after the voice's last sample so far
  };
  const std::size_t max_backlog_;
  std::vector<Voice> voices_;
  std::int64_t taken_ = 0;
};

}  // namespace orvix_core::record
