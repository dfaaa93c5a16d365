// A keyring change waited for to its end: what the queue reports when the keyring answers in
// time, late or never, and that the changes queued behind it wait for that end.
#include "apps/desktop/src/services/credentials/keyring_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_executor.h"

namespace orvix_desktop::credentials {
namespace {

using orvix_linux::credentials::CredentialError;
using Landed = std::expected<bool, CredentialError>;

CredentialError no_answer() { return {CredentialError::Kind::NoAnswer, "no answer yet"}; }

struct Row {
  const char* name;
  KeyringOutcome change;        // the change's own answer
  std::vector<Landed> answers;  // to the queue's questions after it, in order
  int stop_waiting_after = -1;  // the asker stops waiting once this many questions were answered
  KeyringEnd::Kind end;
  std::string message;
  int waits;  // how often the asker heard that the keyring is still busy
};

class KeyringQueueEnd : public testing::TestWithParam<Row> {
 protected:
  kit::testing::FakeExecutor executor;
  kit::App app{{.executor = executor}};
};

TEST_P(KeyringQueueEnd, ReportsWhatTheKeyringDidOnceItAnswers) {
  const Row& row = GetParam();
  // Main thread only: the fake executor runs the queue's background calls inline.
  std::deque<Landed> answers(row.answers.begin(), row.answers.end());
  int asked = 0;
  int waits = 0;
  auto task = app.spawn(keyring_change_to_its_end(
      app,
      {.change = [&] { return row.change; },
       .landed =
           [&] {
             ++asked;
             Landed next = answers.front();
             answers.pop_front();
             return next;
           },
       .waiting = [&] { ++waits; },
       .wanted = [&] { return row.stop_waiting_after < 0 || asked < row.stop_waiting_after; }}));
  executor.run_until_idle();
  for (int i = 0; i < 10 && !task.done(); ++i) executor.advance(kKeyringAskAgain);
  ASSERT_TRUE(task.done());
  const KeyringEnd end = task.take_result();
  EXPECT_EQ(end.kind, row.end);
  EXPECT_EQ(end.message, row.message);
  EXPECT_EQ(waits, row.waits);
  EXPECT_TRUE(answers.empty()) << "the queue stopped asking before the keyring answered";
}

const CredentialError kLocked{CredentialError::Kind::Locked, "the keyring is locked"};

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyringQueueEnd,
    testing::Values(Row{"AnsweredInTime", {}, {}, -1, KeyringEnd::Kind::Done, "", 0},
                    Row{"RefusedInTime",
                        std::unexpected(kLocked),
                        {},
                        -1,
                        KeyringEnd::Kind::Failed,
                        "the keyring is locked",
                        0},
                    Row{"DoneAfterThePrompt",
                        std::unexpected(no_answer()),
                        {std::unexpected(no_answer()), std::unexpected(no_answer()), true},
                        -1,
                        KeyringEnd::Kind::Done,
                        "",
                        3},
                    Row{"PromptDismissed",
                        std::unexpected(no_answer()),
                        {false},
                        -1,
                        KeyringEnd::Kind::Refused,
                        kKeyringNotStoredText,
                        1},
                    Row{"QuestionFailed",
                        std::unexpected(no_answer()),
                        {std::unexpected(no_answer()), std::unexpected(kLocked)},
                        -1,
                        KeyringEnd::Kind::Unknown,
                        "the keyring is locked",
                        2},
                    Row{"AskerStoppedWaiting",
                        std::unexpected(no_answer()),
                        {std::unexpected(no_answer())},
                        1,
                        KeyringEnd::Kind::Unknown,
                        "no answer yet",
                        1}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A change queued behind one the keyring has not answered runs after that one's end, so that
// nothing lands between the change and the question that says whether it landed.
TEST(KeyringQueue, ChangesBehindAnUnansweredOneWaitForItsEnd) {
  kit::testing::FakeExecutor executor;
  kit::App app{{.executor = executor}};
  std::vector<std::string> calls;  // main thread only, as above
  bool answered = false;
  auto late = app.spawn(keyring_change_to_its_end(app, {.change = [&]() -> KeyringOutcome {
                                                          calls.push_back("write");
                                                          return std::unexpected(no_answer());
                                                        },
                                                        .landed = [&]() -> Landed {
                                                          calls.push_back("asked");
                                                          if (!answered)
                                                            return std::unexpected(no_answer());
                                                          return true;
                                                        },
                                                        .wanted = [] { return true; }}));
  queue_keyring_change(app,
                       [&]() -> KeyringOutcome {
                         calls.push_back("removal");
                         return {};
                       },
                       {});
  executor.run_until_idle();
  executor.advance(kKeyringAskAgain);
  EXPECT_EQ(calls, (std::vector<std::string>{"write", "asked"}));
  answered = true;
  executor.advance(kKeyringAskAgain);
  ASSERT_TRUE(late.done());
  EXPECT_EQ(late.take_result().kind, KeyringEnd::Kind::Done);
  EXPECT_EQ(calls, (std::vector<std::string>{"write", "asked", "asked", "removal"}));
}

}  // namespace
}  // namespace orvix_desktop::credentials
