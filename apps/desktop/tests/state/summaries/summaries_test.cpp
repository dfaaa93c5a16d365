/*
 * Checks how the summarizer is chosen from the settings and turned into a connection, and how a
 * summary job runs against a provider that answers when the test says so. The fixture puts a shell
 * with two calls into the app and installs the summaries entity on a fake executor. A test starts
 * a job, finds its request in the recording provider, answers or cancels it, and then reads the
 * entity's jobs and outcomes and the shell's history. The helpers that update the entity or answer
 * a request drain the executor before they return, so the checks see a settled state.
 */
#include "apps/desktop/src/state/summaries/summaries.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/desktop/src/services/credentials/credential_targets.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/state/summaries/provider_request.h"
#include "apps/desktop/src/state/summaries/summarizer_connection.h"
#include "apps/desktop/src/state/summaries/summary_job.h"
#include "apps/desktop/tests/state/summaries/recording_provider.h"
#include "platform/kit/app/app.h"
#include "platform/kit/async/channel.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/linux/testing/in_memory_credential_store.h"

namespace orvix_desktop::summaries {
namespace {

namespace store = orvix_core::store;
namespace summarize = orvix_core::summarize;
using Result = summarize::LlmResult<summarize::Summary>;

store::ConnectedProvider provider(std::string id, std::string base,
                                  std::vector<store::ModelSetup> models) {
  return {std::move(id), std::move(base), std::move(models)};
}

// ---- the summarizer in use and its connection

TEST(SummarizerConnection, FindsTheModelAndItsAddress) {
  struct Case {
    const char* name;
    store::SummarySettings settings;
    std::optional<std::uint64_t> in_use;
    std::string base_url;  // of the found summarizer; empty: none found
    std::string model;     // as requested (trimmed)
  };
  // Two lookups are at work: which id is in use, and whether that id leads to a known provider.
  // The nope case passes the first and fails the second, so its id is 5 but its address stays
  // empty. In the unset case anthropic has no models, so deepseek's 7 is taken, and its address
  // loses the outer spaces and all three closing slashes.
  const std::vector<Case> cases = {
      {"stored summarizer",
       {{provider("openai", "", {{1, "gpt-a", {}}, {2, " gpt-b ", "high"}})}, 2, ""},
       2,
       "https://api.openai.com/v1",
       "gpt-b"},
      {"unset: the first provider that has models",
       {{provider("anthropic", "", {}),
         provider("deepseek", "  https://x.test/v1/// ", {{7, "chat", {}}})},
        std::nullopt,
        ""},
       7,
       "https://x.test/v1",
       "chat"},
      {"a removed summarizer falls back",
       {{provider("openai", "", {{1, "gpt-a", {}}})}, 99, ""},
       1,
       "https://api.openai.com/v1",
       "gpt-a"},
      {"only a provider the catalogue does not know",
       {{provider("nope", "", {{5, "m", {}}})}, 5, ""},
       5,
       "",
       ""},
      {"nothing set up", {{provider("openai", "", {})}, std::nullopt, ""}, std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = summarizer_in_use(c.settings);
    EXPECT_EQ(id, c.in_use);
    const auto found = id ? find_summarizer_model(c.settings.providers, *id) : std::nullopt;
    EXPECT_EQ(found.has_value(), !c.base_url.empty());
    if (!found) continue;
    EXPECT_EQ(found->base_url, c.base_url);
    const auto connection = build_summarizer_connection(*found, "k");
    EXPECT_EQ(connection.model, c.model);
    EXPECT_EQ(connection.base_url, c.base_url);
  }
  EXPECT_EQ(effort_label("xhigh"), "Extra high");
  EXPECT_EQ(effort_label("none"), "No thinking");
  // An effort without a label of its own is shown as it is stored.
  EXPECT_EQ(effort_label("Turbo"), "Turbo");
}

TEST(SummarizerConnection, ACustomKeyServesOnlyItsOwnAddress) {
  orvix_linux::credentials::InMemoryCredentialStore keys;
  const std::string origin = "https://llm.one.test";
  // The custom target is made with an empty address, so there is one place for the key whatever
  // its host, and the origin has to travel in the stored value. The openai target is made with the
  // origin, so its value is the bare key.
  ASSERT_TRUE(keys.write(credentials::llm_credential_target("custom", ""),
                         credentials::provider_key_value("custom", origin, "sk-custom")));
  ASSERT_TRUE(keys.write(credentials::llm_credential_target("openai", "https://api.openai.com"),
                         "sk-openai"));
  EXPECT_EQ(load_provider_key(keys, "custom", "https://llm.one.test/v1"), "sk-custom");
  EXPECT_EQ(load_provider_key(keys, "custom", "https://llm.two.test/v1"), std::nullopt);
  EXPECT_EQ(load_provider_key(keys, "openai", "https://api.openai.com/v1"), "sk-openai");
  EXPECT_EQ(load_provider_key(keys, "deepseek", "https://api.deepseek.com"), std::nullopt);
}

// ---- the summary job against a recording provider

class SummaryJobTest : public ::testing::Test {
 protected:
  // Both calls share room and start and differ in their end, 2000 against 1500. older_ names the
  // second, so a lookup that left the end out could land on history[0], which the tests watch for.
  SummaryJobTest() {
    shell::Shell shell;
    shell.session.name = "Ann";
    shell.store.summaries.providers = {
        provider("openai", "", {{1, "gpt-5", "high"}}),
        provider("anthropic", "", {{2, "claude-x", {}}}),
    };
    shell.store.summaries.instructions = "Keep it short.";
    shell.store.history = {call("room", 1000, 2000), call("room", 1000, 1500)};
    app_.set_global(shell::GlobalShell{app_.insert(std::move(shell))});
    // The clock stands still at 4242, so the time stored with a summary can be compared exactly.
    entity_ = install_summaries_entity(app_, {.credentials = nullptr,
                                              .summarize = provider_.fn(executor_),
                                              .now = [] { return std::uint64_t{4242}; }});
  }

  static store::HistoryItem call(std::string room, std::uint64_t started, std::uint64_t ended) {
    store::HistoryItem item;
    item.room_id = std::move(room);
    item.room_name = "Standup";
    item.started = started;
    item.ended_ms = ended;
    item.duration_secs = 3725;
    item.people = {"Bob", "Ann"};
    item.transcript = {{0, "Bob", false, "hello"}, {61'000, "Ann", true, "hi Bob"}};
    return item;
  }

  // Runs fn on the entity, then drains the executor, so work that fn started has gone as far as it
  // can without an answer.
  template <class F>
  void update(F&& fn) {
    app_.update(*entity_, [&](Summaries& s, kit::Context<Summaries>& cx) { fn(s, cx); });
    executor_.run_until_idle();
  }
  void start(const SummaryJobKey& key) {
    update([&](Summaries& s, auto& cx) { start_summary_job(s, key, cx); });
  }
  // The index counts requests since the list was last cleared; a cancelled one keeps its place.
  void answer(std::size_t i, Result result) {
    provider_.requests.at(i).answer->send(std::move(result));
    executor_.run_until_idle();
  }
  // Gives tests a writable view of the shell, so they can change settings or history between two
  // steps of a job.
  shell::Shell& shell() { return const_cast<shell::Shell&>(app_.read(shell::global_shell(app_))); }
  const Summaries& summaries() { return app_.read(*entity_); }

  kit::testing::FakeExecutor executor_;
  kit::App app_{{.executor = executor_}};
  testing::RecordingProvider provider_;
  std::optional<kit::Entity<Summaries>> entity_;
  const SummaryJobKey older_{"room", 1000, 1500};
};

TEST_F(SummaryJobTest, WritesTheSummaryOfTheCallItWasAskedFor) {
  for (const std::uint64_t summarizer : {1, 2}) {
    SCOPED_TRACE(summarizer);
    shell().store.summaries.summarizer = summarizer;
    start(older_);
    start(older_);  // a second press while it runs does nothing
    // The list is cleared at the end of a round, so one request here means that the second start
    // added none.
    ASSERT_EQ(provider_.requests.size(), 1u);
    const auto& request = provider_.requests.back();
    EXPECT_EQ(summaries().summary_jobs.at(older_).stage.kind, SummaryStage::Kind::Writing);
    EXPECT_EQ(request.connection.style, summarizer == 1 ? summarize::ApiStyle::OpenAiCompatible
                                                        : summarize::ApiStyle::Anthropic);
    EXPECT_NE((request.prompt.system + request.prompt.user).find("Keep it short."),
              std::string::npos);
    EXPECT_NE(request.prompt.user.find("Ann: hi Bob"), std::string::npos);
    // 3725 s are 3600 + 2 * 60 + 5; the odd 5 s are left out.
    EXPECT_NE(request.prompt.user.find("1 h 2 min"), std::string::npos);
    answer(0, summarize::Summary{"- point", summarizer == 1 ? "gpt-5" : "claude-x-2"});
    EXPECT_TRUE(summaries().summary_jobs.empty());
    EXPECT_FALSE(summaries().summary_outcomes.contains(older_));
    // The other call of the same room and start keeps its (missing) summary.
    EXPECT_FALSE(shell().store.history[0].summary);
    const auto& summary = shell().store.history[1].summary;
    ASSERT_TRUE(summary);
    // The name stands for the provider, while the model comes from the answer: claude-x was set
    // up, but claude-x-2 is what is stored.
    EXPECT_EQ(summary->by, summarizer == 1 ? "OpenAI" : "Claude");
    EXPECT_EQ(summary->model, summarizer == 1 ? "gpt-5" : "claude-x-2");
    EXPECT_EQ(summary->effort, summarizer == 1 ? std::optional<std::string>("high") : std::nullopt);
    EXPECT_EQ(summary->made, 4242u);
    provider_.requests.clear();
  }
}

TEST_F(SummaryJobTest, FailuresAreKeptAsTheCallsOutcome) {
  shell().store.history[1].summary = store::Summary{"old", "OpenAI", "gpt-4", {}, 1};
  start(older_);
  answer(0, std::unexpected(summarize::LlmError(summarize::ProviderError{
                .message = "the model refused: content policy", .status = 400})));
  EXPECT_EQ(summaries().summary_outcomes.at(older_), "the model refused: content policy");
  EXPECT_EQ(shell().store.history[1].summary->text, "old") << "a failed retry keeps the old one";

  // With no provider left, the job ends before any request: the count stays at the one from the
  // first start, and the new outcome replaces the refusal.
  shell().store.summaries.providers.clear();
  start(older_);
  EXPECT_EQ(summaries().summary_outcomes.at(older_), kNoSummarizerText);
  EXPECT_EQ(provider_.requests.size(), 1u);
}

TEST_F(SummaryJobTest, CancelledOrRemovedCallsStoreNothing) {
  start(older_);
  update([&](Summaries& s, auto& cx) { cancel_summary_job(s, older_, cx); });
  EXPECT_TRUE(summaries().summary_jobs.empty());
  EXPECT_FALSE(summaries().summary_outcomes.contains(older_));
  EXPECT_EQ(provider_.dropped, 1) << "the request is dropped with the job";

  start(older_);
  // What remains is the call with the same room and start, the one a loose match would pick.
  shell().store.history.pop_back();  // the call leaves the history meanwhile
  // Index 1, because the cancelled request still stands at 0.
  answer(1, summarize::Summary{"text", "gpt-5"});
  EXPECT_FALSE(shell().store.history[0].summary) << "never stored with another call";
  EXPECT_TRUE(summaries().summary_jobs.empty());
}

TEST(SummaryPromptFacts, LengthTexts) {
  // Seconds are dropped from one minute on, so 3599 gives 59 min and not an hour; from 3600 on the
  // minutes are shown even at 0.
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {59, "59 s"}, {60, "1 min"}, {3599, "59 min"}, {3600, "1 h 0 min"}, {3725, "1 h 2 min"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(call_length_text(seconds), text);
}

}  // namespace
}  // namespace orvix_desktop::summaries
