/*
 * Acts on an X server as a person at the screen would, over the one connection that XInput opens.
 * Clicks are built from XInput's move and button calls with pauses between them, while pictures,
 * colour windows and clipboard reads go straight to Xlib. The clipboard needs a window that can be
 * sent an answer, so the constructor makes one and the destructor takes it down. Apart from
 * construction and destruction, the methods expect a connected display.
 */
#include "apps/desktop/tests/e2e/x_driver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <thread>

namespace desktop_test {
namespace {

using namespace std::chrono_literals;

void pause(std::chrono::milliseconds t) { std::this_thread::sleep_for(t); }

}  // namespace

// Without a connection requestor_ stays 0, which is how the destructor knows there is nothing to
// destroy.
XDriver::XDriver(const std::string& server) : XInput(server) {
  if (!connected()) return;
  // An unmapped window of our own that receives the clipboard's answers.
  requestor_ = XCreateSimpleWindow(display(), DefaultRootWindow(display()), 0, 0, 1, 1, 0, 0, 0);
}

XDriver::~XDriver() {
  if (requestor_) XDestroyWindow(display(), requestor_);
}

// With count 2 the button is down 30 ms and up 60 ms, so the second press follows the first by 90
// ms.
void XDriver::click(int x, int y, int count) {
  move(x, y);
  pause(80ms);  // the program sees the pointer arrive (hover) before the press
  for (int i = 0; i < count; ++i) {
    button(1, true);
    pause(30ms);
    button(1, false);
    pause(count > 1 ? 60ms : 100ms);
  }
}

ScreenPixels XDriver::grab_screen() {
  ScreenPixels out;
  const Window root = DefaultRootWindow(display());
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display(), root, &attributes)) return out;
  // Either failure returns the default ScreenPixels, 0 by 0 with no pixels, so callers must check
  // the size before at().
  XImage* image = XGetImage(display(), root, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return out;
  out.width = attributes.width;
  out.height = attributes.height;
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);  // 24-bit TrueColor: 0xRRGGBB
      // The alpha byte is set by hand, since a 24-bit pixel leaves it zero: 0x102030 becomes
      // 0xFF102030.
      out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                 static_cast<std::size_t>(x)] = 0xFF000000u | static_cast<std::uint32_t>(p);
    }
  }
  XDestroyImage(image);
  return out;
}

void XDriver::show_colour_window(int x, int y, int width, int height, std::uint32_t rgb) {
  XSetWindowAttributes attributes{};
  // Override-redirect keeps a window manager from framing or moving the window, so it stays at
  // exactly (x, y).
  attributes.override_redirect = True;
  attributes.background_pixel = rgb;  // 24-bit TrueColor
  const Window window =
      XCreateWindow(display(), DefaultRootWindow(display()), x, y, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display(), window);
  XSync(display(), False);
}

std::optional<std::string> XDriver::clipboard_text(std::chrono::milliseconds limit) {
  const Atom clipboard = XInternAtom(display(), "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display(), "UTF8_STRING", False);
  const Atom property = XInternAtom(display(), "ORVIX_TEST_CLIPBOARD", False);
  if (XGetSelectionOwner(display(), clipboard) == None) return std::nullopt;
  // Clears what an earlier request may have left, so that the property read below holds this
  // answer.
  XDeleteProperty(display(), requestor_, property);
  XConvertSelection(display(), clipboard, utf8, property, requestor_, CurrentTime);
  XFlush(display());
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    XEvent event;
    if (XCheckTypedWindowEvent(display(), requestor_, SelectionNotify, &event)) {
      // The owner answers with no property when it cannot give the text as UTF8_STRING.
      if (event.xselection.property == None) return std::nullopt;
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      // The link is short; a larger answer is cut at 64 KiB.
      if (XGetWindowProperty(display(), requestor_, property, 0, 16384, True, AnyPropertyType,
                             &type, &format, &items, &after, &data) != Success) {
        return std::nullopt;
      }
      // An empty clipboard text comes back as an empty string, distinct from the nullopt of no
      // answer.
      std::string text = data ? std::string(reinterpret_cast<char*>(data), items) : std::string();
      if (data) XFree(data);
      return text;
    }
    pause(20ms);
  }
  return std::nullopt;
}

}  // namespace desktop_test
