/*
 * Turns queued utterances into lines until take() gives none. Each entry goes to its voice's
 * decoder, and the trimmed text goes to the sink. A failed decode leaves the text empty and
 * follows the same path as silence.
 */
#include "stt/transcribe.h"

#include <exception>
#include <unordered_set>

#include "platform/speech/log.h"
#include "stt/voice_decoders.h"

namespace orvix_stt {

std::string_view trim_text(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  // Blank text must return here, as substr() throws when given npos as its start.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

void run_transcription_worker(WorkerContext c) {
  std::unordered_set<std::uint64_t> interim_out;  // ids with an interim line and no final yet
  VoiceDecoders decoders(std::move(c.model), std::move(c.session), c.max_decoders);
  while (auto entry = c.queue->take()) {
    const float secs = static_cast<float>(entry->samples.size()) / float(kModelRate);
    std::string text;
    auto* decoder = entry->samples.empty() ? nullptr : decoders.for_voice(*entry->speaker);
    if (decoder != nullptr) {
      auto result =
          decoder->session->run_growing(entry->id, entry->samples, entry->done, c.options);
      // Set after a failed run too; for_voice() reads it to spare voices in mid-utterance.
      decoder->open = entry->done ? std::nullopt : std::optional(entry->id);
      if (result) {
        text = std::string(trim_text(result->text));
      } else {
        speech::log().warn("transcribing {:.1f} s: {}", secs, result.error().message());
      }
    }
    if (!entry->done) {
      if (text.empty()) continue;
      interim_out.insert(entry->id);
    } else if (interim_out.erase(entry->id) == 0 && text.empty()) {
      // An empty final is dropped only if no interim of its id went out; otherwise it is sent, to
      // end that interim. The erase comes first so that the id is forgotten even when there is
      // text.
      continue;
    }
    HeardLine line{
        .speaker = *entry->speaker,
        .text = std::move(text),
        .start = entry->start,
        .end = entry->start + single_precision_secs(secs),
        .id = entry->id,
        .at = c.base_wall +
              static_cast<std::uint64_t>(std::chrono::duration_cast<Ticks>(entry->start).count()),
        .done = entry->done,
    };
    try {
      // A std::exception from the sink costs this line only, and the loop goes on.
      c.sink(std::move(line));
    } catch (const std::exception& error) {
      speech::log().warn("line sink: {}", error.what());
    }
  }
}

}  // namespace orvix_stt
