// The kit's logger for input ("kit::input"): where a press went and what a release made of it,
// at debug, so that a program's log shows whether a click reached the element it was aimed at.
//
//   input_log()->debug("press at {},{}: {}", x, y, what);
//
// Any thread; made from the process's default logger on first use, so it writes through the
// program's filter and sink under its own name.
#pragma once

#include <spdlog/logger.h>

#include <memory>
#include <string>

namespace kit {

class Element;

[[nodiscard]] std::shared_ptr<spdlog::logger> input_log();

// An element's id for the log: "camera", "row#3", or "(no id)".
[[nodiscard]] std::string logged_id(const Element& element);

}  // namespace kit
