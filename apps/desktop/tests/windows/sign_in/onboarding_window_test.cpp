// The display-name window: what it starts with, Escape in its two uses, blank names, and the
// after-sign-in prompt taking the place of a name edit.

#include "apps/desktop/src/windows/sign_in/onboarding_window.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "apps/desktop/tests/windows/sign_in/account_fixture.h"

namespace orvix_desktop::testing {
namespace {

using sign_in::Onboarding;
using text_input::TextInputEvent;

class OnboardingWindowTest : public AccountFixture {
 protected:
  void SetUp() override {
    setenv("USER", "tester", 1);
    // Signed out with a name from the command line: the home window, no sign-in.
    set_up_account(
        shell::Session{.server = "http://127.0.0.1:9", .name = "", .name_from_command_line = true});
  }
  void open(bool after_sign_in) {
    ASSERT_TRUE(sign_in::build_onboarding_window(app, after_sign_in));
    settle();
  }
  void send(TextInputEvent event) {
    app.update(
        app.read(*view<Onboarding>()).name_input,
        [&](text_input::TextInput&, kit::Context<text_input::TextInput>& cx) { cx.emit(event); });
    settle();
  }
  void set_name(const std::string& text) {
    app.update(app.read(*view<Onboarding>()).name_input,
               [&](text_input::TextInput& t, auto& cx) { t.set_text(text, cx); });
  }
};

TEST_F(OnboardingWindowTest, EscapeClosesOnlyTheNameEditor) {
  open(/*after_sign_in=*/true);
  const auto& field = app.read(app.read(*view<Onboarding>()).name_input);
  EXPECT_EQ(field.text(), "tester") << "a nameless session starts from the login name";
  EXPECT_EQ(field.selected_range.start, 0u) << "selected, so that typing replaces it";
  EXPECT_EQ(field.selected_range.end, 6u);
  send(TextInputEvent::Cancel);
  EXPECT_TRUE(view<Onboarding>()) << "the prompt that ends a sign-in stays";
  close_window(app.windows().back().id());

  open(/*after_sign_in=*/false);
  EXPECT_EQ(app.read(app.read(*view<Onboarding>()).name_input).text(), "");
  send(TextInputEvent::Cancel);
  EXPECT_FALSE(view<Onboarding>());
}

TEST_F(OnboardingWindowTest, TheAfterSignInPromptReplacesANameEdit) {
  open(/*after_sign_in=*/false);
  open(/*after_sign_in=*/true);
  ASSERT_TRUE(view<Onboarding>());
  EXPECT_TRUE(app.read(*view<Onboarding>()).after_sign_in);
  open(/*after_sign_in=*/false);
  EXPECT_TRUE(app.read(*view<Onboarding>()).after_sign_in) << "the prompt is only brought forward";
  int count = 0;
  for (const auto& h : app.windows()) count += h.is<Onboarding>() ? 1 : 0;
  EXPECT_EQ(count, 1);
}

TEST_F(OnboardingWindowTest, SavingStoresTheTrimmedNameAndClosesTheWindow) {
  open(/*after_sign_in=*/false);
  set_name("");
  send(TextInputEvent::Submit);
  EXPECT_TRUE(view<Onboarding>()) << "an empty field saves nothing";
  set_name("  Ann Lee  ");
  send(TextInputEvent::Submit);
  EXPECT_FALSE(view<Onboarding>());
  EXPECT_EQ(shell().session.name, "Ann Lee");
  EXPECT_EQ(shell().store.name, "Ann Lee");
}

// The opacity of the row that holds the button "continue" in the open window's render.
std::optional<float> continue_row_opacity(const kit::Element& e) {
  for (const auto& c : e.child_elements()) {
    if (c.element_id() && c.element_id()->name == "continue") return e.style().opacity;
    if (auto found = continue_row_opacity(c)) return found;
  }
  return std::nullopt;
}

// A name of white space alone is no name, in the prompt after a sign-in and in the name editor:
// the button stays dimmed, Enter and the button save nothing and the window stays open.
TEST_F(OnboardingWindowTest, ANameOfSpacesIsNoName) {
  for (const bool after_sign_in : {true, false}) {
    SCOPED_TRACE(after_sign_in ? "after a sign-in" : "name editor");
    app.update(shell::global_shell(app), [](shell::Shell& s, auto&) {
      s.needs_name = true;
      s.session.name = "Ann";
    });
    open(after_sign_in);
    const auto id = app.windows().back().id();
    set_name("   \t ");
    settle();
    kit::Window* window = app.window(id);
    ASSERT_TRUE(window);
    window->prepare_frame();
    EXPECT_EQ(continue_row_opacity(*window->root_element()), 0.5f);
    send(TextInputEvent::Submit);
    app.update(*view<Onboarding>(), [](Onboarding& o, auto& cx) { o.save_onboarding_name(cx); });
    settle();
    EXPECT_TRUE(view<Onboarding>()) << "the window stays open";
    EXPECT_TRUE(shell().needs_name);
    EXPECT_EQ(shell().session.name, "Ann");
    set_name(" Bo ");
    settle();
    window->prepare_frame();
    EXPECT_EQ(continue_row_opacity(*window->root_element()), 1.f);
    close_window(id);
  }
}

}  // namespace
}  // namespace orvix_desktop::testing
