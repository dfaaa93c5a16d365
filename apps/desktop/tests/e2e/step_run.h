// The steps of an end-to-end run: each is timed, leaves a picture of every person's screen, and
// is either done, failed, or not run because the program does not have what it needs yet.
// The summary names each step and the total time.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace desktop_test {

class Person;

class StepRun {
 public:
  StepRun(std::filesystem::path artefacts, std::vector<Person*> people);

  // Runs `body` unless an earlier step failed. Inside, `missing(why)` marks the step as one the
  // program cannot do yet; a fatal test failure marks it failed. False when it did not finish.
  bool step(const std::string& name, const std::function<void()>& body);
  void missing(std::string why);
  // Records a step that is not run because what it builds on is not there.
  void skip(const std::string& name, const std::string& why);
  // One more picture of every screen within the current step.
  void pictures(const std::string& label);
  // The lines of the summary: one per step, then the total time.
  [[nodiscard]] std::vector<std::string> summary() const;
  // Ends the run: stops every person's program, prints the summary under `title` and records it
  // as the test's property "steps", and keeps each person's program log and the `logs` (the
  // servers') with the pictures.
  void finish(const std::string& title, const std::vector<std::filesystem::path>& logs);

 private:
  struct Outcome {
    std::string name;
    std::string state;  // "done", "FAILED", "not run: ..."
    double seconds = 0;
  };

  const std::filesystem::path artefacts_;
  const std::vector<Person*> people_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::vector<Outcome> outcomes_;
  std::string missing_;
  bool failed_ = false;
  int pictures_ = 0;
};

}  // namespace desktop_test
