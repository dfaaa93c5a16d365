// The Summary tab of a past call in the home window: the stored summary with who wrote it and
// "Copy" / "Summarize again", the stage of a running summary job with "Cancel", the failure of
// the last job, and, while no summary can be made, what is missing and the one button that
// fixes it. It keeps no state: the home window draws it again whenever the Shell, the Summaries
// entity or the Models entity notifies.
//
// Main thread, outside any update of the Summaries or Models entity (it runs one of its own).
#pragma once

#include <string>

#include "core/store/history.h"
#include "platform/kit/app/app.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::home {

// The tab of a call that connected (`started` is not 0).
[[nodiscard]] kit::Element render_summary_tab(const orvix_core::store::HistoryItem& call,
                                              kit::App& app);

// "{by} · {model}{ · effort} · {day} {hh:mm}": who wrote a stored summary, with which model and
// effort, and when (local time).
[[nodiscard]] std::string summary_byline(const orvix_core::store::Summary& summary);

}  // namespace orvix_desktop::home
