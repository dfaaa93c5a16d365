/*
 * Both functions serialise through the same dump call and differ only in the indent: -1 gives one
 * line.
 */
#include "core/json/writer.h"

namespace orvix_core::json {

std::string write_indented(const Value& v) {
  return v.dump(2, ' ', /*ensure_ascii=*/false, Value::error_handler_t::replace);
}

std::string write_compact(const Value& v) {
  return v.dump(-1, ' ', /*ensure_ascii=*/false, Value::error_handler_t::replace);
}

}  // namespace orvix_core::json
