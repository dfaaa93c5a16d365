/*
 * Feeds parsed service answers to sign_up_footer_text and compares the sentence it returns, where
 * an empty string stands for no footer. A table covers the readable answers, domain lists of
 * growing length and answers of the wrong shape; an overlong domain name is built separately.
 */
#include "apps/desktop/src/state/account/sign_up_rule.h"

#include <gtest/gtest.h>

namespace orvix_desktop::account {
namespace {

using orvix_core::http::Json;

TEST(SignUpFooter, SaysWhatTheServiceAllowsAndNothingItDidNotSay) {
  // Up to three domains are spelled out, with "or" before the last; a fourth turns the end into
  // "and others". One unusable entry blanks the whole sentence: a.example followed by 7 gives "",
  // not a footer for a.example alone.
  const std::pair<const char*, const char*> rows[] = {
      {R"({"sign_up": "invited"})", "Orvix is invite-only for now."},
      {R"({"sign_up": "addresses"})", "Only addresses this service lists can sign in."},
      {R"({"sign_up": "domains", "domains": ["team.example"]})",
       "Only addresses at team.example can sign in."},
      {R"({"sign_up": "domains", "domains": ["a.example", "b.example"]})",
       "Only addresses at a.example or b.example can sign in."},
      {R"({"sign_up": "domains", "domains": ["a.example", "b.example", "c.example"]})",
       "Only addresses at a.example, b.example or c.example can sign in."},
      {R"({"sign_up": "domains", "domains": ["a.example", "b.example", "c.example", "d"]})",
       "Only addresses at a.example, b.example, c.example and others can sign in."},
      // Anyone may: there is nothing to warn of.
      {R"({"sign_up": "anyone"})", ""},
      // What the program cannot read claims nothing.
      {R"({"sign_up": "members"})", ""},
      {R"({"sign_up": "domains"})", ""},
      {R"({"sign_up": "domains", "domains": []})", ""},
      {R"({"sign_up": "domains", "domains": ["<b>team</b>"]})", ""},
      {R"({"sign_up": "domains", "domains": ["a.example", 7]})", ""},
      {R"({"sign_up": 1})", ""},
      {R"(["invited"])", ""},
      {R"({"error": "Not Found."})", ""},
  };
  for (const auto& [answer, footer] : rows) {
    EXPECT_EQ(sign_up_footer_text(Json::parse(answer)), footer) << answer;
  }
  // Longer than any domain name.
  const std::string long_name = std::string(250, 'a') + ".example";
  // The name is 250 + 8 = 258 characters, over the 253 that a written DNS name can have.
  EXPECT_EQ(sign_up_footer_text(
                Json::parse(R"({"sign_up": "domains", "domains": [")" + long_name + R"("]})")),
            "");
}

}  // namespace
}  // namespace orvix_desktop::account
