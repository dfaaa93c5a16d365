/*
 * Runs a test's steps one after another and turns what happened in each into an outcome for the
 * closing summary. A step's state comes from two things its body can leave behind: checks recorded
 * by GoogleTest and the reason stored by missing(). A fatal failure latches, so later steps are
 * recorded without being run. finish() belongs at the end, since it stops the programs the steps
 * drive.
 */
#include "apps/desktop/tests/e2e/step_run.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include "apps/desktop/tests/e2e/person.h"

namespace desktop_test {
namespace {

// Measured on the steady clock, so a change of the system's time cannot distort a duration.
double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Makes a step's name fit for a file name: each run of other characters becomes one dash, with
// none at either end. "Bob joins (again)!" gives "bob-joins-again".
std::string slug(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Without the cast, a byte above 127 could be a negative char, for which isalnum is undefined.
    if (std::isalnum(static_cast<unsigned char>(c))) {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

// Failed checks of the running test so far.
int failures() {
  // There is a current test only while one runs, so steps must be run from inside a test's body.
  const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  int count = 0;
  for (int i = 0; i < result->total_part_count(); ++i) {
    if (result->GetTestPartResult(i).failed()) ++count;
  }
  return count;
}

}  // namespace

StepRun::StepRun(std::filesystem::path artefacts, std::vector<Person*> people)
    : artefacts_(std::move(artefacts)), people_(std::move(people)) {
  // Deletes whatever the folder held, so that pictures of a previous run do not mix with this
  // one's.
  std::filesystem::remove_all(artefacts_);
  std::filesystem::create_directories(artefacts_);
}

bool StepRun::step(const std::string& name, const std::function<void()>& body) {
  if (failed_) {
    outcomes_.push_back({name, "not run: an earlier step failed", 0});
    return false;
  }
  // A reason left by an earlier step must not count for this one.
  missing_.clear();
  const auto begun = std::chrono::steady_clock::now();
  // The count before the body is what ties a non-fatal failure to this step rather than to an
  // earlier one.
  const int failures_before = failures();
  body();
  Outcome outcome{name, "done", seconds_since(begun)};
  // Worst case first: a fatal failure stops the steps that follow, a non-fatal one fails this step
  // alone, and both outrank a reason given to missing().
  if (::testing::Test::HasFatalFailure()) {
    outcome.state = "FAILED";
    failed_ = true;
  } else if (failures() > failures_before) {
    outcome.state = "FAILED";
  } else if (!missing_.empty()) {
    outcome.state = "not run: " + missing_;
  }
  // Taken after the outcome has its time, so screenshots do not add to the step's seconds.
  pictures(slug(name));
  std::printf("[ step     ] %s: %s (%.1f s)\n", name.c_str(), outcome.state.c_str(),
              outcome.seconds);
  std::fflush(stdout);
  outcomes_.push_back(std::move(outcome));
  return outcomes_.back().state == "done";
}

void StepRun::missing(std::string why) { missing_ = std::move(why); }

void StepRun::skip(const std::string& name, const std::string& why) {
  outcomes_.push_back({name, "not run: " + why, 0});
  std::printf("[ step     ] %s: not run: %s\n", name.c_str(), why.c_str());
}

void StepRun::pictures(const std::string& label) {
  ++pictures_;
  char number[8];
  // One counter serves the whole run, so the numbers follow the order of the pictures: the third
  // gives "03-<label>-<person>.png".
  std::snprintf(number, sizeof number, "%02d", pictures_);
  for (Person* person : people_) {
    (void)person->screenshot(artefacts_ /
                             (std::string(number) + "-" + label + "-" + person->name() + ".png"));
  }
}

std::vector<std::string> StepRun::summary() const {
  std::vector<std::string> lines;
  for (const auto& o : outcomes_) {
    char time[32];
    std::snprintf(time, sizeof time, " (%.1f s)", o.seconds);
    lines.push_back(o.name + ": " + o.state + (o.state == "done" ? time : ""));
  }
  char total[64];
  std::snprintf(total, sizeof total, "total time of the run: %.1f s", seconds_since(start_));
  lines.push_back(total);
  return lines;
}

void StepRun::finish(const std::string& title, const std::vector<std::filesystem::path>& logs) {
  // Stopped before the logs are copied, so that the copies include what the programs write while
  // ending.
  for (Person* person : people_) person->stop();
  std::string text;
  for (const auto& line : summary()) text += line + "\n";
  std::printf("%s:\n%s", title.c_str(), text.c_str());
  ::testing::Test::RecordProperty("steps", text);
  // A log that cannot be copied is passed over, so it does not hide the test's own result.
  const auto keep = [&](const std::filesystem::path& from, const std::string& name) {
    std::error_code ignored;
    std::filesystem::copy_file(from, artefacts_ / name,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  };
  for (Person* person : people_) keep(person->log(), person->name() + "-orvix.log");
  for (const auto& log : logs) keep(log, log.filename().string());
}

}  // namespace desktop_test
