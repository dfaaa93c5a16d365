// Where recordings go, as the Recordings page shows it: the data-folder override wins, then the
// folder the user chose, then "Orvix" in the user's videos folder. Pure, apart from the
// environment wrappers at the end.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/store/settings.h"

namespace orvix_desktop::settings {

// `data_dir`: the data-folder override, when set (recordings then go to its "Recordings").
// `default_folder`: the default recordings folder, or none without a home folder (then
// "Videos/Orvix" relative to the working folder).
[[nodiscard]] std::filesystem::path folder_in_use(
    const orvix_core::store::RecordingSettings& recording,
    const std::optional<std::filesystem::path>& data_dir,
    const std::optional<std::filesystem::path>& default_folder);

// The folder as shown: "~/" and the rest when it lies inside `home` (whole components),
// otherwise the whole path.
[[nodiscard]] std::string folder_display_text(const std::filesystem::path& folder,
                                              const std::optional<std::filesystem::path>& home);

// The same, from the environment: ORVIX_DATA_DIR, else YANTCALL_DATA_DIR; HOME; the user's
// videos folder.
[[nodiscard]] std::filesystem::path folder_in_use(
    const orvix_core::store::RecordingSettings& recording);
[[nodiscard]] std::string folder_display_text(const std::filesystem::path& folder);

}  // namespace orvix_desktop::settings
