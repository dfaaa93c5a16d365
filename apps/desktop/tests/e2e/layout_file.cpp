/*
 * Turns the layout dump, a JSON text, into LaidOutWindow values and answers lookups on them.
 * read_layout checks and parses the whole text first, then copies the windows with their elements
 * and texts in the order of the dump. find and text_with search those copies and return pointers
 * into the window's own vectors, so a pointer must not outlive its window.
 */
#include "apps/desktop/tests/e2e/layout_file.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace desktop_test {
namespace {

// Anything but an array of four gives the zero rectangle, which is empty(), so find and text_with
// pass over its owner. A string or null among the four throws, and read_layout catches it.
LaidOutRect rect(const nlohmann::json& j) {
  if (!j.is_array() || j.size() != 4) return {};
  return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()};
}

}  // namespace

const LaidOutElement* LaidOutWindow::find(const std::string& id,
                                          std::optional<std::uint64_t> index) const {
  // Searched from the end, as a later element counts as lying in front. One whose visible part is
  // less than 1 wide or high is skipped, so an earlier one with the same id can still answer.
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    if (it->id == id && (!index || it->index == index) && !it->visible.empty()) return &*it;
  }
  return nullptr;
}

bool LaidOutText::cut() const {
  for (const auto& line : lines) {
    // An ellipsis the text itself does not end a line with is the one the cut added.
    if (line.ends_with("\u2026") && text.find(line) == std::string::npos) return true;
  }
  // Half a unit is allowed for rounding: of bounds 40 high, 39.6 visible is whole (40.1 is not
  // below 40), 39 visible is cut (39.5 is).
  return visible.height + 0.5f < bounds.height || visible.width + 0.5f < bounds.width;
}

const LaidOutText* LaidOutWindow::text_with(const std::string& part) const {
  for (const auto& t : texts) {
    if (!t.visible.empty() && t.text.find(part) != std::string::npos) return &t;
  }
  return nullptr;
}

std::vector<LaidOutWindow> read_layout(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, a half-written dump parses to a discarded value, which is no object, so
  // the next line returns an empty list.
  const auto json = nlohmann::json::parse(text.str(), nullptr, false);
  if (!json.is_object() || !json.contains("windows") || !json["windows"].is_array()) return {};
  std::vector<LaidOutWindow> out;
  try {
    for (const auto& w : json["windows"]) {
      LaidOutWindow window{.view = w.at("view").get<std::string>(),
                           .title = w.at("title").get<std::string>(),
                           .native = w.at("native").get<unsigned long>(),
                           .scale = w.at("scale").get<double>()};
      for (const auto& e : w.at("elements")) {
        LaidOutElement element{.id = e.at("id").get<std::string>()};
        if (e.at("index").is_number()) element.index = e.at("index").get<std::uint64_t>();
        element.bounds = rect(e.at("bounds"));
        element.visible = rect(e.at("visible"));
        window.elements.push_back(std::move(element));
      }
      if (w.contains("texts")) {
        for (const auto& t : w.at("texts")) {
          LaidOutText text{.text = t.at("text").get<std::string>(),
                           .lines = t.at("lines").get<std::vector<std::string>>()};
          text.bounds = rect(t.at("bounds"));
          text.visible = rect(t.at("visible"));
          window.texts.push_back(std::move(text));
        }
      }
      out.push_back(std::move(window));
    }
  } catch (const nlohmann::json::exception&) {
    // One missing key or wrong type also drops the windows already read: the caller gets the whole
    // dump or nothing.
    return {};
  }
  return out;
}

}  // namespace desktop_test
