/*
 * Defines the X extension functions that our code and libwebrtc call, and forwards each to a
 * pointer found in the extension's own client library. There is one table type per library, made
 * by a macro from a list of function names, so one library can be absent while the others work.
 * The class of the member pointer given to call() or call_void() selects the table, and the value
 * after it is the answer when that library did not load. Those answers follow each function's own
 * convention for failure, which is not the same throughout: zero is a failure for some and success
 * for others.
 */
#include "loaders/xext/xext_library.h"

#include <X11/Xlib.h>
#include <X11/extensions/XI2.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/xinerama.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "loaders/dlopen/function_table.h"

namespace orvix_xext {
namespace {

// The functions of each library that our code and libwebrtc call.
#define ORVIX_XCOMPOSITE_FUNCTIONS(X) \
  X(XCompositeQueryExtension) X(XCompositeQueryVersion) X(XCompositeRedirectWindow)
// Each list feeds both the fields and the look-ups of one table. A name belongs in the list of the
// library that exports it, because a name its library lacks makes that whole library count as not
// loaded.
#define ORVIX_XDAMAGE_FUNCTIONS(X) \
  X(XDamageCreate) X(XDamageDestroy) X(XDamageQueryExtension) X(XDamageSubtract)
#define ORVIX_XI_FUNCTIONS(X) X(XIQueryVersion) X(XISelectEvents)
// The functions that free a structure stand beside those that return it, so both come from the
// same opened library.
#define ORVIX_XRANDR_FUNCTIONS(X)                                                           \
  X(XRRFreeCrtcInfo) X(XRRFreeMonitors) X(XRRFreeOutputInfo) X(XRRFreeScreenResources)      \
  X(XRRGetCrtcInfo) X(XRRGetMonitors) X(XRRGetOutputInfo) X(XRRGetOutputPrimary)            \
  X(XRRGetScreenResourcesCurrent) X(XRRQueryExtension) X(XRRQueryVersion) X(XRRSelectInput) \
  X(XRRUpdateConfiguration)
// These are exported by libXext, which is why ShmTable below opens that file and has no library of
// its own name.
#define ORVIX_XSHM_FUNCTIONS(X)                                                          \
  X(XShmAttach) X(XShmCreateImage) X(XShmCreatePixmap) X(XShmGetImage) X(XShmPixmapFormat) \
  X(XShmQueryVersion)
#define ORVIX_XTEST_FUNCTIONS(X) X(XTestGrabControl) X(XTestQueryExtension)
// A request and its reply function are found together or not at all, so a cookie from the loaded
// library is never handed to the fallback reply.
#define ORVIX_XINERAMA_FUNCTIONS(X)                                                     \
  X(xcb_xinerama_is_active) X(xcb_xinerama_is_active_reply) X(xcb_xinerama_query_screens) \
  X(xcb_xinerama_query_screens_reply) X(xcb_xinerama_query_screens_screen_info)           \
  X(xcb_xinerama_query_screens_screen_info_length)

// A table of one library, named `file`, called `what` in sentences.
#define ORVIX_XEXT_TABLE(Name, file, what, FUNCTIONS)                                           \
  struct Name {                                                                                 \
    FUNCTIONS(ORVIX_DLOPEN_FIELD)                                                               \
    static std::vector<std::string> libraries() { return {file}; }                              \
    void find(orvix_dlopen::FunctionFinder& finder) { FUNCTIONS(ORVIX_DLOPEN_FIND) }            \
    static constexpr orvix_dlopen::Sentences kSentences{                                        \
        .not_opened = what " could not be loaded ({}); the X server is used without it.",       \
        .missing_functions = "The installed " what " lacks functions this program needs ({}); " \
                             "the X server is used without it.",                                \
    };                                                                                          \
  };

// Each line makes a struct with one field per listed function. InputTable, for example, gets the
// fields XIQueryVersion and XISelectEvents, opens libXi.so.6 and says "libXi could not be loaded
// ({}); the X server is used without it." The third argument must be a string literal, since it is
// joined to the sentences at compile time. The number in a file name is the library's binary
// interface version and has to match the headers included above.
ORVIX_XEXT_TABLE(CompositeTable, "libXcomposite.so.1", "libXcomposite", ORVIX_XCOMPOSITE_FUNCTIONS)
ORVIX_XEXT_TABLE(DamageTable, "libXdamage.so.1", "libXdamage", ORVIX_XDAMAGE_FUNCTIONS)
ORVIX_XEXT_TABLE(InputTable, "libXi.so.6", "libXi", ORVIX_XI_FUNCTIONS)
ORVIX_XEXT_TABLE(RandrTable, "libXrandr.so.2", "libXrandr", ORVIX_XRANDR_FUNCTIONS)
ORVIX_XEXT_TABLE(ShmTable, "libXext.so.6", "libXext", ORVIX_XSHM_FUNCTIONS)
ORVIX_XEXT_TABLE(TestTable, "libXtst.so.6", "libXtst", ORVIX_XTEST_FUNCTIONS)
ORVIX_XEXT_TABLE(XineramaTable, "libxcb-xinerama.so.0", "xcb-xinerama", ORVIX_XINERAMA_FUNCTIONS)

}  // namespace

const orvix_dlopen::ProcessLibrary& library(Library which) {
  using orvix_dlopen::kProcessLibrary;
  // There is no default case, so a compiler that checks switches over enums can point out a new
  // Library value without a table. A number cast to Library that matches no case leaves the
  // switch, and with no object to refer to the process stops.
  switch (which) {
    case Library::Composite:
      return kProcessLibrary<CompositeTable>;
    case Library::Damage:
      return kProcessLibrary<DamageTable>;
    case Library::Input:
      return kProcessLibrary<InputTable>;
    case Library::Randr:
      return kProcessLibrary<RandrTable>;
    case Library::Shm:
      return kProcessLibrary<ShmTable>;
    case Library::Test:
      return kProcessLibrary<TestTable>;
    case Library::Xinerama:
      return kProcessLibrary<XineramaTable>;
  }
  std::abort();  // not a value of Library
}

}  // namespace orvix_xext

// The functions themselves, as their callers see them: each forwards to the loaded function, or
// answers as a server without the extension when its library could not be loaded.
using orvix_dlopen::call;
using orvix_dlopen::call_void;
namespace x = orvix_xext;

extern "C" {

// False is what a server without the extension gives, so callers need no separate check for the
// library. The event and error bases are not set in that case and may be read only after True.
Bool XCompositeQueryExtension(Display* dpy, int* event_base, int* error_base) {
  return call(&x::CompositeTable::XCompositeQueryExtension, False, dpy, event_base, error_base);
}
// Here 0 means failure, as usual for an Xlib Status; XIQueryVersion below is the other way round.
Status XCompositeQueryVersion(Display* dpy, int* major, int* minor) {
  return call(&x::CompositeTable::XCompositeQueryVersion, Status{0}, dpy, major, minor);
}
void XCompositeRedirectWindow(Display* dpy, Window window, int update) {
  call_void(&x::CompositeTable::XCompositeRedirectWindow, dpy, window, update);
}

// Damage{0} is None, the X id that names no object. The braces give the fallback the type the
// function returns.
Damage XDamageCreate(Display* dpy, Drawable drawable, int level) {
  return call(&x::DamageTable::XDamageCreate, Damage{0}, dpy, drawable, level);
}
void XDamageDestroy(Display* dpy, Damage damage) {
  call_void(&x::DamageTable::XDamageDestroy, dpy, damage);
}
Bool XDamageQueryExtension(Display* dpy, int* event_base, int* error_base) {
  return call(&x::DamageTable::XDamageQueryExtension, False, dpy, event_base, error_base);
}
void XDamageSubtract(Display* dpy, Damage damage, XserverRegion repair, XserverRegion parts) {
  call_void(&x::DamageTable::XDamageSubtract, dpy, damage, repair, parts);
}

// XInput2 returns Success, which is 0, when it works, so a fallback of 0 would claim that the
// extension is there. BadRequest is the error this function gives for a server without XInput2.
Status XIQueryVersion(Display* dpy, int* major, int* minor) {
  return call(&x::InputTable::XIQueryVersion, Status{BadRequest}, dpy, major, minor);
}
// As in XIQueryVersion, 0 would be read as success, so the fallback is an error code.
int XISelectEvents(Display* dpy, Window win, XIEventMask* masks, int num_masks) {
  return call(&x::InputTable::XISelectEvents, int{BadRequest}, dpy, win, masks, num_masks);
}

// Without the library the XRRGet functions return null, so there is nothing to free and doing
// nothing here loses no memory.
void XRRFreeCrtcInfo(XRRCrtcInfo* info) { call_void(&x::RandrTable::XRRFreeCrtcInfo, info); }
void XRRFreeMonitors(XRRMonitorInfo* monitors) {
  call_void(&x::RandrTable::XRRFreeMonitors, monitors);
}
void XRRFreeOutputInfo(XRROutputInfo* info) { call_void(&x::RandrTable::XRRFreeOutputInfo, info); }
void XRRFreeScreenResources(XRRScreenResources* resources) {
  call_void(&x::RandrTable::XRRFreeScreenResources, resources);
}
XRRCrtcInfo* XRRGetCrtcInfo(Display* dpy, XRRScreenResources* resources, RRCrtc crtc) {
  return call(&x::RandrTable::XRRGetCrtcInfo, nullptr, dpy, resources, crtc);
}
// The count is cleared before the call, not after it, so that a loaded library can still write the
// real number. A caller that passes an uninitialised count and gets null then loops over zero
// monitors.
XRRMonitorInfo* XRRGetMonitors(Display* dpy, Window window, Bool get_active, int* nmonitors) {
  // Callers may read the count before looking at the pointer: none is zero monitors.
  if (nmonitors != nullptr) *nmonitors = 0;
  return call(&x::RandrTable::XRRGetMonitors, nullptr, dpy, window, get_active, nmonitors);
}
XRROutputInfo* XRRGetOutputInfo(Display* dpy, XRRScreenResources* resources, RROutput output) {
  return call(&x::RandrTable::XRRGetOutputInfo, nullptr, dpy, resources, output);
}
// RROutput{0} is None, which a server with RandR also gives when no output is marked primary, so
// callers have to handle it in any case.
RROutput XRRGetOutputPrimary(Display* dpy, Window window) {
  return call(&x::RandrTable::XRRGetOutputPrimary, RROutput{0}, dpy, window);
}
XRRScreenResources* XRRGetScreenResourcesCurrent(Display* dpy, Window window) {
  return call(&x::RandrTable::XRRGetScreenResourcesCurrent, nullptr, dpy, window);
}
Bool XRRQueryExtension(Display* dpy, int* event_base, int* error_base) {
  return call(&x::RandrTable::XRRQueryExtension, False, dpy, event_base, error_base);
}
Status XRRQueryVersion(Display* dpy, int* major, int* minor) {
  return call(&x::RandrTable::XRRQueryVersion, Status{0}, dpy, major, minor);
}
void XRRSelectInput(Display* dpy, Window window, int mask) {
  call_void(&x::RandrTable::XRRSelectInput, dpy, window, mask);
}
// 0 says that the event was not one RandR handles, which holds when no RandR library is there to
// receive it.
int XRRUpdateConfiguration(XEvent* event) {
  return call(&x::RandrTable::XRRUpdateConfiguration, 0, event);
}

// False means the segment was not attached on the server side, so the other shared memory calls
// must not be made with it.
Bool XShmAttach(Display* dpy, XShmSegmentInfo* shminfo) {
  return call(&x::ShmTable::XShmAttach, False, dpy, shminfo);
}
XImage* XShmCreateImage(Display* dpy, Visual* visual, unsigned int depth, int format, char* data,
                        XShmSegmentInfo* shminfo, unsigned int width, unsigned int height) {
  return call(&x::ShmTable::XShmCreateImage, nullptr, dpy, visual, depth, format, data, shminfo,
              width, height);
}
// Pixmap{0} is None and must not be drawn to or freed as a pixmap.
Pixmap XShmCreatePixmap(Display* dpy, Drawable d, char* data, XShmSegmentInfo* shminfo,
                        unsigned int width, unsigned int height, unsigned int depth) {
  return call(&x::ShmTable::XShmCreatePixmap, Pixmap{0}, dpy, d, data, shminfo, width, height, depth);
}
Bool XShmGetImage(Display* dpy, Drawable d, XImage* image, int x_, int y_,
                  unsigned long plane_mask) {
  return call(&x::ShmTable::XShmGetImage, False, dpy, d, image, x_, y_, plane_mask);
}
int XShmPixmapFormat(Display* dpy) { return call(&x::ShmTable::XShmPixmapFormat, 0, dpy); }
// The version numbers and `shared_pixmaps` are not set when the answer is the fallback False, so
// they may be read only after True.
Bool XShmQueryVersion(Display* dpy, int* major, int* minor, Bool* shared_pixmaps) {
  return call(&x::ShmTable::XShmQueryVersion, False, dpy, major, minor, shared_pixmaps);
}

// Xlib functions of this kind return 0 for failure; here that means the grab setting was left as
// it was.
int XTestGrabControl(Display* dpy, Bool impervious) {
  return call(&x::TestTable::XTestGrabControl, 0, dpy, impervious);
}
Bool XTestQueryExtension(Display* dpy, int* event_base, int* error_base, int* major, int* minor) {
  return call(&x::TestTable::XTestQueryExtension, False, dpy, event_base, error_base, major, minor);
}

// A cookie normally carries the sequence number of a sent request. The zero one stands for no
// request, and its only use is to be passed to the reply function below, which then answers null.
xcb_xinerama_is_active_cookie_t xcb_xinerama_is_active(xcb_connection_t* c) {
  return call(&x::XineramaTable::xcb_xinerama_is_active, xcb_xinerama_is_active_cookie_t{0}, c);
}
xcb_xinerama_is_active_reply_t* xcb_xinerama_is_active_reply(
    xcb_connection_t* c, xcb_xinerama_is_active_cookie_t cookie, xcb_generic_error_t** e) {
  // Callers may test or free the error after the call, so it must not keep an uninitialised
  // pointer when the library is not there. The fallback is thus a null reply with a null error,
  // and a caller has to check the reply itself: no error does not mean there is an answer.
  if (e != nullptr) *e = nullptr;
  return call(&x::XineramaTable::xcb_xinerama_is_active_reply, nullptr, c, cookie, e);
}
xcb_xinerama_query_screens_cookie_t xcb_xinerama_query_screens(xcb_connection_t* c) {
  return call(&x::XineramaTable::xcb_xinerama_query_screens, xcb_xinerama_query_screens_cookie_t{0},
              c);
}
xcb_xinerama_query_screens_reply_t* xcb_xinerama_query_screens_reply(
    xcb_connection_t* c, xcb_xinerama_query_screens_cookie_t cookie, xcb_generic_error_t** e) {
  // Cleared for the same reason as in xcb_xinerama_is_active_reply; a loaded library sets it again
  // if the server reports an error.
  if (e != nullptr) *e = nullptr;
  return call(&x::XineramaTable::xcb_xinerama_query_screens_reply, nullptr, c, cookie, e);
}
// The result points into `reply` and is not freed on its own; it is valid as long as the reply is.
xcb_xinerama_screen_info_t* xcb_xinerama_query_screens_screen_info(
    const xcb_xinerama_query_screens_reply_t* reply) {
  return call(&x::XineramaTable::xcb_xinerama_query_screens_screen_info, nullptr, reply);
}
// A length of 0 goes with the null pointer from the function above, so a loop over the screens
// ends before it reads one.
int xcb_xinerama_query_screens_screen_info_length(
    const xcb_xinerama_query_screens_reply_t* reply) {
  return call(&x::XineramaTable::xcb_xinerama_query_screens_screen_info_length, 0, reply);
}

}  // extern "C"
