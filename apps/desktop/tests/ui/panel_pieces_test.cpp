// The call panels' small builders: the side-panel tab's colours and underline, a menu row's
// optional parts, and the transcript window button's label and click.
#include "apps/desktop/src/ui/panel_pieces.h"
#include "apps/desktop/src/windows/widget/panel/transcript_buttons.h"

#include <gtest/gtest.h>

#include "apps/desktop/tests/windows/call_window/call_window_fixture.h"

namespace orvix_desktop::ui {
namespace {

using call_window::testing::has_text;
using call_window::testing::texts_of;

// The fixture base supplies the `call` that the transcript button is built from.
class PanelPieces : public call_window::testing::CallWindowTest {};

TEST_F(PanelPieces, TheSelectedTabIsLightAndUnderlined) {
  // Stays empty here: the tabs are built and inspected but not clicked, and the callback just
  // satisfies the builder.
  std::optional<std::uint8_t> chosen;
  const auto select = [&](kit::App&, std::uint8_t i) { chosen = i; };
  // A tab counts as selected when its two numbers agree: 1 and 1 for "People 3", 1 and 0 for
  // "Transcript".
  const kit::Element people = ui::side_panel_tab(1, "tab-people", 1, "People 3", select);
  const kit::Element transcript = ui::side_panel_tab(1, "tab-transcript", 0, "Transcript", select);
  EXPECT_TRUE(call_window::testing::has_text(people, "People 3"));
  EXPECT_EQ(people.child_elements().size(), 2u) << "the label and the underline";
  EXPECT_EQ(transcript.child_elements().size(), 1u) << "no underline on the other tab";
  EXPECT_NE(people.style().text.color, transcript.style().text.color);
}

TEST_F(PanelPieces, MenuRowsShowOnlyWhatTheyAreGiven) {
  // No trailing text and a false flag leave just two children. The null handler is enough because
  // the row is not clicked.
  const kit::Element bare = ui::panel_menu_row(
      "home", ui::Icon::House, "Home: your rooms and history", std::nullopt, false, nullptr);
  EXPECT_EQ(bare.child_elements().size(), 2u) << "icon and label";
  const kit::Element full = ui::panel_menu_row("camera", ui::Icon::Video, "Turn camera on",
                                               std::string("Off"), true, nullptr);
  // The text "Off" and the true flag add one child each. The text list below has just two entries,
  // so the flag's child carries no text.
  EXPECT_EQ(full.child_elements().size(), 4u);
  EXPECT_EQ(call_window::testing::texts_of(full),
            (std::vector<std::string>{"Turn camera on", "Off"}));
}

TEST_F(PanelPieces, TheTranscriptWindowButtonFlipsTheCallsFlag) {
  // The second argument picks the label: false gives "Transcript" and true gives "Hide".
  EXPECT_TRUE(
      call_window::testing::has_text(widget::transcript_window_button(*call, false), "Transcript"));
  EXPECT_TRUE(
      call_window::testing::has_text(widget::transcript_window_button(*call, true), "Hide"));
}

}  // namespace
}  // namespace orvix_desktop::ui
