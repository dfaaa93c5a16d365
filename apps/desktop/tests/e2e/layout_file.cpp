#include "apps/desktop/tests/e2e/layout_file.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace desktop_test {
namespace {

LaidOutRect rect(const nlohmann::json& j) {
  if (!j.is_array() || j.size() != 4) return {};
  return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()};
}

}  // namespace

const LaidOutElement* LaidOutWindow::find(const std::string& id,
                                          std::optional<std::uint64_t> index) const {
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    if (it->id == id && (!index || it->index == index) && !it->visible.empty()) return &*it;
  }
  return nullptr;
}

std::vector<LaidOutWindow> read_layout(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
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
      out.push_back(std::move(window));
    }
  } catch (const nlohmann::json::exception&) {
    return {};
  }
  return out;
}

}  // namespace desktop_test
