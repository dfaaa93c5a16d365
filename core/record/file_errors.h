// What a failing file operation of a recording tells the person: a clear sentence per cause.
#pragma once

#include <string>

namespace orvix_core::record {

// "the disk is full" (ENOSPC, EDQUOT, EFBIG), "the folder cannot be written" (EACCES, EPERM,
// EROFS), "the folder does not exist" (ENOENT, ENOTDIR), else "the file could not be
// written: " and the system's words.
[[nodiscard]] std::string file_error_text(int error_number);

}  // namespace orvix_core::record
