/*
 * Builds bindings from text and finds the action that answers a keystroke. Creation stops at the
 * first bad part, keystroke before context, and hands back an error instead of a binding.
 * Resolving scans the whole list and keeps the best match so far.
 */
#include "platform/kit/input/keymap.h"

#include <cctype>

namespace kit {

std::expected<KeyBinding, Error> KeyBinding::create(std::string_view keystroke,
                                                    std::unique_ptr<ActionBase> action,
                                                    std::string_view context) {
  auto parsed = Keystroke::parse(keystroke);
  if (!parsed) return std::unexpected(parsed.error());
  std::optional<std::string> ctx;
  if (!context.empty()) {
    for (char c : context) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
        return std::unexpected(Error{Error::Kind::InvalidContext,
                                     "invalid key context \"" + std::string(context) + "\""});
      }
    }
    ctx = std::string(context);
  }
  return KeyBinding(std::move(*parsed), std::move(action), std::move(ctx));
}

void Keymap::bind(std::vector<KeyBinding> bindings) {
  for (auto& b : bindings) bindings_.push_back(std::move(b));
}

const ActionBase* Keymap::resolve(const Keystroke& keystroke,
                                  const std::vector<std::string>& contexts) const {
  const ActionBase* best = nullptr;
  // Below the -1 of a binding without context, so even that one replaces the initial null. With
  // contexts {"App", "Editor"}, a binding for Editor scores 1 and one for App 0.
  int best_depth = -2;
  for (const auto& b : bindings_) {
    if (b.keystroke() != keystroke) continue;
    int depth = -1;
    if (b.context()) {
      depth = -2;
      // Searched from the deepest end, so a name repeated on the path counts at its deepest place.
      for (int i = static_cast<int>(contexts.size()) - 1; i >= 0; --i) {
        if (contexts[static_cast<std::size_t>(i)] == *b.context()) {
          depth = i;
          break;
        }
      }
      if (depth == -2) continue;
    }
    if (depth >= best_depth) {
      best = &b.action();
      best_depth = depth;
    }
  }
  return best;
}

}  // namespace kit
