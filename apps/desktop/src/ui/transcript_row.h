// One row of a transcript as the transcript views draw it (ui/transcript_line.h), in plain
// values: an entity or a past call's timeline gives them without drawing anything.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/store/history.h"

namespace orvix_desktop::ui {

// Pixels of rows rendered beyond each edge of the list.
inline constexpr float kTranscriptOverdraw = 400;

// One row of a transcript: a call event (its kind; `text` says it), or a said line.
struct TranscriptRow {
  std::optional<orvix_core::store::CallEventKind> event;
  std::string text;
  bool mine = false;
  bool interim = false;
  std::optional<std::string> label;  // on a said line that opens a run of one speaker's lines
};

// The row at an index; nothing past the end.
using TranscriptRowAt = std::function<std::optional<TranscriptRow>(std::size_t index)>;

}  // namespace orvix_desktop::ui
