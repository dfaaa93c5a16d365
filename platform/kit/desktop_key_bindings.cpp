/*
 * Builds the table of keystrokes, each tied to an action type and, but for one, to a key context,
 * and installs it in an App. Installation registers the action types first and then binds the
 * batches in table order. A new key needs an entry in the table, and a new action type also needs
 * a place in the registration list.
 */
#include "platform/kit/desktop_key_bindings.h"

#include "platform/kit/action_registry.h"
#include "platform/kit/app.h"

namespace kit {
namespace {

template <class A>
KeyBinding binding(const char* keystroke, const char* context = "") {
  // The result holds either a binding or an error, so it is checked before it is dereferenced
  // below.
  auto b = KeyBinding::create<A>(keystroke, context);
  // The texts of the table are fixed and valid.
  if (!b) fatal(b.error().message);
  return std::move(*b);
}

// The comma fold calls add once for each type, in the order listed.
template <class... A>
void register_actions(ActionRegistry& registry) {
  (registry.add<A>(), ...);
}

}  // namespace

std::vector<std::vector<KeyBinding>> desktop_key_binding_batches() {
  namespace ti = orvix_desktop::text_input;
  std::vector<std::vector<KeyBinding>> batches(3);
  batches[0].push_back(binding<orvix_desktop::settings::OpenSettings>("ctrl-,"));
  // "escape" is bound again in the third batch, to Cancel; only the context separates the two.
  batches[1].push_back(
      binding<orvix_desktop::fullscreen::Exit>("escape", kScreenFullscreenContext));
  auto& text = batches[2];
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
  return batches;
}

void install_desktop_key_bindings(App& app) {
  namespace ti = orvix_desktop::text_input;
  register_actions<orvix_desktop::settings::OpenSettings, orvix_desktop::fullscreen::Exit,
                   ti::Backspace, ti::Delete, ti::Left, ti::Right, ti::SelectLeft, ti::SelectRight,
                   ti::SelectAll, ti::Home, ti::End, ti::Paste, ti::Copy, ti::Cut, ti::Submit,
                   ti::Cancel>(app.action_registry());
  // The returned vector lives until the loop ends, so each batch can be moved out of it.
  for (auto& batch : desktop_key_binding_batches()) app.bind_keys(std::move(batch));
}

}  // namespace kit
