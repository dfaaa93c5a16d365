/*
 * Sorts errno values into a few sentences a person can act on, and adds the system's own message
 * only for values it does not list.
 */
#include "core/record/file_errors.h"

#include <cerrno>
#include <system_error>

namespace orvix_core::record {

std::string file_error_text(int error_number) {
  switch (error_number) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "the disk is full";
    case EACCES:
    case EPERM:
    case EROFS:
      return "the folder cannot be written";
    case ENOENT:
    case ENOTDIR:
      return "the folder does not exist";
    default:
      return "the file could not be written: " +
             std::generic_category().message(error_number);
  }
}

}  // namespace orvix_core::record
