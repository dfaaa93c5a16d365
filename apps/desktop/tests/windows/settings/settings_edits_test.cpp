/*
 * Checks that each settings control changes the shell's store, notifies observers and reaches the
 * disk without waiting, and that the connect chips leave out providers already connected. The edit
 * cases share one shell and run in sequence, so each starts from the state the previous one left.
 */
#include "apps/desktop/src/windows/settings/settings_edits.h"
#include "apps/desktop/tests/state/shell/saved_shell_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "apps/desktop/src/state/shell/shell.h"
#include "core/store/store_file.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_executor.h"

namespace orvix_desktop::settings {
namespace {

namespace fs = std::filesystem;
namespace store = orvix_core::store;

// A Shell whose store file is real, so each edit is seen on disk.
class SettingsEdits : public orvix_desktop::testing::SavedShellFixture {
 protected:
  SettingsEdits() : SavedShellFixture("orvix-settings") {}

  // A file that gives no store reads as a default Store, so callers can compare fields directly.
  store::Store saved() { return on_disk().value_or(store::Store{}); }
};

TEST_F(SettingsEdits, EachControlWritesItsFieldAtOnce) {
  struct Case {
    const char* name;
    std::function<void(kit::App&)> click;
    std::function<bool(const store::Store&)> field;
    bool expected;
  };
  // Order matters: the flips toggle the current value, so the caption line goes from true to false
  // and, in the next row, back to true. The last row leaves `bubble_each` true for the repeated
  // click after the loop.
  const std::vector<Case> cases = {
      {"hold to talk", [](kit::App& a) { flip_call_flag(a, CallFlag::HoldToTalk); },
       [](const store::Store& s) { return s.call.hold_to_talk; }, false},
      {"muted beep", [](kit::App& a) { flip_call_flag(a, CallFlag::MutedBeep); },
       [](const store::Store& s) { return s.call.muted_beep; }, false},
      {"caption line", [](kit::App& a) { flip_call_flag(a, CallFlag::CaptionLine); },
       [](const store::Store& s) { return s.call.caption_line; }, false},
      {"caption line again, before any drawing",
       [](kit::App& a) { flip_call_flag(a, CallFlag::CaptionLine); },
       [](const store::Store& s) { return s.call.caption_line; }, true},
      {"screen first", [](kit::App& a) { choose_screen_first(a, true); },
       [](const store::Store& s) { return s.recording.screen_first; }, true},
      {"audio first again", [](kit::App& a) { choose_screen_first(a, false); },
       [](const store::Store& s) { return s.recording.screen_first; }, false},
      {"a bubble each", [](kit::App& a) { choose_bubble_each(a, true); },
       [](const store::Store& s) { return s.call.bubble_each; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = notified_;
    // Deleting the file first means that whatever is read back was written by this click, not by
    // an earlier row.
    fs::remove(dir_ / "local.json");
    c.click(app_);
    // Only work that is already due is run; the test does not advance the clock, so a delayed save
    // would not show up here.
    executor_.run_until_idle();
    EXPECT_EQ(c.field(app_.read(*shell_).store), c.expected);
    EXPECT_EQ(c.field(saved()), c.expected) << "written at once";
    EXPECT_GT(notified_, before);
  }
  // The selected pill, clicked again, writes the store again with the same value.
  fs::remove(dir_ / "local.json");
  choose_bubble_each(app_, true);
  EXPECT_TRUE(desktop_test::written_store(app_, dir_ / "local.json"));
}

TEST(ConnectChips, OfferEveryProviderNotYetConnected) {
  // Ids are compared exactly: "openai" and "custom" are left out, while "Anthropic" with a capital
  // does not match "anthropic", which is still offered. The comparison below also fixes the order
  // of the chips.
  const std::vector<store::ConnectedProvider> connected = {
      {"openai", "", {}}, {"custom", "", {}}, {"Anthropic", "", {}}};
  std::vector<std::string> ids;
  for (const auto* row : unconnected_providers(connected)) ids.emplace_back(row->id);
  EXPECT_EQ(ids,
            (std::vector<std::string>{"anthropic", "deepseek", "glm", "gemini", "openrouter"}));
}

}  // namespace
}  // namespace orvix_desktop::settings
