// The eighteen key bindings: what each key does in which context, and that set-up installs them
// so that the focused element's contexts decide.

#include "apps/desktop/src/services/key_bindings/key_bindings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/kit/input/action_registry.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::key_bindings {
namespace {

namespace ti = text_input;

TEST(KeyBindingsTest, EighteenBindingsResolveInTheirContexts) {
  kit::Keymap keymap;
  // The reference must not be const, since each batch is moved into the keymap.
  for (auto& batch : batches()) keymap.bind(std::move(batch));
  // The rows below cover these 18 bindings. The count catches an added binding that no row knows
  // about.
  EXPECT_EQ(keymap.bindings().size(), 18u);

  const std::vector<std::string> none;
  // Contexts run from the outermost element to the innermost, as in the form below, where Home
  // encloses the text field.
  const std::vector<std::string> field{"Home", "TextInput"};
  const std::vector<std::string> fullscreen{"ScreenFullscreen"};
  // Escape is bound in both of these contexts. The inner one must win, so that leaving a field
  // does not also leave fullscreen.
  const std::vector<std::string> field_in_fullscreen{"ScreenFullscreen", "TextInput"};
  const std::vector<std::string> settings{"Settings"};
  struct Row {
    const char* keystroke;
    const std::vector<std::string>* contexts;
    const char* action;  // "" = nothing bound
  };
  // The rows with an action show where a key works. The rows with an empty action show that it
  // stays unbound elsewhere, such as ctrl-w outside settings, or that a nearby combination such as
  // shift-home is not bound at all.
  const Row rows[] = {
      {"ctrl-,", &none, "settings::OpenSettings"},
      {"ctrl-,", &field, "settings::OpenSettings"},
      {"escape", &fullscreen, "fullscreen::Exit"},
      {"escape", &field, "text_input::Cancel"},
      {"escape", &field_in_fullscreen, "text_input::Cancel"},
      {"escape", &none, ""},
      {"escape", &settings, "settings::CloseSettings"},
      {"ctrl-w", &settings, "settings::CloseSettings"},
      {"ctrl-w", &none, ""},
      {"backspace", &field, "text_input::Backspace"},
      {"delete", &field, "text_input::Delete"},
      {"left", &field, "text_input::Left"},
      {"right", &field, "text_input::Right"},
      {"shift-left", &field, "text_input::SelectLeft"},
      {"shift-right", &field, "text_input::SelectRight"},
      {"ctrl-a", &field, "text_input::SelectAll"},
      {"home", &field, "text_input::Home"},
      {"end", &field, "text_input::End"},
      {"ctrl-v", &field, "text_input::Paste"},
      {"ctrl-c", &field, "text_input::Copy"},
      {"ctrl-x", &field, "text_input::Cut"},
      {"enter", &field, "text_input::Submit"},
      {"ctrl-a", &none, ""},
      {"ctrl-c", &fullscreen, ""},
      {"ctrl-v", &none, ""},
      {"ctrl-x", &none, ""},
      {"home", &none, ""},
      {"end", &none, ""},
      {"ctrl-z", &field, ""},
      {"ctrl-left", &field, ""},
      {"shift-home", &field, ""},
      {"shift-end", &field, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keystroke);
    const kit::ActionBase* action =
        keymap.resolve(*kit::Keystroke::parse(row.keystroke), *row.contexts);
    // A null action is turned into an empty string, so an unbound key compares equal to the empty
    // action of its row.
    EXPECT_EQ(action ? std::string(action->name()) : std::string(), row.action);
  }
}

// A window whose root declares an outer context and holds a focusable text-field element.
struct Form {
  kit::FocusHandle outer = kit::FocusHandle::create();
  kit::FocusHandle field = kit::FocusHandle::create();
  // Points to the fixture's log and is not owned. It must be set before a handler runs, because
  // the handlers write through it unchecked.
  std::vector<std::string>* log;
  kit::Element render(kit::Window&, kit::Context<Form>&) {
    // Only Cancel and SelectAll have handlers here, and they sit on the inner element, so they are
    // reached when the field has the focus and not when the outer element has it.
    return kit::div().key_context("Home").track_focus(outer).child(
        kit::div()
            .id("field")
            .size(50)
            .key_context(kTextInputContext)
            .track_focus(field)
            .on_action<ti::Cancel>(
                [this](const ti::Cancel&, kit::Window&, kit::App&) { log->push_back("cancel"); })
            .on_action<ti::SelectAll>([this](const ti::SelectAll&, kit::Window&, kit::App&) {
              log->push_back("select all");
            }));
  }
};

// Runs key presses through a real App and Window on fake platform parts. Handlers on the app and
// in the form append to one log, so a test sees which action ran, how often and in what order.
class InstalledBindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install(app);
    // These two handlers belong to the app, not to an element, so they can answer whichever
    // element has the focus.
    app.on_action<settings::OpenSettings>(
        [this](const settings::OpenSettings&, kit::App&) { log.push_back("settings"); });
    app.on_action<fullscreen::Exit>(
        [this](const fullscreen::Exit&, kit::App&) { log.push_back("exit fullscreen"); });
    // The inner app parameter hides the fixture's member of the same name. The form gets the
    // address of the fixture's log.
    auto handle = app.open_window<Form>({.size = {100, 100}}, [&](kit::Window&, kit::App& app) {
      return app.insert(Form{.log = &log});
    });
    window = app.window(handle->id());
    // The root entity was created as a Form just above, so the downcast is dereferenced without a
    // check.
    form = *window->root().entity.downcast<Form>();
  }

  // Returns whether the window handled the key. The text must be a valid keystroke, because the
  // parse result is dereferenced unchecked.
  bool press(const char* keystroke) {
    auto k = *kit::Keystroke::parse(keystroke);
    return window->dispatch_key_down({k.key, k.modifiers, {}});
  }

  // The executor and window system come before the app because it is built with references to them
  // and they must outlive it.
  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem system;
  kit::App app{{.executor = executor, .window_system = &system}};
  kit::Window* window = nullptr;
  std::optional<kit::Entity<Form>> form;
  std::vector<std::string> log;
};

TEST_F(InstalledBindingsTest, EscapeInAFieldCancelsItAndNothingElse) {
  window->focus(app.read(*form).field);
  EXPECT_TRUE(press("escape"));
  // Comparing the whole log also proves that the app's fullscreen handler did not run for the same
  // key press.
  EXPECT_EQ(log, std::vector<std::string>{"cancel"});
}

TEST_F(InstalledBindingsTest, SettingsOpenFromAnyFocus) {
  window->focus(app.read(*form).field);
  EXPECT_TRUE(press("ctrl-,"));
  // The outer element lacks the text field's context, so a second entry in the log shows that
  // ctrl-, does not depend on it.
  window->focus(app.read(*form).outer);
  EXPECT_TRUE(press("ctrl-,"));
  EXPECT_EQ(log, (std::vector<std::string>{"settings", "settings"}));
}

TEST_F(InstalledBindingsTest, FieldKeysDoNothingOutsideAField) {
  window->focus(app.read(*form).outer);
  for (const char* key : {"escape", "ctrl-a", "ctrl-c", "ctrl-v", "ctrl-x", "home", "end"}) {
    SCOPED_TRACE(key);
    // With only Home in the context path none of these keys has a binding, so the window must
    // report them as not handled.
    EXPECT_FALSE(press(key));
  }
  EXPECT_TRUE(log.empty());
  // The same ctrl-a works once the field has the focus, so the empty log above came from the
  // context and not from a missing handler.
  window->focus(app.read(*form).field);
  EXPECT_TRUE(press("ctrl-a"));
  EXPECT_EQ(log, std::vector<std::string>{"select all"});
}

TEST_F(InstalledBindingsTest, EveryActionIsBuiltByName) {
  // There are 17 names for 18 bindings, because escape and ctrl-w both lead to
  // settings::CloseSettings.
  for (const char* name :
       {"settings::OpenSettings", "settings::CloseSettings", "fullscreen::Exit",
        "text_input::Backspace", "text_input::Delete", "text_input::Left", "text_input::Right",
        "text_input::SelectLeft", "text_input::SelectRight", "text_input::SelectAll",
        "text_input::Home", "text_input::End", "text_input::Paste", "text_input::Copy",
        "text_input::Cut", "text_input::Submit", "text_input::Cancel"}) {
    SCOPED_TRACE(name);
    auto action = app.action_registry().build(name);
    ASSERT_TRUE(action);
    EXPECT_EQ((*action)->name(), name);
  }
}

}  // namespace
}  // namespace orvix_desktop::key_bindings
