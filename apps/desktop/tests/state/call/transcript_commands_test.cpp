// The transcript commands: the start, stop and download-wait states, asks and their answers.
#include <functional>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/tests/state/call/call_fixture.h"
#include "core/models/testing/sample_catalogue.h"

namespace orvix_desktop::call::testing {
namespace {

using orvix_core::call::TranscriptMessage;
namespace models = orvix_core::models;

// Gives the catalogue's own entry by reference, because the tests compare its address with the one
// kept in `transcript_starting`. The id must be in the sample catalogue, as the result is used
// without a check.
const models::SpeechModel& parakeet() {
  return *models::model_by_id(models::sample_catalogue(), "parakeet-tdt-0.6b-v3");
}

// The members are public because the table's functions receive the fixture as a reference to this
// class, through which a test's derived class could not reach protected ones. The log is cleared
// after connecting, so it holds only what the commands send.
class TranscriptCommandsTest : public CallFixture {
 public:
  void SetUp() override {
    start();
    connect();
    engine->log.clear();
  }
  void model_ready() { host->models[parakeet().id] = {ModelStatus::Kind::Ready, {}}; }
};

// One row of the state table: `setup` puts the call in a state, `command` acts on it, and the row
// names the engine calls and the status text expected afterwards.
struct StateRow {
  const char* name;
  std::function<void(TranscriptCommandsTest&, Call&)> setup;
  std::function<void(Call&, kit::Context<Call>&)> command;
  std::vector<std::string> engine_log;
  const char* status;
};

TEST_F(TranscriptCommandsTest, StateMachine) {
  // Toggling picks between starting, stopping, cancelling and asking by the call's state, while
  // `choose` only starts a transcript or does nothing.
  auto toggle = [](Call& c, kit::Context<Call>& cx) { toggle_transcript(c, cx); };
  auto choose = [](Call& c, kit::Context<Call>& cx) { choose_model_and_transcribe(c, cx); };
  // `is_local` is left unset, which is what makes this transcriber another member's computer.
  auto other = [](Call& c) {
    c.transcriber = Transcriber{.identity = "ann:1", .name = "Ann Lee", .model = &parakeet()};
  };
  const std::vector<StateRow> rows = {
      {"idle with the model ready starts",
       [](auto& t, Call&) { t.model_ready(); },
       toggle,
       {"start_transcript parakeet-tdt-0.6b-v3"},
       "Starting\u2026"},
      {"idle with the model missing downloads it first",
       [](auto&, Call&) {},
       toggle,
       {},
       "Downloading Parakeet v3\u2026"},
      {"waiting for the download: toggling cancels it",
       [](auto&, Call& c) { c.transcript_starting = &parakeet(); },
       toggle,
       {},
       "Stopped"},
      {"starting: toggling waits for the engine",
       [](auto&, Call& c) {
         // `transcript_starting` has three states: empty when nothing is starting, a model while
         // its download is awaited, and, as here, a null pointer held in the optional once the
         // engine has been asked to start. Toggling cancels the second but leaves the third as it
         // is.
         c.transcript_starting = static_cast<const models::SpeechModel*>(nullptr);
       },
       toggle,
       {},
       "Starting\u2026"},
      {"transcribing here: toggling stops",
       [](auto&, Call& c) {
         // Same field as for another member, but with `is_local` set the toggle stops the engine's
         // transcript instead of sending a message.
         c.transcriber = Transcriber{.identity = "me:1", .name = "Me", .is_local = true};
       },
       toggle,
       {"stop_transcript"},
       "On your computer"},
      {"another member transcribes: toggling asks them to stop",
       [&](auto&, Call& c) { other(c); },
       toggle,
       {"send_transcript_message ann:1"},
       "On Ann's computer \u00b7 Parakeet v3"},
      {"another member transcribes: no start without a take-over",
       [&](auto& t, Call& c) {
         // The model is ready, so only the other transcriber can be what prevents the start.
         t.model_ready();
         other(c);
       },
       choose,
       {},
       "On Ann's computer \u00b7 Parakeet v3"},
      {"an accepted take-over starts beside the other transcriber",
       [&](auto& t, Call& c) {
         t.model_ready();
         other(c);
         // The accepted take-over lifts that block. The status still names Ann, because she stays
         // the transcriber until the call is told otherwise.
         c.handover = Handover{.claim = 7, .from = "ann:1"};
       },
       choose,
       {"start_transcript parakeet-tdt-0.6b-v3"},
       "On Ann's computer \u00b7 Parakeet v3"},
      {"stepped away: nothing starts",
       [](auto& t, Call& c) {
         t.model_ready();
         // Being away prevents the start even with a ready model and nobody else transcribing.
         c.away = true;
       },
       choose,
       {},
       "Stopped"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one connected call, so each starts from a blank state; a `handover` or `away`
    // left by an earlier row would change what the next command does.
    update([&](Call& c, kit::Context<Call>&) {
      c.transcriber.reset();
      c.transcript_starting.reset();
      c.handover.reset();
      c.away = false;
    });
    host->models.clear();
    host->downloads_started.clear();
    host->downloads_cancelled.clear();
    engine->log.clear();
    engine->messages.clear();
    // Setup and command run in separate updates, so the command meets the state as already settled
    // in the call.
    update([&](Call& c, kit::Context<Call>&) { row.setup(*this, c); });
    update(row.command);
    EXPECT_EQ(engine->log, row.engine_log);
    EXPECT_EQ(transcript_status_text(read()), row.status);
  }
}

TEST_F(TranscriptCommandsTest, DownloadWaitEndsWithTheModelsState) {
  // The host lists no model yet, so this toggle starts a download and leaves the call waiting for
  // it.
  update([](Call& c, kit::Context<Call>& cx) { toggle_transcript(c, cx); });
  EXPECT_EQ(host->downloads_started, std::vector<std::string>{parakeet().id});

  // Still downloading: the wait goes on; then ready: the transcript starts.
  host->models[parakeet().id] = {ModelStatus::Kind::Downloading, {}};
  // The new status reaches the call through the host's announcement, and the work that follows
  // from it runs in `run_until_idle`. Both are needed after each change of status.
  host->models_changed(app);
  executor.run_until_idle();
  EXPECT_EQ(read().transcript_starting, std::optional<const models::SpeechModel*>(&parakeet()));
  host->models[parakeet().id] = {ModelStatus::Kind::Ready, {}};
  host->models_changed(app);
  executor.run_until_idle();
  // The wait has moved on from the model to the null pointer: the download is done and the engine
  // has been asked, but has not reported a start.
  EXPECT_EQ(read().transcript_starting, std::optional<const models::SpeechModel*>(
                                            static_cast<const models::SpeechModel*>(nullptr)));
  // Asserted, not just expected, because the next line reads the first element.
  ASSERT_EQ(engine->transcript_starts.size(), 1u);
  EXPECT_EQ(engine->transcript_starts[0].models_dir, "/models");

  // A failed download ends a wait and shows the failure with the settings as its action.
  update([](Call& c, kit::Context<Call>&) { c.transcript_starting = &parakeet(); });
  host->models[parakeet().id] = {ModelStatus::Kind::Failed, "disk full"};
  host->models_changed(app);
  executor.run_until_idle();
  EXPECT_FALSE(read().transcript_starting);
  // The card's title is the general text, not the host's own "disk full".
  EXPECT_EQ(read().problem, "Download failed");
  EXPECT_EQ(read().problem_detail, NoticeAction(OpenSettings{}));
}

// The models' watch takes back only the card it showed itself when the model is fine again.
TEST_F(TranscriptCommandsTest, TheModelsWatchClearsOnlyItsOwnCard) {
  // Both rows end with a card whose action opens the settings, so the action alone cannot tell the
  // watch which card is its own. `after` is the card expected once the model is ready: none for
  // the download failure, the same text for the engine's notice.
  struct Row {
    const char* name;
    std::function<void()> show;
    std::optional<std::string> after;
  };
  const std::vector<Row> rows = {
      {"its download failure",
       [&] {
         update([](Call& c, kit::Context<Call>&) { c.transcript_starting = &parakeet(); });
         host->models[parakeet().id] = {ModelStatus::Kind::Failed, "disk full"};
         host->models_changed(app);
       },
       std::nullopt},
      {"a transcript that did not start",
       [&] { send(orvix_core::call::event::Notice{"the speech model is broken"}); },
       "transcript: the speech model is broken"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Drops the card left by the row before, so that the later assertion proves this row showed
    // one.
    update([](Call& c, kit::Context<Call>&) { c.problem.reset(); });
    row.show();
    executor.run_until_idle();
    ASSERT_TRUE(read().problem);
    EXPECT_EQ(read().problem_detail, NoticeAction(OpenSettings{}));
    // The same good news is announced in both rows; only the card that came from the models' state
    // may go.
    host->models[parakeet().id] = {ModelStatus::Kind::Ready, {}};
    host->models_changed(app);
    executor.run_until_idle();
    EXPECT_EQ(read().problem, row.after);
  }
}

TEST_F(TranscriptCommandsTest, AsksAndTheirAnswers) {
  // With the model ready, accepting an ask below starts the transcript at once instead of waiting
  // for a download.
  model_ready();
  send(orvix_core::call::event::MemberJoined{"ann:1", "Ann Lee"});

  // Asking while nobody transcribes asks to transcribe; while this computer does, to take over.
  update([](Call& c, kit::Context<Call>& cx) { ask_member_to_transcribe(c, "ann:1", cx); });
  EXPECT_EQ(read().notice->text, "Asked Ann to transcribe");
  update([](Call& c, kit::Context<Call>& cx) {
    // With this computer as the transcriber, the same ask becomes a take-over: the last value in
    // the engine's log turns from false to true.
    c.transcriber = Transcriber{.identity = "me:1", .name = "Me", .is_local = true};
    ask_member_to_transcribe(c, "ann:1", cx);
  });
  EXPECT_EQ(read().notice->text, "Asked Ann to take over");
  EXPECT_EQ(engine->log, (std::vector<std::string>{"add_asked_member ann:1 false",
                                                   "add_asked_member ann:1 true"}));

  // Accepting a take-over keeps the asker; accepting a plain ask clears an earlier take-over.
  engine->log.clear();
  // Accepting answers Ann with yes and then starts here although she is still the transcriber. The
  // ask's claim 9 and her identity travel with the start as its handover.
  update([](Call& c, kit::Context<Call>& cx) {
    c.transcriber = Transcriber{.identity = "ann:1", .name = "Ann Lee"};
    c.transcript_ask = TranscriptAsk{
        .claim = 9, .identity = "ann:1", .name = "Ann Lee", .kind = AskKind::TakeOver};
    accept_transcript_ask(c, cx);
  });
  ASSERT_EQ(engine->messages.size(), 1u);
  EXPECT_EQ(engine->messages[0].second, TranscriptMessage{TranscriptMessage::Answer{true}});
  ASSERT_EQ(engine->transcript_starts.size(), 1u);
  EXPECT_EQ(engine->transcript_starts[0].handover_claim, 9u);
  EXPECT_EQ(engine->transcript_starts[0].handover_from, "ann:1");

  update([](Call& c, kit::Context<Call>& cx) {
    // The accept above left a start under way, so it is cleared before the next ask is tried.
    c.transcript_starting.reset();
    // Stands for an earlier take-over from someone else. If it survived a plain ask, the new start
    // would carry Bob's claim although nobody asked to hand over to him.
    c.handover = Handover{.claim = 1, .from = "bob:1"};
    c.transcript_ask = TranscriptAsk{.identity = "ann:1", .name = "Ann Lee"};
    accept_transcript_ask(c, cx);
  });
  EXPECT_FALSE(read().handover);

  // Declining answers "no", except a carry-on offer, which sends nothing to anyone.
  engine->messages.clear();
  // Three declines in one update should send a single message, the "no" to Ann. The one for Bob's
  // offer and the one with no ask pending must add nothing.
  update([](Call& c, kit::Context<Call>& cx) {
    c.transcript_ask = TranscriptAsk{.identity = "ann:1", .kind = AskKind::Transcribe};
    decline_transcript_ask(c, cx);
    c.transcript_ask = TranscriptAsk{.identity = "bob:1", .kind = AskKind::CarryOn};
    decline_transcript_ask(c, cx);
    decline_transcript_ask(c, cx);  // nothing pending: nothing happens
  });
  ASSERT_EQ(engine->messages.size(), 1u);
  EXPECT_EQ(engine->messages[0].first, "ann:1");
  EXPECT_EQ(engine->messages[0].second, TranscriptMessage{TranscriptMessage::Answer{false}});
}

// A model named by an exact id wins whatever the language, as "de" with Qwen3-ASR shows. An
// unknown id, or one in another case, is treated as if no model was named and gives the
// recommendation.
TEST(ModelCatalogueEntryTest, NamedModelElseTheLanguagesRecommendation) {
  const auto& catalogue = models::sample_catalogue();
  struct Row {
    std::optional<std::string> model, language;
    const char* expected;
  };
  const std::vector<Row> rows = {
      {"qwen3-asr-0.6b", "de", "qwen3-asr-0.6b"},
      {"parakeet-tdt-0.6b-v3", std::nullopt, "parakeet-tdt-0.6b-v3"},
      {"no-such-model", std::nullopt, "parakeet-tdt-0.6b-v3"},
      {std::nullopt, std::nullopt, "parakeet-tdt-0.6b-v3"},
      {"Qwen3-ASR-0.6B", std::nullopt, "parakeet-tdt-0.6b-v3"},  // ids compare exactly
  };
  for (const auto& row : rows) {
    const auto& chosen =
        model_catalogue_entry(catalogue, {.language = row.language, .model = row.model});
    EXPECT_EQ(chosen.id, row.expected) << row.model.value_or("(none)");
  }
  // A language only Qwen3-ASR knows picks it when no model is named.
  for (const auto& language : catalogue.speech.back().languages) {
    // Takes the language from the catalogue itself instead of naming one: the first that the last
    // model lists and the first model does not. One such language is enough, so the loop stops
    // there.
    if (catalogue.speech.front().languages.end() ==
        std::find(catalogue.speech.front().languages.begin(),
                  catalogue.speech.front().languages.end(), language)) {
      EXPECT_EQ(model_catalogue_entry(catalogue, {.language = language}).id, "qwen3-asr-0.6b");
      break;
    }
  }
}

}  // namespace
}  // namespace orvix_desktop::call::testing
