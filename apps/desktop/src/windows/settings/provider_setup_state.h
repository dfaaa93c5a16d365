// What the settings window keeps about each provider while it is open, beside the stored
// settings: a model list fetched from the provider and the outcome of a model's "Test". Plain
// values, held by the settings view (settings/settings_view.h). Main thread.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "core/summarize/catalogue.h"

namespace orvix_desktop::settings {

// The provider's models as it listed them, or the text of why it could not list them.
using ModelListing = std::expected<std::vector<orvix_core::summarize::ListedModel>, std::string>;

// A model set-up's last "Test": running, answered, or failed with the text shown under its row.
struct TestState {
  enum class Kind : std::uint8_t { Testing, Passed, Failed };
  Kind kind = Kind::Testing;
  std::string failure;  // Failed
  bool operator==(const TestState&) const = default;
};

}  // namespace orvix_desktop::settings
