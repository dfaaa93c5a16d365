// "local.json" as the program left it: the Shell's writer has written every save handed to it
// first (saves are written off the main thread).
#pragma once

#include "core/store/store.h"
#include "platform/kit/app/app.h"

#include <filesystem>
#include <optional>

namespace desktop_test {

// Waits until the writer of the App's Shell has written every save handed to it (before a test
// removes its folder, say).
void wait_for_store_writes(kit::App& app);

// Waits for the writer of the App's Shell, then reads `file`; none when there is no file.
[[nodiscard]] std::optional<orvix_core::store::Store> written_store(
    kit::App& app, const std::filesystem::path& file);

}  // namespace desktop_test
