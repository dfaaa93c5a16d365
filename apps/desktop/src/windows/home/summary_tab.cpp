/*
 * Draws the summary tab of one past call: a running job with its progress, or else the last
 * failure, if there is one, above either the stored summary or an offer that fits what is still
 * needed. The job, the failure and the readiness are read from the shared Summaries entity under a
 * key made from the call. Presses start or cancel jobs in that entity under the same key, so the
 * tab keeps no state of its own. Listeners outlive the render that made them and therefore own
 * copies of what they use.
 */
#include "apps/desktop/src/windows/home/summary_tab.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "apps/desktop/src/services/local_time/local_time.h"
#include "apps/desktop/src/state/call/history_texts.h"
#include "apps/desktop/src/state/models/models.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/shell/shell_hooks.h"
#include "apps/desktop/src/state/summaries/summarizer_connection.h"
#include "apps/desktop/src/state/summaries/summary_job.h"
#include "apps/desktop/src/state/summaries/summary_readiness.h"
#include "apps/desktop/src/ui/blocks.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/byte_size.h"
#include "apps/desktop/src/ui/open_and_copy_clicks.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"

namespace orvix_desktop::home {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;
using orvix_core::store::HistoryItem;
using orvix_core::store::Summary;
using Kind = summaries::SummaryReadiness::Kind;

constexpr const char* kThisComputer = "this computer";

constexpr float kSummaryLineHeight = 19;

// The result is a view into the caller's buffer and lives no longer than it. Text of nothing but
// whitespace returns early, because substr would throw on a start of npos. For " a b " the first
// and last kept positions are 1 and 3, giving "a b".
std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(first, last - first + 1);
}

// The character is taken as unsigned char because std::tolower is undefined for negative values,
// which bytes outside ASCII can have where char is signed.
std::string lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Start, cancel and lookup must all build the key from the same three fields, or a job would not
// be found again. The end time can tell apart calls of one room that never connected, whose start
// is 0 for each.
summaries::SummaryJobKey key_of(const HistoryItem& call) {
  return {call.room_id, call.started, call.ended_ms};
}

// The key is moved into the listener, which runs long after the render. The inner lambda can
// borrow it by reference because the update takes place within the click.
kit::MouseListener<kit::ClickEvent> start_on_click(summaries::SummaryJobKey key) {
  return [key = std::move(key)](const kit::ClickEvent&, kit::Window&, kit::App& app) {
    app.update(summaries::summaries_entity(app),
               [&](summaries::Summaries& s, kit::Context<summaries::Summaries>& cx) {
                 summaries::start_summary_job(s, key, cx);
               });
  };
}

kit::Element row(kit::Element child) {
  return kit::div().flex().flex_row().child(std::move(child));
}

// The stage of a running job and its "Cancel".
kit::Element running_view(const summaries::SummaryStage& stage,
                          const summaries::SummaryJobKey& key) {
  std::string text;
  if (stage.kind == summaries::SummaryStage::Kind::Transcribing) {
    // Progress is a fraction: 0.426 shows as 43%. A negative value would show as 0%.
    const long percent = std::max(0L, std::lround(stage.progress * 100));
    text = fmt::format("Transcribing the recording on {} · {}%", kThisComputer, percent);
  } else {
    // Any stage other than transcribing is shown as the model writing.
    text = fmt::format("{} is writing the summary…", stage.model);
  }
  kit::Element cancel =
      ui::button("summary-cancel", "Cancel", std::nullopt, ui::ButtonStyle::Secondary, true);
  // The key is captured by value: the parameter refers to a local of render_summary_tab that is
  // gone by the time of the click.
  cancel.on_click([key](const kit::ClickEvent&, kit::Window&, kit::App& app) {
    app.update(summaries::summaries_entity(app),
               [&](summaries::Summaries& s, kit::Context<summaries::Summaries>& cx) {
                 summaries::cancel_summary_job(s, key, cx);
               });
  });
  return kit::div()
      .flex()
      .flex_col()
      .gap(sizes::kSpaceMd)
      .child(ui::notice(ui::Icon::Zap, std::move(text)))
      .child(row(std::move(cancel)));
}

// The summary's text: "#" lines as headings, "•" lines as bullet rows, blank lines dropped.
kit::Element summary_text(std::string_view text) {
  kit::Element column = kit::div();
  column.flex()
      .flex_col()
      .gap(sizes::kSpace2xs)
      .text_size(sizes::kTextBase)
      .line_height(kSummaryLineHeight)
      .text_color(palette::kText);
  // Each turn cuts one line off the front of the view. The last line may lack a newline; the view
  // is then emptied, which ends the loop. "a\n\nb" draws "a" and "b".
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Trimming also removes the carriage return of a CRLF line end and any indentation, so
    // indented headings and bullets are still recognised.
    line = trim(line);
    if (line.empty()) continue;
    if (line.starts_with('#')) {
      // Any number of "#" is stripped and every level looks the same: "## Decisions" becomes
      // "Decisions". For a line of "#" alone the search returns npos; the min turns that into the
      // line's length, so substr yields an empty heading instead of throwing.
      const std::string_view heading =
          trim(line.substr(std::min(line.find_first_not_of('#'), line.size())));
      column.child(
          kit::div().font_weight(600).mt(sizes::kSpaceMd).child(kit::text(std::string(heading))));
    } else if (line.starts_with("•")) {
      // The bullet takes several bytes in UTF-8, so its length comes from the literal rather than
      // being assumed to be 1.
      const std::string_view rest = trim(line.substr(std::string_view("•").size()));
      column.child(kit::div()
                       .flex()
                       .flex_row()
                       .gap(sizes::kSpaceSm)
                       .child(kit::div().text_color(palette::kTextFaint).child(kit::text("•")))
                       .child(kit::div().flex_1().min_w(0).child(kit::text(std::string(rest)))));
    } else {
      column.child(kit::div().child(kit::text(std::string(line))));
    }
  }
  return column;
}

// `ready` none: whether a new summary may be written is not known yet, and "Summarize again"
// is not offered.
kit::Element summary_view(const Summary& summary, const HistoryItem& call,
                          std::optional<bool> ready) {
  // Three cases: not known yet draws an empty element, ready draws a button that starts a new job
  // for this call, and not ready draws the same label dimmed and without a listener.
  kit::Element again = !ready   ? kit::div()
                       : *ready ? ui::button("summary-again", "Summarize again", std::nullopt,
                                             ui::ButtonStyle::Secondary, true)
                                      .on_click(start_on_click(key_of(call)))
                                : ui::button_element("summary-again", "Summarize again",
                                                     std::nullopt, ui::ButtonStyle::Secondary, true)
                                      .opacity(0.4f);
  // The byline takes the free width and may shrink and be truncated, which keeps the buttons
  // visible in a narrow panel. "Copy" takes the stored text with its "#" and "•" marks, not the
  // text as drawn.
  kit::Element header = kit::div();
  header.flex()
      .flex_row()
      .items_center()
      .gap(sizes::kSpaceXs)
      .child(kit::div()
                 .flex_1()
                 .min_w(0)
                 .truncate()
                 .text_size(sizes::kText2xs)
                 .text_color(palette::kTextFaint)
                 .child(kit::text(summary_byline(summary))))
      .child(ui::button("summary-copy", "Copy", ui::Icon::Copy, ui::ButtonStyle::Secondary, true)
                 .on_click(ui::copy_to_clipboard_on_click(summary.text)))
      .child(std::move(again));
  return kit::div()
      .flex()
      .flex_col()
      .gap(sizes::kSpaceLg)
      .child(std::move(header))
      .child(summary_text(summary.text));
}

kit::Element download_row(const orvix_core::models::SpeechModel& model, kit::App& app) {
  bool downloading = false;
  // Without a Models entity nothing can be downloading, so the render merely looks for an existing
  // one; the press below goes through models_entity instead.
  if (const auto models = models::existing_models_entity(app)) {
    downloading =
        models::model_state(app.read(*models), model).kind == models::ModelState::Kind::Downloading;
  }
  // While the download runs the button is dimmed and has no listener, so a second press can't
  // start it again. In every other state of the model the download is offered.
  if (downloading) {
    return row(ui::button_element("summary-download", fmt::format("Downloading {}…", model.name),
                                  ui::Icon::Download, ui::ButtonStyle::Secondary, false)
                   .opacity(0.4f));
  }
  kit::Element button =
      ui::button("summary-download",
                 fmt::format("Download {} · {}", model.name, ui::format_byte_size(model.size)),
                 ui::Icon::Download, ui::ButtonStyle::Primary, false);
  // The model is copied into the listener, since the reference passed in may not last until the
  // click.
  button.on_click([model](const kit::ClickEvent&, kit::Window&, kit::App& app) {
    app.update(models::models_entity(app),
               [&](models::Models& m, kit::Context<models::Models>& cx) {
                 models::start_model_download(m, model, cx);
               });
  });
  return row(std::move(button));
}

// What the tab offers for a call without a stored summary.
kit::Element offer(const HistoryItem& call, const summaries::SummaryReadiness& readiness,
                   const std::string& model_id, kit::App& app) {
  switch (readiness.kind) {
    case Kind::Ready: {
      // An empty transcript means the recording has to be transcribed first, and the text
      // announces that extra step. Both cases start the same job. `model_id` is filled in by
      // render_summary_tab for this kind only.
      std::string text =
          call.transcript.empty()
              ? fmt::format(
                    "The recording is transcribed on {}, then {} summarizes it: "
                    "decisions, action items, and who said what.",
                    kThisComputer, model_id)
              : fmt::format(
                    "{} summarizes the transcript: decisions, action items, and who said what.",
                    model_id);
      return kit::div()
          .flex()
          .flex_col()
          .gap(sizes::kSpaceLg)
          .child(ui::notice(ui::Icon::Zap, std::move(text)))
          .child(row(ui::button("summary-start", "Summarize", ui::Icon::Zap,
                                ui::ButtonStyle::Primary, false)
                         .on_click(start_on_click(key_of(call)))));
    }
    case Kind::NoSummarizer:
      return kit::div()
          .flex()
          .flex_col()
          .gap(sizes::kSpaceLg)
          .child(ui::notice(ui::Icon::Zap,
                            "A language model of your choice writes the summary: Claude, OpenAI, "
                            "DeepSeek, GLM or another. Set one up in Settings."))
          .child(row(ui::button("summary-setup", "Set up summaries", ui::Icon::Settings,
                                ui::ButtonStyle::Primary, false)
                         .on_click([](const kit::ClickEvent&, kit::Window&, kit::App& app) {
                           // The hook may be unset, in which case the press does nothing.
                           if (auto& open = shell::shell_hooks(app).open_settings_window) {
                             open(app, shell::SettingsTab::Summaries);
                           }
                         })));
    case Kind::NeedsSpeechModel: {
      // This kind must come with a speech model; it is dereferenced without a check.
      const auto& model = *readiness.speech_model;
      return kit::div()
          .flex()
          .flex_col()
          .gap(sizes::kSpaceLg)
          .child(ui::notice(ui::Icon::Captions,
                            fmt::format("This call was recorded but not transcribed. {} turns the "
                                        "recording into text on {}, then it's summarized.",
                                        model.name, kThisComputer)))
          .child(download_row(model, app));
    }
    // Draws nothing rather than an offer that might prove wrong once the key's state is known.
    case Kind::KeyUnknown:
      return kit::div();
    // Leaves the switch for the empty state below, which is also what gives the function a result
    // on every path.
    case Kind::NothingToSummarize:
      break;
  }
  return ui::empty_state(ui::Icon::Zap, "Nothing to summarize",
                         "Transcribe or record a call, and a summary of it can be written here.");
}

}  // namespace

// The effort brings its own leading separator, so a summary without one leaves no gap: "by · model
// · day time" against "by · model · no thinking · day time". The stored value "none" has its own
// wording; other values go through their label in lower case.
std::string summary_byline(const Summary& summary) {
  std::string effort;
  if (summary.effort) {
    effort = *summary.effort == "none"
                 ? std::string(" · no thinking")
                 : fmt::format(" · {} effort", lower(summaries::effort_label(*summary.effort)));
  }
  const auto made = static_cast<std::int64_t>(summary.made);
  return fmt::format("{} · {}{} · {} {}", summary.by, summary.model, effort,
                     call::format_day_label(made), local_time::clock_text(made));
}

kit::Element render_summary_tab(const HistoryItem& call, kit::App& app) {
  const summaries::SummaryJobKey key = key_of(call);
  std::optional<summaries::SummaryStage> stage;
  std::optional<std::string> failure;
  summaries::SummaryReadiness readiness;
  // Stage, failure and readiness are copied out in a single update, so they describe the same
  // moment and nothing below holds a reference into the entity. The code after it relies on the
  // update having run by the time it returns.
  app.update(summaries::summaries_entity(app),
             [&](summaries::Summaries& s, kit::Context<summaries::Summaries>& cx) {
               if (const auto it = s.summary_jobs.find(key); it != s.summary_jobs.end()) {
                 stage = it->second.stage;
               }
               if (const auto it = s.summary_outcomes.find(key); it != s.summary_outcomes.end()) {
                 failure = it->second;
               }
               readiness = summaries::summary_readiness(s, call, cx);
             });
  // A running job takes over the whole tab, hiding an earlier failure and even a stored summary,
  // so no second start button is on offer meanwhile.
  if (stage) return running_view(*stage, key);

  kit::Element tab = kit::div();
  tab.flex().flex_col().gap(sizes::kSpaceLg);
  // A failure is added above the rest instead of replacing it, so the stored summary stays
  // readable and the offer can be used to try again.
  if (failure) {
    tab.child(kit::div()
                  .id("summary-failure")
                  .p(sizes::kSpaceMd)
                  .rounded(sizes::kRadiusXl)
                  .bg(palette::kSurface)
                  .text_size(sizes::kTextXs)
                  .text_color(palette::kAlertText)
                  .child(kit::text(*failure)));
  }
  if (call.summary) {
    // Maps the readiness to the three cases of summary_view: KeyUnknown gives none, Ready gives
    // true, and the other kinds give false, which dims the button.
    tab.child(summary_view(*call.summary, call,
                           readiness.kind == Kind::KeyUnknown
                               ? std::nullopt
                               : std::optional(readiness.kind == Kind::Ready)));
    return tab;
  }
  // Looked up only for Ready, the one offer that names the model. It stays empty when no
  // summarizer is in use or its id is not found among the providers.
  std::string model_id;
  if (readiness.kind == Kind::Ready) {
    const auto& settings = app.read(shell::global_shell(app)).store.summaries;
    if (const auto id = summaries::summarizer_in_use(settings)) {
      if (const auto found = summaries::find_summarizer_model(settings.providers, *id))
        model_id = found->model;
    }
  }
  tab.child(offer(call, readiness, model_id, app));
  return tab;
}

}  // namespace orvix_desktop::home
