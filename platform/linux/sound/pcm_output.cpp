/*
 * Plays 16-bit stereo samples through a blocking PulseAudio stream with a short buffer on the
 * server's side. open_pcm_output connects and hands the stream to a PulseOutput, which owns it
 * from then on. write queues samples and blocks while the buffer is full; drop empties the buffer
 * and leaves the stream open for further writes.
 */
#include "platform/linux/sound/pcm_output.h"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace orvix_linux::sound {
namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint8_t kChannels = 2;
// Queued ahead of the speakers: short, so that a pause or a seek is heard at once.
constexpr std::uint32_t kQueuedBytes = kRate / 10 * kChannels * 2;

class PulseOutput final : public PcmOutput {
 public:
  explicit PulseOutput(pa_simple* stream) : stream_(stream) {}
  ~PulseOutput() override {
    // Flushed before the close, so that queued sound is thrown away and not played out.
    pa_simple_flush(stream_, nullptr);
    pa_simple_free(stream_);
  }
  bool write(std::span<const std::int16_t> interleaved) override {
    int error = 0;
    return pa_simple_write(stream_, interleaved.data(), interleaved.size_bytes(), &error) == 0;
  }
  void drop() override { pa_simple_flush(stream_, nullptr); }

 private:
  pa_simple* stream_;
};

}  // namespace

std::expected<std::unique_ptr<PcmOutput>, std::string> open_pcm_output(const std::string& what) {
  const pa_sample_spec spec{.format = PA_SAMPLE_S16LE, .rate = kRate, .channels = kChannels};
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  // 4800 frames of 4 bytes make 19200 bytes, or 100 ms; the fields set to -1 are left to the
  // server's defaults.
  attr.tlength = kQueuedBytes;
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  int error = 0;
  pa_simple* stream = pa_simple_new(nullptr, "Orvix", PA_STREAM_PLAYBACK, nullptr, what.c_str(),
                                    &spec, nullptr, &attr, &error);
  if (stream == nullptr) return std::unexpected(std::string(pa_strerror(error)));
  return std::make_unique<PulseOutput>(stream);
}

}  // namespace orvix_linux::sound
