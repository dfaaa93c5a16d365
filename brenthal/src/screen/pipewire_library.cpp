/*
 * Hands out the process-wide PipeWire function table, or null with the load error kept for the
 * caller's message.
 */
#include "brenthal/src/screen/pipewire_library.h"

#include <mutex>

namespace brenthal {

const PipeWireLibrary* pipewire_library() {
  const auto& loaded = orvix_dlopen::ProcessTable<PipeWireLibrary>::get();
  if (loaded.error) return nullptr;
  static std::once_flag initialised;
  // Threads racing here wait until pw_init has returned.
  std::call_once(initialised, [&] { loaded.table.pw_init(nullptr, nullptr); });
  return &loaded.table;
}

const std::optional<std::string>& pipewire_load_error() {
  return orvix_dlopen::ProcessTable<PipeWireLibrary>::get().error;
}

}  // namespace brenthal
