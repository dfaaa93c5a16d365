/*
 * Builds the table that ties keystrokes to action types and loads it into the application. install
 * first adds the action types to the application's registry, then hands over the batches one by
 * one in the order batches gives them. Nothing is kept here between calls: the table is built anew
 * each time and its parts are moved out.
 */
#include "apps/desktop/src/services/key_bindings/key_bindings.h"

#include <utility>

#include "platform/kit/input/action_registry.h"
#include "platform/kit/app/app.h"
#include "platform/kit/async/main_thread.h"

namespace orvix_desktop::key_bindings {
namespace {

// A keystroke or context that create refuses goes to kit::fatal with the error's message, so a bad
// table entry shows when the table is built and not when the key is pressed.
template <class A>
kit::KeyBinding binding(const char* keystroke, const char* context = "") {
  auto b = kit::KeyBinding::create<A>(keystroke, context);
  // The texts of the table are fixed and valid.
  if (!b) kit::fatal(b.error().message);
  return std::move(*b);
}

// The fold over the comma operator makes one add call for each type, from left to right.
template <class... A>
void register_actions(kit::ActionRegistry& registry) {
  (registry.add<A>(), ...);
}

}  // namespace

std::vector<std::vector<kit::KeyBinding>> batches() {
  namespace ti = text_input;
  // The batches hold 1, 3 and 14 bindings. Escape stands in the table three times, each time under
  // another context: fullscreen, settings and text field.
  std::vector<std::vector<kit::KeyBinding>> result(3);
  result[0].push_back(binding<settings::OpenSettings>("ctrl-,"));
  result[1].push_back(binding<fullscreen::Exit>("escape", kScreenFullscreenContext));
  result[1].push_back(binding<settings::CloseSettings>("escape", kSettingsContext));
  result[1].push_back(binding<settings::CloseSettings>("ctrl-w", kSettingsContext));
  auto& text = result[2];
  text.push_back(binding<ti::Backspace>("backspace", kTextInputContext));
  text.push_back(binding<ti::Delete>("delete", kTextInputContext));
  text.push_back(binding<ti::Left>("left", kTextInputContext));
  text.push_back(binding<ti::Right>("right", kTextInputContext));
  text.push_back(binding<ti::SelectLeft>("shift-left", kTextInputContext));
  text.push_back(binding<ti::SelectRight>("shift-right", kTextInputContext));
  text.push_back(binding<ti::SelectAll>("ctrl-a", kTextInputContext));
  text.push_back(binding<ti::Home>("home", kTextInputContext));
  text.push_back(binding<ti::End>("end", kTextInputContext));
  text.push_back(binding<ti::Paste>("ctrl-v", kTextInputContext));
  text.push_back(binding<ti::Copy>("ctrl-c", kTextInputContext));
  text.push_back(binding<ti::Cut>("ctrl-x", kTextInputContext));
  text.push_back(binding<ti::Submit>("enter", kTextInputContext));
  text.push_back(binding<ti::Cancel>("escape", kTextInputContext));
  return result;
}

void install(kit::App& app) {
  namespace ti = text_input;
  // The list is kept by hand: an action type bound in batches compiles without being named here,
  // so a new one has to be added in both places.
  register_actions<settings::OpenSettings, settings::CloseSettings, fullscreen::Exit,
                   ti::Backspace, ti::Delete, ti::Left, ti::Right, ti::SelectLeft, ti::SelectRight,
                   ti::SelectAll, ti::Home, ti::End, ti::Paste, ti::Copy, ti::Cut, ti::Submit,
                   ti::Cancel>(app.action_registry());
  for (auto& batch : batches()) app.bind_keys(std::move(batch));
}

}  // namespace orvix_desktop::key_bindings
