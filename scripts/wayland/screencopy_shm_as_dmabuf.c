// Loaded into xdg-desktop-portal-wlr 0.7 only (LD_PRELOAD), on a compositor that draws without
// a GPU: it lets that backend start a screen cast from shared-memory frames.
//
// The backend asks the compositor for each frame with wlr-screencopy and, for portal version 3
// and later, refuses to start unless the frame offers a DMA-BUF format as well as a shared-memory
// one ("unable to receive a valid format from wlr_screencopy"). A compositor on the pixman
// renderer offers shared memory only. This library wraps the listener of every
// `zwlr_screencopy_frame_v1` and repeats each `buffer` (shared memory) event as a `linux_dmabuf`
// event of the same format, so the backend's format check passes; the PipeWire stream it then
// negotiates still carries shared memory only, since no DMA-BUF is ever allocated.
//
// No Wayland headers: the few entry points of libwayland-client it needs are declared here, and
// the real `wl_proxy_add_listener` is found with dlsym(RTLD_NEXT). Built apart from the program
// (never with the sanitizers, which would have to be loaded first into the backend).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <string.h>

struct wl_proxy;
const char* wl_proxy_get_class(struct wl_proxy* proxy);

typedef void (*any_fn)(void);

// The frame's events in order, as of version 3 of the protocol.
struct frame_listener {
  void (*buffer)(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width,
                 uint32_t height, uint32_t stride);
  void (*flags)(void* data, struct wl_proxy* frame, uint32_t flags);
  void (*ready)(void* data, struct wl_proxy* frame, uint32_t tv_sec_hi, uint32_t tv_sec_lo,
                uint32_t tv_nsec);
  void (*failed)(void* data, struct wl_proxy* frame);
  void (*damage)(void* data, struct wl_proxy* frame, uint32_t x, uint32_t y, uint32_t width,
                 uint32_t height);
  void (*linux_dmabuf)(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width,
                       uint32_t height);
  void (*buffer_done)(void* data, struct wl_proxy* frame);
};

// The backend's listener of each live frame. It makes one frame at a time per cast; a ring of
// slots keyed by the frame is ample, and a slot is reused once its frame is long gone.
enum { kSlots = 64 };
static struct {
  struct wl_proxy* frame;
  const struct frame_listener* listener;
} slots[kSlots];
static unsigned next_slot;
static pthread_mutex_t slots_lock = PTHREAD_MUTEX_INITIALIZER;

static const struct frame_listener* listener_of(struct wl_proxy* frame) {
  const struct frame_listener* found = NULL;
  pthread_mutex_lock(&slots_lock);
  // Newest first: a frame's address may be that of one destroyed before it.
  for (unsigned n = 1; n <= kSlots && !found; ++n) {
    const unsigned i = (next_slot + kSlots - n) % kSlots;
    if (slots[i].frame == frame) found = slots[i].listener;
  }
  pthread_mutex_unlock(&slots_lock);
  return found;
}

// wl_shm's two mandatory codes differ from DRM's; every other wl_shm code is the DRM fourcc.
static uint32_t drm_format(uint32_t shm_format) {
  if (shm_format == 0) return 0x34325241u;  // 'AR24', ARGB8888
  if (shm_format == 1) return 0x34325258u;  // 'XR24', XRGB8888
  return shm_format;
}

static void on_buffer(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width,
                      uint32_t height, uint32_t stride) {
  const struct frame_listener* l = listener_of(frame);
  if (!l) return;
  if (l->buffer) l->buffer(data, frame, format, width, height, stride);
  if (l->linux_dmabuf) l->linux_dmabuf(data, frame, drm_format(format), width, height);
}
static void on_flags(void* data, struct wl_proxy* frame, uint32_t flags) {
  const struct frame_listener* l = listener_of(frame);
  if (l && l->flags) l->flags(data, frame, flags);
}
static void on_ready(void* data, struct wl_proxy* frame, uint32_t hi, uint32_t lo, uint32_t ns) {
  const struct frame_listener* l = listener_of(frame);
  if (l && l->ready) l->ready(data, frame, hi, lo, ns);
}
static void on_failed(void* data, struct wl_proxy* frame) {
  const struct frame_listener* l = listener_of(frame);
  if (l && l->failed) l->failed(data, frame);
}
static void on_damage(void* data, struct wl_proxy* frame, uint32_t x, uint32_t y, uint32_t w,
                      uint32_t h) {
  const struct frame_listener* l = listener_of(frame);
  if (l && l->damage) l->damage(data, frame, x, y, w, h);
}
static void on_linux_dmabuf(void* data, struct wl_proxy* frame, uint32_t format, uint32_t w,
                            uint32_t h) {
  // A compositor that offers DMA-BUF itself needs no help; pass it on as it came.
  const struct frame_listener* l = listener_of(frame);
  if (l && l->linux_dmabuf) l->linux_dmabuf(data, frame, format, w, h);
}
static void on_buffer_done(void* data, struct wl_proxy* frame) {
  const struct frame_listener* l = listener_of(frame);
  if (l && l->buffer_done) l->buffer_done(data, frame);
}

static const struct frame_listener wrapped = {on_buffer, on_flags,        on_ready,      on_failed,
                                              on_damage, on_linux_dmabuf, on_buffer_done};

int wl_proxy_add_listener(struct wl_proxy* proxy, any_fn* implementation, void* data) {
  static int (*real)(struct wl_proxy*, any_fn*, void*);
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "wl_proxy_add_listener");
  if (!real) return -1;
  const char* cls = wl_proxy_get_class(proxy);
  if (!cls || strcmp(cls, "zwlr_screencopy_frame_v1") != 0) {
    return real(proxy, implementation, data);
  }
  pthread_mutex_lock(&slots_lock);
  slots[next_slot].frame = proxy;
  slots[next_slot].listener = (const struct frame_listener*)implementation;
  next_slot = (next_slot + 1) % kSlots;
  pthread_mutex_unlock(&slots_lock);
  return real(proxy, (any_fn*)&wrapped, data);
}
