/*
 * Builds the short English lines that the panel draws, from the times, flags and names handed in.
 * The call time and the "active … ago" status both measure through whole_seconds_since, so they
 * round down alike and never go below zero. The caller supplies `now`, and no clock is read here.
 * People appear under the first word of their name, while model names and sizes are put in as
 * given.
 */
#include "apps/desktop/src/windows/widget/panel/panel_texts.h"

#include <fmt/format.h>

#include <chrono>

#include "apps/desktop/src/state/call/text_helpers.h"

namespace orvix_desktop::widget {

using call::first_word;

std::uint64_t whole_seconds_since(call::Instant since, call::Instant now) {
  // The result is unsigned, so a negative difference would turn into a huge number. Parts of a
  // second are dropped: 1.9 s counts as 1.
  if (now <= since) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(now - since).count());
}

std::string call_time_text(std::optional<call::Instant> started, call::Instant now) {
  if (!started) return {};
  return call::format_duration(whole_seconds_since(*started, now));
}

std::string member_status_text(const MemberStatus& member, call::Instant now) {
  // The user's own line tells only the state of the mic, even when the away or sharing flag is set
  // too.
  if (member.is_local) return member.muted ? "muted" : "unmuted";
  if (member.away) return "away, in another call";
  if (member.sharing) return "sharing their screen";
  if (member.muted) return "muted";
  if (member.speaking) return "speaking";
  if (member.last_active) {
    const std::uint64_t s = whole_seconds_since(*member.last_active, now);
    // 59 s reads "active 59 s ago", 60 s and 119 s both read "active 1 min ago". There is no step
    // to hours: 7200 s reads "active 120 min ago".
    if (s > 59) return fmt::format("active {} min ago", s / 60);
    return fmt::format("active {} s ago", s);
  }
  return "quiet";
}

std::string others_recording_text(std::string_view recorder_name, bool screen) {
  const std::string_view who = first_word(recorder_name);
  if (screen) return fmt::format("{} is recording their screen. Only {} can stop it.", who, who);
  return fmt::format("{} is recording. Only {} can stop it.", who, who);
}

std::string own_recording_text(bool screen, std::uint64_t seconds) {
  return fmt::format("{} · {}", screen ? "screen" : "audio", call::format_duration(seconds));
}

AskTexts transcript_ask_texts(std::string_view asker_name, call::AskKind kind) {
  const std::string_view who = first_word(asker_name);
  switch (kind) {
    case call::AskKind::TakeOver:
      return {fmt::format("{} asks {} to take over", who, "your computer"), "Accept"};
    case call::AskKind::CarryOn:
      return {fmt::format("{} left. Transcribe here?", who), "Transcribe"};
    // Leaves the switch for the return below, which also gives any other value a text.
    case call::AskKind::Transcribe:
      break;
  }
  return {fmt::format("{} asks {} to transcribe", who, "your computer"), "Accept"};
}

ChooserTexts chooser_texts(bool ready, std::size_t candidates, std::string_view model_name,
                           std::string_view size_text) {
  ChooserTexts texts;
  // Other candidates make the heading a question; with none, it names the model and this computer.
  // The size shows up in the start label only while the model is not ready.
  texts.heading = candidates > 0
                      ? std::string("Transcribe on whose computer? Everyone sees it.")
                      : fmt::format("{} on {}. Everyone sees it.", model_name, "this computer");
  if (ready) {
    texts.start = candidates > 0 ? "This computer" : "Start";
  } else if (candidates > 0) {
    texts.start = fmt::format("{} · {}", "This computer", size_text);
  } else {
    texts.start = fmt::format("Download {} and start", size_text);
  }
  return texts;
}

std::string download_caption_text(std::string_view model_name,
                                  std::optional<std::pair<std::uint64_t, std::uint64_t>> progress) {
  std::string part;
  // A total of 0 gives no percentage, which also avoids dividing by zero. The percentage is
  // rounded down: 2 of 3 bytes gives 66%.
  if (progress && progress->second > 0) {
    // In 128 bits: done × 100 must not wrap for any size a file can have.
    const auto percent = static_cast<std::uint64_t>(
        static_cast<unsigned __int128>(progress->first) * 100 / progress->second);
    part = fmt::format(" · {}%", percent);
  }
  return fmt::format("Downloading {}{}", model_name, part);
}

std::string transcriber_caption_text(std::string_view transcriber_name,
                                     std::optional<std::string_view> model_name) {
  std::string suffix;
  if (model_name) suffix = fmt::format(" · {}", *model_name);
  return fmt::format("On {}'s computer{}", first_word(transcriber_name), suffix);
}

}  // namespace orvix_desktop::widget
