#include "core/record/voice_mix.h"

#include <algorithm>

namespace orvix_core::record {

VoiceMix::Loss VoiceMix::add(const std::string& name, std::span<const float> samples,
                             std::int64_t heard_end) {
  Loss loss;
  const auto count = static_cast<std::int64_t>(samples.size());
  std::int64_t from = heard_end - count;
  auto it =
      std::find_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.name == name; });
  if (it == voices_.end()) {
    voices_.push_back(Voice{name, {}, std::max(from, taken_)});
    it = std::prev(voices_.end());
  } else if (from <= it->end + kPauseAfter && from >= it->end - kEarlyBy) {
    from = it->end;  // the voice goes on
  }
  Voice& voice = *it;
  // Heard earlier than the voice's queue ends: what it queued from then on makes way.
  const std::int64_t place = std::max(from, taken_);
  if (voice.end > place) {
    const auto dropped =
        std::min<std::int64_t>(voice.end - place, static_cast<std::int64_t>(voice.samples.size()));
    loss.ahead_by = voice.end - from;
    loss.made_way = static_cast<std::size_t>(dropped);
    voice.samples.erase(voice.samples.end() - static_cast<std::ptrdiff_t>(dropped),
                        voice.samples.end());
    voice.end = place;
  }
  // After a pause: silence up to where it was heard (nothing queued to keep when that is more
  // than the backlog away).
  if (place > voice.end) {
    if (voice.samples.empty() || place - voice.end > static_cast<std::int64_t>(max_backlog_)) {
      loss.cut = voice.samples.size();
      voice.samples.clear();
    } else {
      voice.samples.insert(voice.samples.end(), static_cast<std::size_t>(place - voice.end), 0.0f);
    }
    voice.end = place;
  }
  // Heard before what was taken: that part is lost.
  const std::size_t skip = static_cast<std::size_t>(std::min(place - from, count));
  voice.samples.insert(voice.samples.end(), samples.begin() + static_cast<std::ptrdiff_t>(skip),
                       samples.end());
  voice.end += count - static_cast<std::int64_t>(skip);
  if (voice.samples.size() > max_backlog_) {
    loss.cut += voice.samples.size() - max_backlog_;
    voice.samples.erase(
        voice.samples.begin(),
        voice.samples.begin() + static_cast<std::ptrdiff_t>(voice.samples.size() - max_backlog_));
  }
  if (loss.cut > 0) loss.reach = voice.end - taken_;
  return loss;
}

MixedBlock VoiceMix::take(std::size_t count) {
  MixedBlock block;
  block.mix.assign(count, 0.0f);
  block.voices.reserve(voices_.size());
  for (Voice& voice : voices_) {
    std::vector<float> own(count, 0.0f);
    // The voice's queue starts at or after `taken_`: silence until then.
    const auto first = voice.end - static_cast<std::int64_t>(voice.samples.size());
    const auto offset = static_cast<std::size_t>(std::min<std::int64_t>(first - taken_, count));
    const std::size_t n = std::min(count - offset, voice.samples.size());
    std::copy_n(voice.samples.begin(), n, own.begin() + static_cast<std::ptrdiff_t>(offset));
    voice.samples.erase(voice.samples.begin(),
                        voice.samples.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t i = offset; i < offset + n; ++i) block.mix[i] += own[i];
    block.voices.emplace_back(voice.name, std::move(own));
  }
  taken_ += static_cast<std::int64_t>(count);
  for (float& s : block.mix) s = std::clamp(s, -1.0f, 1.0f);
  return block;
}

}  // namespace orvix_core::record
