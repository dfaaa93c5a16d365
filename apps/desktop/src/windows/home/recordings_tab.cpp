#include "apps/desktop/src/windows/home/recordings_tab.h"

#include <string>

#include "apps/desktop/src/services/system_opener/system_opener.h"
#include "apps/desktop/src/state/call/recording_files.h"
#include "apps/desktop/src/ui/blocks.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"

namespace orvix_desktop::home {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;

constexpr float kFileMark = 36;  // the square before a recording's name

kit::Element opener_button(const char* name, std::size_t index, const char* label, std::string path,
                           void (*open)(std::string_view)) {
  return ui::button_with_id({name, index}, label, std::nullopt, ui::ButtonStyle::Secondary)
      .on_click([path = std::move(path), open](const kit::ClickEvent&, kit::Window&, kit::App&) {
        open(path);
      });
}

}  // namespace

std::optional<kit::Element> next_recording_row(RecordingRows& rows) {
  if (rows.remaining.empty()) return std::nullopt;
  const orvix_core::store::RecordingFile& recording = rows.remaining.front();
  rows.remaining = rows.remaining.subspan(1);
  const std::size_t index = rows.index++;

  const call::RecordingFileCheck check = call::check_recording_files(recording);
  kit::Element row = kit::div();
  row.id({"recording", index})
      .flex()
      .flex_row()
      .items_center()
      .gap(sizes::kSpaceLg)
      .p(sizes::kSpaceSm)
      .mx(-sizes::kSpaceSm)
      .rounded(sizes::kRadiusLg)
      .hover(kit::StyleRefinement{}.bg(palette::kHoverFaint));
  row.child(kit::div()
                .size(kFileMark)
                .flex_none()
                .rounded(sizes::kRadiusLg)
                .bg(palette::kSurface)
                .flex()
                .items_center()
                .justify_center()
                .child(ui::icon(recording.screen ? ui::Icon::Monitor : ui::Icon::CircleDot,
                                sizes::kIconMd, palette::kRecording)));
  row.child(
      kit::div()
          .flex_1()
          .min_w(0)
          .flex()
          .flex_col()
          .child(kit::div().font_weight(600).truncate().child(
              kit::text(call::recording_title(recording.path))))
          .child(kit::div()
                     .text_size(sizes::kTextXs)
                     .text_color(palette::kTextMuted)
                     .child(kit::text(call::recording_meta(recording, rows.call_started, check)))));
  if (check.size) {
    row.child(
        opener_button("open", index, "Open", recording.path, &system_opener::open_with_system));
    row.child(opener_button("reveal", index, "Show in folder", recording.path,
                            &system_opener::reveal_in_folder));
  }
  if (check.voices_folder) {
    row.child(opener_button("voices", index, "Voices", *recording.voices,
                            &system_opener::open_with_system));
  }
  return row;
}

kit::Element render_recordings_tab(const std::vector<orvix_core::store::RecordingFile>& recordings,
                                   std::int64_t call_started) {
  if (recordings.empty()) {
    return ui::empty_state(ui::Icon::CircleDot, "No recordings of this call",
                           "Recording comes to Linux later. Someone on a Mac can record the call "
                           "meanwhile.");
  }
  kit::Element column = kit::div();
  column.flex().flex_col().gap(sizes::kSpace2xs);
  RecordingRows rows{recordings, 0, call_started};
  while (auto row = next_recording_row(rows)) column.child(std::move(*row));
  return column;
}

}  // namespace orvix_desktop::home
