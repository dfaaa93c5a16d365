/*
 * Turns keystroke text into modifier flags plus one key name, and back. Parsing strips modifiers
 * from the front, then brings the remaining key to a single spelling before checking it, because
 * keystrokes are compared by plain equality. Writing one out uses a fixed modifier order, so
 * "shift-cmd-Return" comes back as "ctrl-shift-enter".
 */
#include "platform/kit/input/keystroke.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace kit {
namespace {

constexpr std::array<std::string_view, 15> kNamedKeys = {
    "backspace", "delete",   "left",  "right",  "up",  "down",  "home",  "end",
    "pageup",    "pagedown", "enter", "escape", "tab", "space", "insert"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kPunctuationNames = {{
    {"minus", "-"},
    {"plus", "+"},
    {"comma", ","},
    {"period", "."},
    {"semicolon", ";"},
    {"slash", "/"},
    {"backslash", "\\"},
}};

// Expects a key already lower-cased and with its aliases replaced: "esc" or "minus" would fail
// here.
bool valid_key(std::string_view key) {
  if (key.size() == 1) return std::isprint(static_cast<unsigned char>(key[0])) && key[0] != ' ';
  if (std::find(kNamedKeys.begin(), kNamedKeys.end(), key) != kNamedKeys.end()) return true;
  // A lone "f" was accepted above as a letter. At most two digits follow, so n cannot overflow;
  // "f12" gives 12, while "f25" is out of range.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f') {
    int n = 0;
    for (char c : key.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 24;
  }
  return false;
}

Error invalid(std::string_view text, std::string_view why) {
  return Error{Error::Kind::InvalidKeystroke,
               "invalid keystroke \"" + std::string(text) + "\": " + std::string(why)};
}

}  // namespace

std::expected<Keystroke, Error> Keystroke::parse(std::string_view text) {
  Keystroke out;
  std::string_view rest = text;
  if (rest.empty()) return std::unexpected(invalid(text, "empty"));
  if (rest.find(' ') != std::string_view::npos) {
    return std::unexpected(invalid(text, "key sequences are not supported"));
  }
  // Every "-" that has something after it ends a modifier; a trailing "-" is the minus key.
  for (;;) {
    const auto dash = rest.find('-');
    // For "ctrl--" the first pass removes "ctrl-" and the second stops at the leading dash,
    // leaving "-" as the key. "ctrl-" stops at once and is later refused as an unknown key.
    if (dash == std::string_view::npos || dash + 1 == rest.size() || dash == 0) break;
    const std::string_view modifier = rest.substr(0, dash);
    if (modifier == "ctrl" || modifier == "control" || modifier == "cmd") {
      out.modifiers.control = true;
    } else if (modifier == "alt") {
      out.modifiers.alt = true;
    } else if (modifier == "shift") {
      out.modifiers.shift = true;
    } else if (modifier == "super" || modifier == "win") {
      out.modifiers.platform = true;
    } else {
      return std::unexpected(invalid(text, "unknown modifier \"" + std::string(modifier) + "\""));
    }
    rest.remove_prefix(dash + 1);
  }
  std::string key(rest);
  if (key != std::string(rest) || key.empty()) return std::unexpected(invalid(text, "no key"));
  // Only the key ignores case: "ctrl-A" equals "ctrl-a" and does not imply shift, while "Ctrl-a"
  // has already failed as an unknown modifier.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (key == "return") key = "enter";
  if (key == "esc") key = "escape";
  // Punctuation written by name is the character a key event carries.
  for (const auto& [name, character] : kPunctuationNames) {
    if (key == name) key = character;
  }
  if (!valid_key(key)) return std::unexpected(invalid(text, "unknown key \"" + key + "\""));
  out.key = std::move(key);
  return out;
}

std::string Keystroke::to_string() const {
  std::string out;
  if (modifiers.control) out += "ctrl-";
  if (modifiers.alt) out += "alt-";
  if (modifiers.shift) out += "shift-";
  if (modifiers.platform) out += "super-";
  return out + key;
}

}  // namespace kit
