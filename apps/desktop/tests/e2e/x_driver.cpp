#include "apps/desktop/tests/e2e/x_driver.h"

#include "apps/desktop/tests/support/x_error_trap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <thread>

namespace desktop_test {
namespace {

using namespace std::chrono_literals;

void pause(std::chrono::milliseconds t) { std::this_thread::sleep_for(t); }

}  // namespace

XDriver::XDriver(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (!display_) return;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    XCloseDisplay(display_);
    display_ = nullptr;
    return;
  }
  // An unmapped window of our own that receives the clipboard's answers.
  requestor_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
}

XDriver::~XDriver() {
  if (!display_) return;
  if (requestor_) XDestroyWindow(display_, requestor_);
  XCloseDisplay(display_);
}

std::optional<std::pair<int, int>> XDriver::to_screen(unsigned long window, float x, float y) {
  XErrorTrap trap(display_);  // the program may have closed the window meanwhile
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
  int sx = 0, sy = 0;
  Window child = 0;
  if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), static_cast<int>(x),
                             static_cast<int>(y), &sx, &sy, &child)) {
    return std::nullopt;
  }
  return std::pair(sx, sy);
}

void XDriver::focus(unsigned long window) {
  {
    XErrorTrap trap(display_);  // the window may be gone or not mapped yet: then nothing happens
    XRaiseWindow(display_, window);
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  }
  pause(150ms);
}

void XDriver::click(int x, int y, int count) {
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XSync(display_, False);
  pause(80ms);  // the program sees the pointer arrive (hover) before the press
  for (int i = 0; i < count; ++i) {
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XSync(display_, False);
    pause(30ms);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
    pause(count > 1 ? 60ms : 100ms);
  }
}

ScreenPixels XDriver::grab_screen() {
  ScreenPixels out;
  const Window root = DefaultRootWindow(display_);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, root, &attributes)) return out;
  XImage* image = XGetImage(display_, root, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return out;
  out.width = attributes.width;
  out.height = attributes.height;
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);  // 24-bit TrueColor: 0xRRGGBB
      out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                 static_cast<std::size_t>(x)] = 0xFF000000u | static_cast<std::uint32_t>(p);
    }
  }
  XDestroyImage(image);
  return out;
}

void XDriver::show_colour_window(int x, int y, int width, int height, std::uint32_t rgb) {
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = rgb;  // 24-bit TrueColor
  const Window window =
      XCreateWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display_, window);
  XSync(display_, False);
}

std::optional<std::string> XDriver::clipboard_text(std::chrono::milliseconds limit) {
  const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  const Atom property = XInternAtom(display_, "ORVIX_TEST_CLIPBOARD", False);
  if (XGetSelectionOwner(display_, clipboard) == None) return std::nullopt;
  XDeleteProperty(display_, requestor_, property);
  XConvertSelection(display_, clipboard, utf8, property, requestor_, CurrentTime);
  XFlush(display_);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    XEvent event;
    if (XCheckTypedWindowEvent(display_, requestor_, SelectionNotify, &event)) {
      if (event.xselection.property == None) return std::nullopt;
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      // The link is short; a larger answer is cut at 64 KiB.
      if (XGetWindowProperty(display_, requestor_, property, 0, 16384, True, AnyPropertyType, &type,
                             &format, &items, &after, &data) != Success) {
        return std::nullopt;
      }
      std::string text = data ? std::string(reinterpret_cast<char*>(data), items) : std::string();
      if (data) XFree(data);
      return text;
    }
    pause(20ms);
  }
  return std::nullopt;
}

}  // namespace desktop_test
