#include "apps/desktop/src/services/logging/logger.h"

#include <spdlog/spdlog.h>

#include <array>
#include <cstddef>
#include <string>
#include <utility>

namespace orvix_desktop::logging {
namespace {

// The one table of the program's log targets.
constexpr std::array<std::pair<Target, std::string_view>, 18> kTargets{{
    {Target::Program, "orvix_desktop"},
    {Target::Account, "orvix_desktop::account"},
    {Target::Call, "orvix_desktop::call"},
    {Target::CallWindow, "orvix_desktop::call_window"},
    {Target::Fullscreen, "orvix_desktop::fullscreen"},
    {Target::Home, "orvix_desktop::home"},
    {Target::Models, "orvix_desktop::models"},
    {Target::Rooms, "orvix_desktop::rooms"},
    {Target::ScreenWindow, "orvix_desktop::screen_window"},
    {Target::Settings, "orvix_desktop::settings"},
    {Target::SignIn, "orvix_desktop::sign_in"},
    {Target::Store, "orvix_desktop::store"},
    {Target::Summaries, "orvix_desktop::summaries"},
    {Target::SystemOpener, "orvix_desktop::system_opener"},
    {Target::Transcript, "orvix_desktop::transcript"},
    {Target::Ui, "orvix_desktop::ui"},
    {Target::Video, "orvix_desktop::video"},
    {Target::Widget, "orvix_desktop::widget"},
}};

// Each target's row sits at its own number, so a target added without a row fails to build.
constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < kTargets.size(); ++i) {
    if (static_cast<std::size_t>(kTargets[i].first) != i) return false;
  }
  return static_cast<std::size_t>(Target::Widget) + 1 == kTargets.size();
}
static_assert(rows_in_order());

}  // namespace

std::string_view target_name(Target target) {
  return kTargets[static_cast<std::size_t>(target)].second;
}

std::shared_ptr<spdlog::logger> logger(Target target) {
  return library_logger(target_name(target));
}

std::shared_ptr<spdlog::logger> library_logger(std::string_view target) {
  const std::string name(target);
  if (auto existing = spdlog::get(name)) return existing;
  // Without a default logger (dropped, as tests do between cases) the target logs nowhere.
  auto base = spdlog::default_logger();
  auto made = base ? base->clone(name) : std::make_shared<spdlog::logger>(name);
  try {
    spdlog::register_logger(made);
  } catch (const spdlog::spdlog_ex&) {
    // Another thread registered the same target a moment ago.
    if (auto existing = spdlog::get(name)) return existing;
  }
  return made;
}

}  // namespace orvix_desktop::logging
