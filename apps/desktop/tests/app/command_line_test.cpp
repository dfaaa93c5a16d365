/*
 * Checks the command line grammar with a table of named cases. Each case gives an argument list
 * and either the complete CommandLine it must produce or nothing when it must be refused; one
 * parameterized test runs parse_command_line() on it and compares.
 */
#include "apps/desktop/src/app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvix_desktop::app {
namespace {

struct ArgsCase {
  const char* name;
  std::vector<std::string_view> args;
  std::optional<CommandLine> expected;  // nothing: usage error
};

// GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const ArgsCase& c, std::ostream* out) { *out << c.name; }

class CommandLineGrammar : public testing::TestWithParam<ArgsCase> {};

TEST_P(CommandLineGrammar, ReadsOptionsOrRefusesThem) {
  const auto parsed = parse_command_line(GetParam().args);
  // For a refused line only the failure counts, not its wording.
  if (!GetParam().expected) {
    EXPECT_FALSE(parsed.has_value());
    return;
  }
  ASSERT_TRUE(parsed.has_value()) << parsed.error().detail;
  // The whole struct is compared, so an option that changes without being named in the case also
  // fails.
  EXPECT_EQ(*parsed, *GetParam().expected);
}

// Builds an expected value from the defaults plus one change, so a case states just what differs.
CommandLine with(auto change) {
  CommandLine line;
  change(line);
  return line;
}

// The last argument turns the case names into test names, so they must be unique and use letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineGrammar,
    testing::Values(
        ArgsCase{"none", {}, CommandLine{}},
        ArgsCase{"every_option",
                 {"--server", "https://s", "--reserve", "https://r", "--web", "https://w", "--name",
                  "Ann", "--room", "r1", "--camera", "--regular"},
                 CommandLine{"https://s", "https://r", "https://w", "Ann", "r1", true, true}},
        ArgsCase{"value_may_look_like_an_option", {"--name", "--camera"}, with([](CommandLine& l) {
                   // The argument after --name is taken as its value whatever it looks like, so
                   // camera stays false.
                   l.name = "--camera";
                 })},
        ArgsCase{"empty_value", {"--room", ""}, with([](CommandLine& l) { l.room = ""; })},
        ArgsCase{"later_value_wins", {"--room", "a", "--room", "b"}, with([](CommandLine& l) {
                   l.room = "b";
                 })},
        ArgsCase{
            "flag_twice", {"--camera", "--camera"}, with([](CommandLine& l) { l.camera = true; })},
        ArgsCase{"value_missing_at_end", {"--camera", "--name"}, std::nullopt},
        ArgsCase{"equals_form", {"--server=https://s"}, std::nullopt},
        ArgsCase{"positional", {"s"}, std::nullopt},
        // A room's web link, as a browser or the desktop entry hands it over.
        ArgsCase{"web_link",
                 {"HTTPS://orvix.example/?room=a", "http://x/"},
                 with([](CommandLine& l) {
                   // Schemes match in either letter case, but the link keeps its original
                   // spelling.
                   l.links = {"HTTPS://orvix.example/?room=a", "http://x/"};
                 })},
        ArgsCase{"web_scheme_alone", {"https://"}, std::nullopt},
        ArgsCase{"links_in_order",
                 {"orvix://join/a", "--camera", "YANTCALL://open/b"},
                 with([](CommandLine& l) {
                   // Options may stand between links without changing the order of the links.
                   l.camera = true;
                   l.links = {"orvix://join/a", "YANTCALL://open/b"};
                 })},
        ArgsCase{"scheme_alone", {"orvix:"}, std::nullopt},
        ArgsCase{"other_scheme", {"orvixx://join/a"}, std::nullopt},
        ArgsCase{"short_option", {"-h"}, std::nullopt}, ArgsCase{"help", {"--help"}, std::nullopt},
        ArgsCase{"other_case", {"--Server", "https://s"}, std::nullopt},
        ArgsCase{"unknown_after_valid", {"--camera", "--verbose"}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvix_desktop::app
