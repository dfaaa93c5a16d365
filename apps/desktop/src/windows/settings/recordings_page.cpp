// The Recordings page: what Record offers first, each voice in its own file, and the folder.
#include "apps/desktop/src/state/shell/settings_changes.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/entity_clicks.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/settings/recording_folder.h"
#include "apps/desktop/src/windows/settings/settings_controls.h"
#include "apps/desktop/src/windows/settings/settings_pages.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::settings {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;
namespace store = orvix_core::store;

// "Change…": the folder prompt; a folder chosen while the window is still open becomes the
// recordings folder, a late or cancelled answer changes nothing.
void on_change_folder_click(kit::App& app, kit::WeakEntity<Settings> weak) {
  // The callback holds a weak handle, so a pending prompt does not keep a closed window alive. It
  // holds the app by reference, so the app must outlive the prompt.
  settings_deps(app).pick_folder(
      app, [&app, weak = std::move(weak)](std::optional<std::string> folder) {
        // A cancelled prompt brings no folder; this test must stay ahead of the dereference below.
        if (!folder) return;
        (void)app.update_weak(weak, [&](Settings& view, kit::Context<Settings>& cx) {
          on_recording_folder_chosen(view, std::move(*folder), cx);
        });
      });
}

// Builds the row from the settings as they are now; the buttons act on the app or the view later,
// when they are clicked.
kit::Element folder_row(const store::RecordingSettings& recording, kit::WeakEntity<Settings> weak) {
  // The full path is kept for opening the folder, while the label gets the shortened text, whose
  // "~/" is for reading and is not a path to hand on.
  const std::string folder = folder_in_use(recording).string();
  auto row = kit::div()
                 .flex()
                 .flex_row()
                 .items_center()
                 .gap(sizes::kSpaceSm)
                 .child(kit::div()
                            .id("folder-in-use")
                            .flex_1()
                            .min_w(0)
                            .truncate()
                            .text_color(palette::kTextMuted)
                            .child(kit::text(folder_display_text(folder))))
                 .child(ui::button("folder-show", "Show in folder", std::nullopt,
                                   ui::ButtonStyle::Secondary, true)
                            .on_click(ui::app_on_click([folder](kit::App& app) {
                              // Opens the captured copy of the path, so the button opens the
                              // folder this row was built with, even if the setting has changed
                              // since.
                              settings_deps(app).open_folder(folder);
                            })))
                 .child(ui::button("folder-change", "Change\u2026", std::nullopt,
                                   ui::ButtonStyle::Secondary, true)
                            .on_click(ui::app_on_click(
                                [weak](kit::App& app) { on_change_folder_click(app, weak); })));
  // Offered only when a folder of the user's own is stored, since there is nothing to reset
  // otherwise. The test is on the stored choice, not on the folder shown. The calls on
  // std::move(row) change row in place, which is why it can still be returned below.
  if (recording.folder) {
    std::move(row).child(
        ui::button("folder-default", "Videos", std::nullopt, ui::ButtonStyle::Secondary, true)
            .on_click(ui::app_on_click([](kit::App& app) {
              // Edits the store that is passed in at the click, so the handler needs no captures
              // and cannot act on an outdated copy of the settings.
              shell::change_settings_now(
                  app, [](store::Store& s) { shell::reset_recording_folder(s.recording); });
            })));
  }
  return row;
}

}  // namespace

// Draws from the given recording settings and keeps no state of its own. The view handle is needed
// only by the folder prompt; the other controls change the store through the app.
kit::Element recordings_page(const store::RecordingSettings& recording,
                             kit::WeakEntity<Settings> view) {
  // This copy only draws the switch. The click does not use it.
  const bool each_voice = recording.each_voice;
  // The two pills below read the same screen_first flag and differ in the value they stand for:
  // false for "Audio", true for "Audio and screen".
  return page_column(sizes::kSpace4xl)
      .child(intro("Record saves the call on this computer: everyone's voice, or the voices and "
                   "your screen. Everyone in the call sees that it's recorded."))
      .child(heading("Record offers first"))
      .child(kit::div()
                 .flex()
                 .flex_row()
                 .gap(sizes::kSpaceXs)
                 .child(screen_first_pill(recording.screen_first, "first-audio", "Audio", false))
                 .child(screen_first_pill(recording.screen_first, "first-screen",
                                          "Audio and screen", true)))
      .child(heading("Each voice"))
      .child(control_and_label("each-voice", toggle_switch(each_voice),
                               kit::div()
                                   .text_size(sizes::kTextBase)
                                   .child(kit::text("Each voice in its own file too")))
                 .on_click(ui::app_on_click([](kit::App& app) {
                   // Flips the value in the store instead of writing the opposite of the one
                   // drawn, so a click on an outdated drawing still toggles what is really set.
                   // The handler sits on the whole row, so the label works as well as the switch.
                   shell::change_settings_now(
                       app, [](store::Store& s) { shell::toggle_each_voice(s.recording); });
                 })))
      .child(hint_line("A folder next to the recording, one .m4a per person, each lined up with "
                       "the mix: for editing, or a transcript made later."))
      .child(heading("Folder"))
      .child(folder_row(recording, std::move(view)));
}

}  // namespace orvix_desktop::settings
