#include "core/record/voice_mix.h"

#include <algorithm>

namespace orvix_core::record {

void VoiceMix::add(const std::string& voice, std::span<const float> samples) {
  auto it = std::find_if(voices_.begin(), voices_.end(),
                         [&](const Voice& v) { return v.name == voice; });
  if (it == voices_.end()) {
    voices_.push_back(Voice{voice, {}});
    it = std::prev(voices_.end());
  }
  it->samples.insert(it->samples.end(), samples.begin(), samples.end());
  if (it->samples.size() > max_backlog_) {
    it->samples.erase(it->samples.begin(),
                      it->samples.begin() +
                          static_cast<std::ptrdiff_t>(it->samples.size() - max_backlog_));
  }
}

MixedBlock VoiceMix::take(std::size_t count) {
  MixedBlock block;
  block.mix.assign(count, 0.0f);
  block.voices.reserve(voices_.size());
  for (Voice& voice : voices_) {
    std::vector<float> own(count, 0.0f);
    const std::size_t n = std::min(count, voice.samples.size());
    std::copy_n(voice.samples.begin(), n, own.begin());
    voice.samples.erase(voice.samples.begin(),
                        voice.samples.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t i = 0; i < n; ++i) block.mix[i] += own[i];
    block.voices.emplace_back(voice.name, std::move(own));
  }
  for (float& s : block.mix) s = std::clamp(s, -1.0f, 1.0f);
  return block;
}

}  // namespace orvix_core::record
