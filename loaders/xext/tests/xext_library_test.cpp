// gtest before Xlib, whose macros (None, Bool) would otherwise rename gtest's own names.
#include <gtest/gtest.h>

#include "loaders/xext/xext_library.h"

#include <X11/Xlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/xinerama.h>

#include <cstdlib>
#include <string>

#include "loaders/testing/library_in_process.h"

namespace orvix_xext {
namespace {

using orvix_testing::library_in_process;

struct Case {
  Library library;
  const char* file;      // the library's file, as the process opens it
  const char* function;  // one of its table's functions
  // Asks the server the library's first question; true when it answered.
  bool (*ask)(Display* x);
};

bool ask_xinerama(Display* x) {
  xcb_connection_t* c = XGetXCBConnection(x);
  xcb_generic_error_t* error = nullptr;
  auto* reply = xcb_xinerama_is_active_reply(c, xcb_xinerama_is_active(c), &error);
  const bool answered = reply != nullptr && error == nullptr;
  std::free(reply);
  return answered;
}

const Case kCases[] = {
    {Library::Composite, "libXcomposite.so", "XCompositeQueryExtension",
     [](Display* x) { int e, r; return XCompositeQueryExtension(x, &e, &r) == True; }},
    {Library::Damage, "libXdamage.so", "XDamageQueryExtension",
     [](Display* x) { int e, r; return XDamageQueryExtension(x, &e, &r) == True; }},
    {Library::Input, "libXi.so", "XIQueryVersion",
     [](Display* x) { int major = 2, minor = 0; return XIQueryVersion(x, &major, &minor) == Success; }},
    {Library::Randr, "libXrandr.so", "XRRQueryExtension",
     [](Display* x) { int e, r; return XRRQueryExtension(x, &e, &r) == True; }},
    {Library::Shm, "libXext.so", "XShmQueryVersion",
     [](Display* x) { int major, minor; Bool pixmaps; return XShmQueryVersion(x, &major, &minor, &pixmaps) == True; }},
    {Library::Test, "libXtst.so", "XTestQueryExtension",
     [](Display* x) { int e, r, major, minor; return XTestQueryExtension(x, &e, &r, &major, &minor) == True; }},
    {Library::Xinerama, "libxcb-xinerama.so", "xcb_xinerama_is_active", ask_xinerama},
};

// From a process that has not opened the library yet: the first question opens it and the
// server answers. Gives 0, or the step that went wrong.
int first_question(const Case& c) {
  if (library(c.library).loaded() || library_in_process(c.file)) return 1;
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) return 2;
  if (!c.ask(x)) return 3;
  if (!library(c.library).loaded() || !library_in_process(c.file)) return 4;
  XCloseDisplay(x);
  return 0;
}

class XextLibrary : public testing::TestWithParam<Case> {};

// Each in a process of its own, so that no earlier case has opened the library yet.
TEST_P(XextLibrary, IsLoadedByTheFirstCallAndAsksTheServer) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(first_question(GetParam())), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Libraries, XextLibrary, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.function;
                           return name;
                         });

}  // namespace
}  // namespace orvix_xext
