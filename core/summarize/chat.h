// Chat requests to a language model in both request styles (Anthropic messages, OpenAI-compatible
// chat completions), the summary prompt, reading answers, and cleaning a summary's text.
// Requests run as tasks on the "orvix-http" runtime; each owns its connection and texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/summarize/transport.h"

namespace orvix_core::summarize {

inline constexpr uint32_t kSummaryOutputLimit = 16000;

// The fixed system text of a summary (962 bytes).
extern const std::string_view kSummarySystemText;

struct ChatAnswer {
  std::string text;
  std::optional<std::string> answered_by;  // an Anthropic answer's other model id
};

struct SummaryPromptInput {
  std::string call_name;
  std::string when;
  std::string length;
  std::vector<std::string> people;
  std::string transcript;
  std::string instructions;
};

struct Summary {
  std::string text;
  std::string model;  // the model that answered
};

// The system and user texts of a summary request.
struct SummaryPrompt {
  std::string system;
  std::string user;
};

runtime::Awaitable<LlmResult<ChatAnswer>> send_chat_request(ProviderClient& client,
                                                            ProviderConnection connection,
                                                            std::string system, std::string user,
                                                            uint32_t output_limit);

// The error text of an unfinished answer, or nothing.
[[nodiscard]] std::optional<std::string> describe_stop_reason(std::string_view model,
                                                              const Json& value);

[[nodiscard]] Json json_default_string();

[[nodiscard]] SummaryPrompt build_summary_prompt(const SummaryPromptInput& input);

runtime::Awaitable<LlmResult<Summary>> summarize_transcript(ProviderClient& client,
                                                            ProviderConnection connection,
                                                            std::string system, std::string user);

// Removes closed <think>…</think> blocks, asterisk emphasis and "- " / "* " list marks.
[[nodiscard]] std::string strip_think_blocks(std::string_view text);
[[nodiscard]] std::string tidy_answer_line(std::string_view line);

// Whether requests to `base_url` take "max_completion_tokens" rather than "max_tokens".
[[nodiscard]] bool uses_max_completion_tokens(std::string_view base_url);

}  // namespace orvix_core::summarize
