// The Summary tab of a past call in a real home window (fake window system): what it offers for
// each state of providers, keys and speech models, a summary started from the tab against a
// recording provider that is stored with the call and shown, cancel, failure and copy.
#include "apps/desktop/src/windows/home/summary_tab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "apps/desktop/src/services/credentials/credential_targets.h"
#include "apps/desktop/src/services/local_time/local_time.h"
#include "apps/desktop/src/state/call/history_texts.h"
#include "apps/desktop/src/state/models/models.h"
#include "apps/desktop/src/state/summaries/summaries.h"
#include "apps/desktop/src/state/summaries/summarizer_connection.h"
#include "apps/desktop/src/windows/settings/settings_view.h"
#include "apps/desktop/tests/state/summaries/recording_provider.h"
#include "apps/desktop/tests/windows/home/home_fixture.h"
#include "apps/desktop/tests/windows/home/store_fixture.h"
#include "apps/desktop/tests/support/time_zone.h"
#include "core/models/models_folder.h"
#include "core/models/verified_stamp.h"
#include "platform/linux/testing/in_memory_credential_store.h"

namespace orvix_desktop::home {
namespace {

namespace fs = std::filesystem;
namespace store = orvix_core::store;
namespace core_models = orvix_core::models;
using home::testing::past_call;

// True only if one drawn text equals the whole string; a part of a longer text does not count.
bool has(const std::vector<std::string>& texts, const std::string& text) {
  return std::ranges::find(texts, text) != texts.end();
}

// Opens a home window over three past calls, with the outside world replaced: an in-memory
// keyring, a recording provider, a download that never ends and a fixed clock for summaries. A
// test calls show() for a room, presses buttons by id, replies through answer() and then reads the
// drawn texts or the stored call.
class SummaryTab : public home::testing::HomeFixture {
 protected:
  SummaryTab() : zone_(home::testing::kUtc) {
    // The process id keeps test runs at the same time apart; clearing the folder first means each
    // test starts with no model files.
    dir_ = fs::temp_directory_path() / ("orvix-summary-tab-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    core_models::SpeechModel model;
    model.id = "alpha";
    model.name = "Alpha";
    model.file = "alpha.gguf";
    model.url = "https://example.test/alpha";
    model.sha256 = std::string(64, 'a');
    model.size = 123'000'000;
    model.languages = {"en"};
    catalogue_.speech = {model};
    // Voice activity detection is a second model with its own id and file, so both files are
    // missing at first.
    catalogue_.voice_activity = model;
    catalogue_.voice_activity.id = "vad";
    catalogue_.voice_activity.file = "vad.gguf";
    models::install_models_entity(
        app, {.catalogue = &catalogue_,
              .folder = [this] { return dir_; },
              .start_download =
                  [this](const core_models::SpeechModel& m, fs::path, std::function<void()>) {
                    downloads_.push_back(m.id);
                    return core_models::DownloadHandle{
                        std::make_shared<core_models::DownloadChannel>(),
                        std::make_shared<std::atomic<bool>>(false)};
                  }});
    // The key is filed under the provider and its full address. SetUp leaves the provider's
    // address empty, and the tests expect this key to be found for it all the same.
    keys_ = std::make_shared<orvix_linux::credentials::InMemoryCredentialStore>();
    (void)keys_->write(credentials::llm_credential_target("openai", "https://api.openai.com"),
                       "sk-test");
    // The clock reads made_ at each call, so a summary's time is known in advance and its byline
    // can be compared exactly.
    summaries::install_summaries_entity(app, {.credentials = keys_,
                                              .summarize = provider_.fn(executor),
                                              .now = [this] { return made_; }});
  }
  ~SummaryTab() override { fs::remove_all(dir_); }

  // One room per call, so each call is its room's first past call.
  void SetUp() override {
    // "talked" has a transcript and can be summarized at once, "recorded" has only a recording
    // that must first become text, and "silent" has neither. The tests rely on "talked" being
    // history[0].
    store::HistoryItem talked = past_call("talked", now_ - 600, 20, {"Bob"});
    talked.transcript = {{0, "Bob", false, "let's ship"}};
    store::HistoryItem recorded = past_call("recorded", now_ - 900, 30);
    recorded.recordings = {{"/nowhere/a.m4a", 0, 59, false, {}, {}}};
    update_shell([&](shell::Shell& s) {
      s.session.name = "Ann";
      s.store.summaries.providers = {{"openai", "", {{1, "gpt-5", "high"}}}};
      s.store.history = {talked, recorded, past_call("silent", now_ - 1200, 40)};
    });
    open();
  }
  // Leaves the tab as it looks once the key is known. A test about the time before that must not
  // use it, because of the settle() at its end.
  void show(const std::string& room) {
    update_home([&](home::Home& h, kit::Context<home::Home>& cx) {
      home::select_home_page(h, room, home::PageKind::PastCall, 0, cx);
      h.past_call_tab = home::PastCallTab::Summary;
      cx.notify();
    });
    // The first drawing asks the keyring for the provider's key; the answer draws it again.
    (void)tree();
    settle();
  }
  std::vector<std::string> tab_texts() { return texts("detail-body"); }
  // The room has to be one from SetUp, since the search result is dereferenced directly. Fetch it
  // again after an update instead of keeping the reference.
  const store::HistoryItem& stored(const std::string& room) {
    return *std::ranges::find(shell().store.history, room, &store::HistoryItem::room_id);
  }
  // Requests are numbered from 0 in the order they were made, and at() throws if there is no such
  // request. settle() lets the reply reach the store and the tab before the caller looks.
  void answer(std::size_t i, summaries::testing::RecordingProvider::Result result) {
    provider_.requests.at(i).answer->send(std::move(result));
    settle();
  }

  home::testing::ScopedTimeZone zone_;
  const std::int64_t now_ = local_time::unix_now();
  // Initialized from now_, so it has to stay declared after it.
  std::uint64_t made_ = static_cast<std::uint64_t>(now_);
  fs::path dir_;
  core_models::Catalogue catalogue_;
  std::vector<std::string> downloads_;
  std::shared_ptr<orvix_linux::credentials::InMemoryCredentialStore> keys_;
  summaries::testing::RecordingProvider provider_;
};

// On the first drawing the provider's key is still being read: neither "Set up summaries" nor a
// dimmed "Summarize again" is offered for a provider that has a key; once read, the offers are
// the ones a key allows.
TEST_F(SummaryTab, NothingIsOfferedWhileTheKeyIsRead) {
  update_shell([&](shell::Shell& s) {
    s.store.history[0].summary = store::Summary{"text", "Ann", "gpt-5", std::nullopt, made_};
  });
  for (const char* room : {"talked", "recorded"}) {
    SCOPED_TRACE(room);
    // A new entity for each room has not read the key yet. Without it the second round would start
    // with the answer the first one got.
    summaries::install_summaries_entity(app, {.credentials = keys_,
                                              .summarize = provider_.fn(executor),
                                              .now = [this] { return made_; }});
    // Does what show() does but without settling, so the reply from the keyring is still
    // outstanding in the checks that follow.
    update_home([&](home::Home& h, kit::Context<home::Home>& cx) {
      home::select_home_page(h, room, home::PageKind::PastCall, 0, cx);
      h.past_call_tab = home::PastCallTab::Summary;
      cx.notify();
    });
    for (const char* id : {"summary-setup", "summary-start", "summary-again", "summary-download"}) {
      EXPECT_EQ(tree().find(id), nullptr) << id << " before the key is read";
    }
    settle();
    EXPECT_EQ(tree().find("summary-setup"), nullptr);
    if (std::string(room) == "talked") {
      // This call has a summary, so the offer is to make it again, and at full strength; 0.4 is
      // the opacity of a dimmed button.
      const kit::Element* again = tree().find("summary-again");
      ASSERT_NE(again, nullptr);
      EXPECT_NE(again->style().opacity, 0.4f) << "a key is stored: summarizing again is offered";
    } else {
      // With the key known, what the recorded call still lacks is the speech model.
      EXPECT_NE(tree().find("summary-download"), nullptr);
    }
  }
}

TEST_F(SummaryTab, ASummaryStartedHereIsStoredWithTheCallAndShown) {
  show("talked");
  EXPECT_TRUE(has(tab_texts(),
                  "gpt-5 summarizes the transcript: decisions, action items, and who said what."));
  press("summary-start");
  ASSERT_EQ(provider_.requests.size(), 1u);
  // The words that were said have to reach the provider in the user part of the prompt.
  EXPECT_NE(provider_.requests[0].prompt.user.find("let's ship"), std::string::npos);
  EXPECT_TRUE(has(tab_texts(), "gpt-5 is writing the summary…"));
  EXPECT_FALSE(tree().find("summary-start"));

  // Mixes what models send: a heading mark, CRLF, a bullet, a double space and spaces at line
  // ends. The tab strips the mark and the line ends and draws the bullet as a text of its own, but
  // keeps the double space inside the line.
  const std::string text = "## Decisions\r\n\n• ship  on Friday \n  Bob owns it  \n";
  answer(0, orvix_core::summarize::Summary{text, "gpt-5"});
  ASSERT_TRUE(stored("talked").summary);
  // Stored exactly as it came, so the tidying belongs to the drawing alone.
  EXPECT_EQ(stored("talked").summary->text, text);
  EXPECT_FALSE(tree().find("summary-cancel"));
  const auto shown = tab_texts();
  // The writer named here is the provider, not the user "Ann". The effort comes from the model's
  // entry in the settings, as the answer carries only text and model.
  EXPECT_TRUE(has(shown, "OpenAI · gpt-5 · high effort · " + call::format_day_label(now_) + " " +
                             local_time::clock_text(now_)));
  for (const char* line : {"Decisions", "•", "ship  on Friday", "Bob owns it"}) {
    EXPECT_TRUE(has(shown, line)) << line;
  }
  EXPECT_FALSE(has(shown, "## Decisions"));

  press("summary-copy");
  // Copying gives the stored text with its marks, not the lines as drawn.
  EXPECT_EQ(clipboard.read_text(), text);

  // A failed second run keeps the summary and puts its failure above it, until the next run.
  press("summary-again");
  ASSERT_EQ(provider_.requests.size(), 2u);
  answer(1, std::unexpected(orvix_core::summarize::LlmError(std::string("the model refused"))));
  EXPECT_TRUE(tree().find("summary-failure"));
  EXPECT_TRUE(has(tab_texts(), "Bob owns it"));
  // This third run is never answered: the failure goes away when a run starts, not when one
  // succeeds.
  press("summary-again");
  EXPECT_FALSE(tree().find("summary-failure"));
}

TEST_F(SummaryTab, CancelStopsTheRequestAndBringsBackTheOffer) {
  show("talked");
  press("summary-start");
  press("summary-cancel");
  // Cancelling lets go of the pending request itself, rather than waiting for an answer and
  // ignoring it.
  EXPECT_EQ(provider_.dropped, 1);
  EXPECT_TRUE(tree().find("summary-start"));
  EXPECT_FALSE(tree().find("summary-failure"));
  EXPECT_FALSE(stored("talked").summary);
}

TEST_F(SummaryTab, OffersWhatIsMissing) {
  struct Case {
    const char* name;
    const char* room;
    std::function<void(shell::Shell&)> edit;
    const char* button;  // the one offered; empty: none
    std::string text;
  };
  const std::string setup =
      "A language model of your choice writes the summary: Claude, OpenAI, DeepSeek, GLM or "
      "another. Set one up in Settings.";
  const std::vector<Case> cases = {
      {"no provider", "talked", [](shell::Shell& s) { s.store.summaries.providers.clear(); },
       "summary-setup", setup},
      {"no key", "talked",
       [](shell::Shell& s) {
         // Only the openai key is in the keyring, so this provider has none.
         s.store.summaries.providers = {{"deepseek", "", {{2, "chat", {}}}}};
       },
       "summary-setup", setup},
      {"blank model", "talked",
       [](shell::Shell& s) {
         // The key is there, but a model name made of spaces counts as no model.
         s.store.summaries.providers = {{"openai", "", {{2, "  ", {}}}}};
       },
       "summary-setup", setup},
      {"custom without a key", "talked",
       [](shell::Shell& s) {
         // A custom provider may run without a key, as a local server does, so it can start right
         // away.
         s.store.summaries.providers = {{"custom", "http://127.0.0.1:9/v1", {{3, "local", {}}}}};
       },
       "summary-start",
       "local summarizes the transcript: decisions, action items, and who said what."},
      {"custom without an address", "talked",
       [](shell::Shell& s) {
         // A custom provider has no address of its own to fall back on, so an empty one leaves it
         // not set up.
         s.store.summaries.providers = {{"custom", "", {{3, "local", {}}}}};
       },
       "summary-setup", setup},
      {"recording, speech model missing", "recorded", [](shell::Shell&) {}, "summary-download",
       "This call was recorded but not transcribed. Alpha turns the recording into text on this "
       "computer, then it's summarized."},
      {"nothing said or recorded", "silent", [](shell::Shell&) {}, "", "Nothing to summarize"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, taken before the edit and put back at the end of the round, so that no case sees the
    // providers of the one before.
    const auto providers = shell().store.summaries.providers;
    update_shell(c.edit);
    show(c.room);
    const auto shown = tab_texts();
    EXPECT_TRUE(has(shown, c.text));
    for (const char* id : {"summary-start", "summary-setup", "summary-download"}) {
      // Checks all three buttons each time, so an offer that should not be there fails as well as
      // a missing one.
      EXPECT_EQ(tree().find(id) != nullptr, std::string(c.button) == id) << id;
    }
    update_shell([&](shell::Shell& s) { s.store.summaries.providers = providers; });
  }
}

TEST_F(SummaryTab, SetUpSummariesOpensTheSettingsOnTheirPage) {
  update_shell([](shell::Shell& s) { s.store.summaries.providers.clear(); });
  show("talked");
  // Looks through the open windows for the settings and returns the tab they are on, or nullopt if
  // none is open.
  const auto settings_tab = [&]() -> std::optional<shell::SettingsTab> {
    for (const auto& handle : app.windows()) {
      if (!handle.is<settings::Settings>()) continue;
      const kit::Window* w = app.window(handle.id());
      return app.read(*w->root().entity.downcast<settings::Settings>()).tab;
    }
    return std::nullopt;
  };
  // No settings window exists yet, so the tab found after the press is the one the button asked
  // for.
  EXPECT_FALSE(settings_tab());
  press("summary-setup");
  EXPECT_EQ(settings_tab(), shell::SettingsTab::Summaries);
}

TEST_F(SummaryTab, TheSpeechModelIsDownloadedFromTheTab) {
  show("recorded");
  // The size is shown in decimal megabytes: 123,000,000 bytes give 123 MB.
  EXPECT_TRUE(has(tab_texts(), "Download Alpha · 123 MB"));
  press("summary-download");
  // Checks that a download began, not how many, as the voice activity model is missing too.
  EXPECT_FALSE(downloads_.empty());
  EXPECT_TRUE(has(tab_texts(), "Downloading Alpha…"));
  // The button stays in place while the download runs, but dimmed and without a pointer cursor.
  const kit::Element* dimmed = tree().find("summary-download");
  ASSERT_NE(dimmed, nullptr);
  EXPECT_EQ(dimmed->style().opacity, 0.4f);
  EXPECT_FALSE(dimmed->style().cursor);

  // With the verified model in place the recording can be summarized.
  app.update(models::models_entity(app), [](models::Models& m, kit::Context<models::Models>& cx) {
    // The faked download never ends by itself, so it is ended here before the files appear.
    models::cancel_model_download(m, "alpha", cx);
  });
  for (core_models::SpeechModel* model : {&catalogue_.speech[0], &catalogue_.voice_activity}) {
    // The catalogue's size is lowered to fit the ten bytes written next; the file and its entry
    // have to agree.
    model->size = 10;
    std::ofstream(core_models::final_path(*model, dir_), std::ios::binary) << "0123456789";
    // The stamp carries the catalogue's own hash, so ten arbitrary bytes pass as a verified model.
    // The file is already closed, because the temporary stream ended with its statement.
    ASSERT_TRUE(core_models::write_verified_stamp(*model, dir_, model->sha256));
  }
  app.update(models::models_entity(app), [](models::Models& m, kit::Context<models::Models>& cx) {
    models::check_model_files(m, cx);  // as when the download's end looks at the folder
  });
  update_shell([](shell::Shell&) {});
  EXPECT_TRUE(has(tab_texts(),
                  "The recording is transcribed on this computer, then gpt-5 summarizes it: decisions, "
                  "action items, and who said what."));
  EXPECT_TRUE(tree().find("summary-start"));
}

TEST_F(SummaryTab, SummarizeAgainNeedsASummarizer) {
  update_shell([&](shell::Shell& s) {
    // The summary has to be there already: without one and without a provider the tab would offer
    // "summary-setup" instead.
    s.store.history[0].summary = store::Summary{"text", "Ann", "gpt-5", std::nullopt, made_};
    s.store.summaries.providers.clear();
  });
  show("talked");
  const kit::Element* again = tree().find("summary-again");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->style().opacity, 0.4f);
  // A dimmed button is still in the tree and can be pressed, so the press has to be shown to do
  // nothing.
  press("summary-again");
  EXPECT_TRUE(provider_.requests.empty());
  EXPECT_TRUE(tree().find("summary-copy"));
}

TEST(SummaryByline, NamesWriterModelEffortAndTime) {
  home::testing::ScopedTimeZone zone(home::testing::kUtc);
  // Three days back, with the expected day and time built by the same helpers, so the test holds
  // on whatever day it runs.
  const std::int64_t made = local_time::unix_now() - 3 * 86400;
  const std::string when = call::format_day_label(made) + " " + local_time::clock_text(made);
  struct Case {
    std::optional<std::string> effort;
    std::string expected;
  };
  // No effort leaves its part out, "none" reads "no thinking", "xhigh" is spelled out, and an
  // effort without wording of its own, such as "Turbo", is shown in lower case.
  const std::vector<Case> cases = {
      {std::nullopt, "Ann · m · " + when},
      {"none", "Ann · m · no thinking · " + when},
      {"xhigh", "Ann · m · extra high effort · " + when},
      {"Turbo", "Ann · m · turbo effort · " + when},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(summary_byline({"t", "Ann", "m", c.effort, static_cast<std::uint64_t>(made)}),
              c.expected);
  }
}

}  // namespace
}  // namespace orvix_desktop::home
