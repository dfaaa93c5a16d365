// Which log records pass: a list of directives "target=level" and a bare "level".
//
// A record is judged by the directive whose target is the longest plain text prefix of
// the record's target; a record that no targeted directive matches falls under the
// bare level, and without a bare level it is dropped. The filter comes from ORVIX_LOG
// when every directive there is valid, else from kDefaultLogFilter.
//
// Immutable after parsing; safe to share between threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvix_desktop::logging {

// From most to least severe. `Off` only appears in filters: nothing is written at it.
enum class Level { Off = 0, Error, Warn, Info, Debug, Trace };

inline constexpr std::string_view kDefaultLogFilter =
    "orvix_desktop=debug,orvix_core=debug,livekit=info,warn";
inline constexpr std::string_view kLogFilterVariable = "ORVIX_LOG";

class LogFilter {
 public:
  struct Directive {
    std::string target;  // empty for the bare level
    Level level;
  };

  // Parses comma-separated directives. Gives nothing when any directive is invalid or
  // when there are none; blanks around directives are ignored, an empty directive
  // between commas is invalid. Levels are "off", "error", "warn", "info", "debug" and
  // "trace" in any letter case; a target alone means "target=trace".
  [[nodiscard]] static std::optional<LogFilter> parse(std::string_view text);

  // The filter from the environment value of ORVIX_LOG (null when unset), or the
  // default one when that is unset, not UTF-8 or invalid.
  [[nodiscard]] static LogFilter from_environment_value(const char* value);

  // Whether a record of `level` from `target` passes.
  [[nodiscard]] bool enabled(std::string_view target, Level level) const;

  // The most verbose level any target can pass; records above it can be skipped
  // before they are formatted.
  [[nodiscard]] Level max_level() const;

  const std::vector<Directive>& directives() const { return directives_; }

 private:
  explicit LogFilter(std::vector<Directive> directives) : directives_(std::move(directives)) {}

  std::vector<Directive> directives_;
};

// The lower-case name of a level ("warn", "info", ...).
[[nodiscard]] std::string_view level_name(Level level);

}  // namespace orvix_desktop::logging
