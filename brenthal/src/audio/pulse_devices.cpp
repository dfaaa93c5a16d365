/*
 * Asks a server for its sinks and sources and turns the asynchronous answers into one blocking
 * call. list_pulse_devices() makes a loop and connection of its own and hands them to
 * list_pulse_devices_on(), which also serves callers already connected. The callbacks run inside
 * pa_mainloop_iterate on the calling thread, so the Listing they share needs no lock.
 */
#include "brenthal/src/audio/pulse_devices.h"

#include <pulse/pulseaudio.h>

#include <memory>

namespace brenthal {
namespace {

struct Listing {
  PulseDeviceLists lists;
  // Lists still unfinished: 2 at the start, one less at each closing call, 0 when both have ended.
  int pending = 0;
};

void on_sink(pa_context*, const pa_sink_info* info, int eol, void* data) {
  auto* listing = static_cast<Listing*>(data);
  // The closing call carries no entry, so `info` must not be read before this check.
  if (eol) {
    --listing->pending;
    return;
  }
  listing->lists.sinks.push_back({info->name, info->description ? info->description : info->name});
}

void on_source(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* listing = static_cast<Listing*>(data);
  if (eol) {
    --listing->pending;
    return;
  }
  if (info->monitor_of_sink != PA_INVALID_INDEX) return;
  listing->lists.sources.push_back(
      {info->name, info->description ? info->description : info->name});
}

}  // namespace

std::optional<PulseDeviceLists> list_pulse_devices_on(pa_context* context, pa_mainloop* loop) {
  Listing listing;
  listing.pending = 2;
  pa_operation_unref(pa_context_get_sink_info_list(context, on_sink, &listing));
  pa_operation_unref(pa_context_get_source_info_list(context, on_source, &listing));
  while (listing.pending > 0)
    if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
  if (listing.pending > 0) return std::nullopt;
  return listing.lists;
}

std::optional<PulseDeviceLists> list_pulse_devices() {
  // Declared before the context so that it is freed after it, since the context works through this
  // loop's API.
  std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> loop(pa_mainloop_new(),
                                                                 pa_mainloop_free);
  if (!loop) return std::nullopt;
  std::unique_ptr<pa_context, decltype(&pa_context_unref)> context(
      pa_context_new(pa_mainloop_get_api(loop.get()), "orvix"), pa_context_unref);
  if (!context || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return std::nullopt;
  for (;;) {
    auto state = pa_context_get_state(context.get());
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state) || pa_mainloop_iterate(loop.get(), 1, nullptr) < 0)
      return std::nullopt;
  }
  auto lists = list_pulse_devices_on(context.get(), loop.get());
  pa_context_disconnect(context.get());
  return lists;
}
}  // namespace brenthal
