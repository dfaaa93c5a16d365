/*
 * Asks RandR for the primary monitor over an X connection opened and closed for each query, then
 * picks the capturer source that shows it. The search goes from the primary output to the first
 * usable one and then to the whole X screen, so once the display opens there is a result. The two
 * halves meet on the output's name, which the source's title has to equal.
 */
#include "core/screen/main_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "core/screen/screen_log.h"

namespace orvix_core::screen {
namespace {

std::optional<PrimaryMonitor> monitor_of(Display* display, XRRScreenResources* resources,
                                         RROutput output) {
  XRROutputInfo* info = XRRGetOutputInfo(display, resources, output);
  if (!info) return std::nullopt;
  std::optional<PrimaryMonitor> found;
  // An output can be plugged in yet switched off: it then has no CRTC, hence no size, and is
  // passed over.
  if (info->connection == RR_Connected && info->crtc != 0) {
    if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, info->crtc)) {
      found = PrimaryMonitor{std::string(info->name, static_cast<std::size_t>(info->nameLen)),
                             static_cast<int>(crtc->width), static_cast<int>(crtc->height)};
      XRRFreeCrtcInfo(crtc);
    }
  }
  XRRFreeOutputInfo(info);
  return found;
}

}  // namespace

std::optional<PrimaryMonitor> primary_monitor() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::nullopt;
  const Window root = DefaultRootWindow(display);
  const int screen = DefaultScreen(display);
  std::optional<PrimaryMonitor> found;
  int event_base = 0;
  int error_base = 0;
  if (XRRQueryExtension(display, &event_base, &error_base)) {
    if (XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root)) {
      if (const RROutput primary = XRRGetOutputPrimary(display, root); primary != 0) {
        found = monitor_of(display, resources, primary);
      }
      // Runs only when the primary output is unset or gave no size.
      for (int i = 0; !found && i < resources->noutput; ++i) {
        found = monitor_of(display, resources, resources->outputs[i]);
      }
      XRRFreeScreenResources(resources);
    }
  }
  // The empty name equals no title in `select_main_display`, so this result serves only when there
  // is a single source.
  if (!found)
    found = PrimaryMonitor{"", DisplayWidth(display, screen), DisplayHeight(display, screen)};
  XCloseDisplay(display);
  return found;
}

std::optional<MainDisplay> select_main_display(const std::vector<brenthal::DesktopSource>& sources,
                                               const std::optional<PrimaryMonitor>& primary) {
  std::optional<MainDisplay> main;
  if (primary) {
    for (const auto& source : sources) {
      // With sources titled DP-1 and HDMI-1 and a primary named HDMI-1, the second is taken; a
      // lone source is taken whatever its title.
      if (sources.size() == 1 || (!primary->name.empty() && source.title == primary->name)) {
        main = MainDisplay{source.id, source.title, primary->width, primary->height};
        break;
      }
    }
  }
  screen_log()->info("screen share: the main display screens={} main={} found={} size={}x{}",
                     sources.size(), primary ? primary->name : std::string("?"), main.has_value(),
                     primary ? primary->width : 0, primary ? primary->height : 0);
  return main;
}

}  // namespace orvix_core::screen
