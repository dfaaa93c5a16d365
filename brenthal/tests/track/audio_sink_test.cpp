// Audio sinks: chunks reach the observer as they are, or remixed and resampled to what it
// asked for; tracks attach and detach their sinks.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "brenthal/src/peer/peer_connection_factory.h"
#include "brenthal/src/source/audio_source.h"
#include "brenthal/src/track/audio_track.h"
#include "brenthal/src/track/native_audio_sink.h"

namespace brenthal {
namespace {

// Owns a copy of the samples, because the span passed to on_data does not keep them alive.
struct Chunk {
  std::vector<int16_t> samples;
  int32_t rate;
  size_t channels;
  size_t frames;
};

class RecordingSink : public AudioSinkObserver {
 public:
  void on_data(std::span<const int16_t> samples, int32_t rate, size_t channels,
               size_t frames) override {
    std::lock_guard lock(mutex);
    chunks.push_back({{samples.begin(), samples.end()}, rate, channels, frames});
  }
  std::mutex mutex;
  std::vector<Chunk> chunks;
};

// A 440 Hz sine with a peak of 8000, interleaved, with the same value in each channel of a frame.
// Equal channels do not cancel when they are mixed down, so the peak check below holds for stereo
// input too.
std::vector<int16_t> tone(int rate, size_t channels, size_t frames) {
  std::vector<int16_t> out(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < channels; ++c)
      out[i * channels + c] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
  return out;
}

TEST(NativeAudioSink, PassesThroughOrConverts) {
  struct Case {
    int in_rate;
    size_t in_channels;
    int want_rate;
    int want_channels;
    // Counts samples over all channels, not frames: 16000 / 100 = 160 frames of 2 channels make
    // 320.
    size_t out_samples;
  };
  const Case cases[] = {
      {48000, 1, 48000, 1, 480},  // unchanged
      {48000, 2, 48000, 1, 480},  // down-mixed
      {16000, 1, 48000, 1, 480},  // resampled
      {48000, 1, 16000, 2, 320},  // up-mixed and resampled
  };
  for (const auto& c : cases) {
    auto recorder = std::make_shared<RecordingSink>();
    NativeAudioSink sink(std::make_unique<AudioSinkWrapper>(recorder), c.want_rate,
                         c.want_channels);
    // Ten milliseconds of sound, 480 frames at 48000 Hz or 160 at 16000 Hz; each chunk put in must
    // give one chunk out.
    const size_t frames = static_cast<size_t>(c.in_rate / 100);
    auto input = tone(c.in_rate, c.in_channels, frames);
    // The last of the three chunks is the one examined, when a resampler already has earlier input
    // behind it.
    for (int i = 0; i < 3; ++i) sink.OnData(input.data(), 16, c.in_rate, c.in_channels, frames);
    ASSERT_EQ(recorder->chunks.size(), 3u);
    const auto& got = recorder->chunks.back();
    EXPECT_EQ(got.samples.size(), c.out_samples) << c.in_rate << "->" << c.want_rate;
    EXPECT_EQ(got.rate, c.want_rate);
    EXPECT_EQ(got.channels, static_cast<size_t>(c.want_channels));
    EXPECT_EQ(got.frames, static_cast<size_t>(c.want_rate / 100));
    // With nothing to convert the samples must come through bit for bit; a conversion is only
    // checked for shape and loudness.
    if (c.in_rate == c.want_rate && c.in_channels == static_cast<size_t>(c.want_channels)) {
      EXPECT_EQ(got.samples, input);
    }
    int peak = 0;
    for (auto s : got.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    // Half of the tone's peak of 8000, which leaves room for the losses of filtering and mixing
    // but catches silence.
    EXPECT_GT(peak, 4000);  // the tone survives the conversion
  }
}

TEST(AudioTrack, SinksAttachAndDetach) {
  auto factory = create_peer_connection_factory({.loopback_candidates = true});
  AudioSource source;
  auto track = factory->create_audio_track("custom", source);
  ASSERT_TRUE(track);
  EXPECT_EQ(track->kind(), "audio");
  auto recorder = std::make_shared<RecordingSink>();
  auto sink = new_native_audio_sink(std::make_unique<AudioSinkWrapper>(recorder), 48000, 1);
  track->add_sink(sink);
  // Adding the same sink again makes a second entry, so one captured frame arrives twice.
  track->add_sink(sink);
  auto frame = tone(48000, 1, 480);
  // The count is read right after this call, so the test relies on delivery before capture_frame
  // returns.
  source.capture_frame(frame, 48000, 1, 480);
  EXPECT_EQ(recorder->chunks.size(), 2u);  // attached twice

  // One removal clears every entry of the sink, however often it was added.
  track->remove_sink(sink);
  source.capture_frame(frame, 48000, 1, 480);
  EXPECT_EQ(recorder->chunks.size(), 2u);  // both entries gone

  track->add_sink(sink);
  track.reset();  // the wrapper detaches what is still attached
  source.capture_frame(frame, 48000, 1, 480);
  EXPECT_EQ(recorder->chunks.size(), 2u);
  // Only the test's own pointer is left, so neither the track nor the source still holds the sink.
  EXPECT_EQ(sink.use_count(), 1);
}

}  // namespace
}  // namespace brenthal
