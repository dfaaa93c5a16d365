/*
 * Asks for a display name, stores it through the Shell and closes its own window.
 * build_onboarding_window picks the starting text, creates the field and the view, and subscribes
 * the view to the field's events; Enter and the button then both end in save_onboarding_name. The
 * after_sign_in flag runs through all of it: it chooses the wording and the prefill, decides
 * whether Escape closes the window, and is handed on with the saved name.
 */
#include "apps/desktop/src/windows/sign_in/onboarding_window.h"

#include <cstdlib>

#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/account/account_upkeep.h"
#include "apps/desktop/src/ui/avatar.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/windows/sign_in/account_window_look.h"
#include "core/text/white_space.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::sign_in {
namespace {

using text_input::TextInput;
using text_input::TextInputEvent;
namespace palette = ui::palette;

// USER, else USERNAME, else nothing.
std::string default_user_name() {
  // A variable that is set but empty counts as missing, so USER="" still falls through to
  // USERNAME.
  for (const char* name : {"USER", "USERNAME"}) {
    if (const char* value = std::getenv(name); value && *value) return value;
  }
  return {};
}

// Expects text that is already trimmed, as render passes it: a name of spaces alone then gets the
// placeholder. Both branches are kFaceSize wide, so the layout holds still when the first letter
// is typed.
kit::Element face(const std::string& text) {
  if (!text.empty()) return ui::avatar(text, kFaceSize);
  return kit::div()
      .size(kFaceSize)
      .rounded_full()
      .bg(palette::kEmptyAvatar)
      .flex()
      .items_center()
      .justify_center()
      .child(ui::icon(ui::Icon::User, kFaceIconSize, palette::kTextMuted));
}

}  // namespace

void Onboarding::save_onboarding_name(kit::Context<Onboarding>& cx) {
  const std::string text = cx.app().read(name_input).text();
  // A name of white space alone is no name: the window stays open.
  if (orvix_core::text::trim_white_space(text).empty()) return;
  cx.app().update(shell::global_shell(cx.app()),
                  [&](shell::Shell& shell, kit::Context<shell::Shell>& scx) {
                    account::save_display_name(shell, scx, text, after_sign_in);
                  });
  // The close is deferred with a copy of the id, so the window and this view still exist when the
  // method returns to the event or click that called it.
  cx.app().defer([id = window](kit::App& app) { app.close_window(id); });
}

void Onboarding::onboarding_input_changed(TextInputEvent event, kit::Context<Onboarding>& cx) {
  switch (event) {
    case TextInputEvent::Changed:
      cx.notify();
      break;
    case TextInputEvent::Submit:
      save_onboarding_name(cx);
      break;
    case TextInputEvent::Cancel:
      // A name edit can be abandoned, so it closes without saving. The prompt after a sign-in
      // stays open and is only drawn again.
      if (!after_sign_in) {
        cx.app().defer([id = window](kit::App& app) { app.close_window(id); });
      } else {
        cx.notify();
      }
      break;
  }
}

kit::Element Onboarding::render(kit::Window& window, kit::Context<Onboarding>& cx) {
  // The trimmed text decides the face and whether the button is dimmed; the field itself keeps the
  // spaces as typed.
  const std::string text(orvix_core::text::trim_white_space(cx.app().read(name_input).text()));
  auto weak = cx.weak_entity();
  return sign_in::account_window_root()
      .child(face(text))
      .child(sign_in::account_title(after_sign_in ? "What should people call you?" : "Your name"))
      .child(sign_in::account_subtitle("Shown on your face in calls and in transcripts."))
      .child(
          sign_in::account_field_box(text_input::text_input_element(name_input, window, cx.app())))
      .child(sign_in::account_button_row(
          ui::button("continue", after_sign_in ? "Continue" : "Save", std::nullopt,
                     ui::ButtonStyle::Primary, false)
              .on_click([weak](const kit::ClickEvent&, kit::Window&, kit::App& app) {
                app.update_weak(weak, [](Onboarding& o, kit::Context<Onboarding>& c) {
                  o.save_onboarding_name(c);
                });
              }),
          !text.empty()))
      .child(sign_in::account_spacer())
      .child(sign_in::account_footer("You can change it later."));
}

std::expected<kit::AnyWindowHandle, kit::Error> build_onboarding_window(kit::App& app,
                                                                        bool after_sign_in) {
  for (const auto& handle : app.windows()) {
    if (!handle.is<Onboarding>()) continue;
    // Only reads the flag of the open view. If that fails, open holds no value and the window is
    // treated as one to bring to the front.
    auto open =
        app.update_window(kit::WindowHandle<Onboarding>(handle.id()),
                          [](Onboarding& o, kit::Window&, auto&) { return o.after_sign_in; });
    // Only a prompt over a name editor replaces the window. A name edit asked for while the prompt
    // is open shows the prompt instead, so the sign-in is not lost.
    if (after_sign_in && open && !*open) {
      app.close_window(handle.id());  // a name edit gives way to the prompt that ends a sign-in
      break;
    }
    if (kit::Window* window = app.window(handle.id())) window->activate();
    return handle;
  }
  const shell::Shell& shell = app.read(shell::global_shell(app));
  std::string initial = shell.session.name;
  // The system user name is a suggestion for the prompt alone; a name editor with no stored name
  // starts empty.
  if (after_sign_in && initial.empty()) initial = default_user_name();
  // The builder captures initial and after_sign_in by reference, so it has to run before this
  // function returns.
  auto opened = app.open_window<Onboarding>(
      sign_in::account_window_options("Welcome to Orvix"), [&](kit::Window& window, kit::App& a) {
        return a.new_entity<Onboarding>([&](kit::Context<Onboarding>& cx) {
          auto field = a.insert(TextInput::create_with_text(initial, "Your name"));
          // A prefilled name is selected: typing replaces it, an arrow key keeps it.
          a.update(field, [](TextInput& t, kit::Context<TextInput>& tcx) { t.select_all(tcx); });
          Onboarding view{
              .name_input = field, .after_sign_in = after_sign_in, .window = window.id()};
          // The subscription is stored in the view, so it lasts as long as the view that handles
          // the events.
          view.subscription = cx.template subscribe<TextInputEvent>(
              field, [](Onboarding& o, const TextInputEvent& e, kit::Context<Onboarding>& c) {
                o.onboarding_input_changed(e, c);
              });
          window.focus(a.read(field).focus_handle);
          return view;
        });
      });
  if (!opened) return std::unexpected(opened.error());
  return kit::AnyWindowHandle(opened->id(), typeid(Onboarding));
}

}  // namespace orvix_desktop::sign_in
