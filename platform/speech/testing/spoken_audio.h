// Speech made at test time: espeak-ng speaks a text and sox brings it to the rate a test
// needs, as mono f32 samples. For tests of the speech engine and of its callers only.
//
// The programs run with argument vectors, never through a shell. Blocking; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace speech::testing {

// Speaks `text` in US English (a voice that the English pocketsphinx model hears fairly well)
// and returns it as mono samples at `sample_rate`.
[[nodiscard]] std::expected<std::vector<float>, std::string> speak(const std::string& text,
                                                                   int sample_rate);

// Uniform white noise with the given peak, the same for the same seed.
[[nodiscard]] std::vector<float> white_noise(std::size_t count, float peak, std::uint32_t seed);

// Runs a program with its arguments and waits; true when it exits with status 0.
[[nodiscard]] bool run_program(const std::vector<std::string>& argv);

}  // namespace speech::testing
