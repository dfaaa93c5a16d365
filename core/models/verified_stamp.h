#pragma once

// The proof that a model file was checked: "<file>.sha256" beside it holds the digest that was
// verified, together with the size and modification time the file had then.
//
// A model counts as ready only when its file has the catalogue size and its stamp names the
// catalogue digest and the file's current size and time. A file replaced or touched afterwards
// loses its stamp's match and is hashed again (by the next download) before it is used. Any
// thread; reads and writes only the two files.

#include <expected>
#include <filesystem>
#include <string>

#include "core/models/model_error.h"
#include "core/models/speech_model.h"

namespace orvix_core::models {

// "<file>.sha256" in `dir`.
[[nodiscard]] std::filesystem::path stamp_path(const SpeechModel& model,
                                               const std::filesystem::path& dir);

// Writes the stamp of the model's final file, whose digest `digest` was just computed.
[[nodiscard]] std::expected<void, ModelError> write_verified_stamp(const SpeechModel& model,
                                                                   const std::filesystem::path& dir,
                                                                   const std::string& digest);

// True when the model's file is complete (catalogue size) and its stamp matches the catalogue
// digest and the file as it is now. Every file-system error is false.
[[nodiscard]] bool model_file_verified(const SpeechModel& model, const std::filesystem::path& dir);

// Hashes the model's final file (present but unstamped) and stamps it when its digest is the
// catalogue's; a file with another digest is deleted. True when the file is now verified.
[[nodiscard]] std::expected<bool, ModelError> verify_present_file(const SpeechModel& model,
                                                                  const std::filesystem::path& dir);

}  // namespace orvix_core::models
