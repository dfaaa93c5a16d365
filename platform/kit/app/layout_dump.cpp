/*
 * Keeps the last reported layout of each open window and mirrors the whole set to one JSON file.
 * Window::dump_layout hands in a window after a layout, and App::close_window_now reports its end;
 * either call rewrites the file only if the stored set changed. The text is built in full, written
 * to a temporary file beside the target and then renamed over it. A failed write leaves the stored
 * set in place, so the next change tries again with everything.
 */
#include "platform/kit/app/layout_dump.h"

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

namespace kit {
namespace {

nlohmann::ordered_json rect_json(const Rect& r) {
  return nlohmann::ordered_json::array({r.origin.x, r.origin.y, r.size.width, r.size.height});
}

}  // namespace

std::string layout_dump_json(const std::vector<DumpedWindow>& windows) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& w : windows) {
    auto elements = nlohmann::ordered_json::array();
    for (const auto& e : w.elements) {
      // Each inner pair begins with a string, which makes the JSON library build an object from
      // the braces rather than nested arrays.
      elements.push_back({{"id", e.id},
                          {"index", e.index ? nlohmann::ordered_json(*e.index) : nullptr},
                          {"bounds", rect_json(e.bounds)},
                          {"visible", rect_json(e.visible)}});
    }
    auto texts = nlohmann::ordered_json::array();
    for (const auto& t : w.texts) {
      texts.push_back({{"text", t.text},
                       {"lines", t.lines},
                       {"bounds", rect_json(t.bounds)},
                       {"visible", rect_json(t.visible)}});
    }
    list.push_back({{"window", w.window},
                    {"view", w.view},
                    {"title", w.title},
                    {"native", w.native_id},
                    {"scale", w.scale},
                    {"bounds", rect_json(w.bounds)},
                    {"elements", std::move(elements)},
                    {"texts", std::move(texts)}});
  }
  // Titles and ids are the program's own, but a title may hold a room name: replace rather than
  // refuse bytes that are not UTF-8.
  return nlohmann::ordered_json{{"windows", std::move(list)}}.dump(
             1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
         "\n";
}

LayoutDump::LayoutDump(std::filesystem::path file) : file_(std::move(file)) {}

std::unique_ptr<LayoutDump> LayoutDump::from_environment() {
  const char* file = std::getenv("ORVIX_LAYOUT_DUMP");
  if (!file || !*file) return nullptr;
  return std::make_unique<LayoutDump>(file);
}

void LayoutDump::window_laid_out(DumpedWindow window) {
  auto it = windows_.find(window.window);
  // The comparison covers title, scale and position as well as the elements, so a layout that
  // comes out the same costs no write.
  if (it != windows_.end() && it->second == window) return;
  windows_[window.window] = std::move(window);
  write();
}

void LayoutDump::window_closed(WindowId id) {
  // A window that closes before its first layout was never stored, and the file is left alone.
  if (windows_.erase(id)) write();
}

void LayoutDump::write() {
  std::vector<DumpedWindow> windows;
  windows.reserve(windows_.size());
  for (const auto& [id, w] : windows_) windows.push_back(w);
  const std::string text = layout_dump_json(windows);
  auto temporary = file_;
  // Staying in the target's directory keeps the rename within one file system, and the process id
  // keeps two running programs from sharing a temporary file: dump.json goes through
  // dump.json.tmp-4242 for process 4242.
  temporary += ".tmp-" + std::to_string(getpid());
  bool written = false;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushed here so that a full disk shows up before the rename; the previous dump then stays in
    // place.
    written = static_cast<bool>(out.flush());
  }
  std::error_code error;
  if (written) std::filesystem::rename(temporary, file_, error);
  if ((!written || error) && !warned_) {
    warned_ = true;
    spdlog::warn("could not write the layout dump {}", file_.string());
  }
}

}  // namespace kit
