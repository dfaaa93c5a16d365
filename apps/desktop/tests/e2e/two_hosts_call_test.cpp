// A team's service on two hosts, and one of them lost in the middle of a call: two orvix-service
// processes with the same config (each listening on its own loopback address, 127.0.0.2 and
// 127.0.0.3, as two machines would, over HTTPS with the team's certificate) on one PostgreSQL
// database, the media server reached by its URL and key, the mail to an SMTP sink. Two real
// programs sign in with `--server` host A and `--reserve` host B and meet in a call; host A is
// killed (SIGKILL). The call goes on, the programs' next requests reach host B, nobody is signed
// out, and leaving and joining the room again works. With host A back, both hosts tell the same
// rooms and the same call, nothing lost and nothing twice. Pictures of both screens after every
// step, and the servers' logs, are kept under build/test-artefacts/two-hosts-call.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/tests/e2e/child_process.h"
#include "apps/desktop/tests/e2e/person.h"
#include "apps/desktop/tests/e2e/sound.h"
#include "apps/desktop/tests/e2e/step_run.h"
#include "apps/desktop/tests/e2e/steps.h"
#include "apps/desktop/tests/e2e/stored_calls.h"
#include "apps/desktop/tests/e2e/team_servers.h"
#include "apps/desktop/tests/e2e/window_views.h"
#include "apps/desktop/tests/support/orvix_service.h"
#include "apps/desktop/tests/support/postgres_database.h"
#include "apps/desktop/tests/support/service_api.h"

namespace desktop_test {
namespace {

using namespace std::chrono_literals;

// The (id, name) of each room the service at `service` lists for `token`, in its order; none
// without an answer.
std::optional<std::vector<std::pair<std::string, std::string>>> rooms_listed(
    const std::string& service, const std::string& token) {
  const auto answer = service_request(service + "/api/rooms", "GET", {}, token);
  if (!answer || answer->first != 200) return std::nullopt;
  const auto rooms = nlohmann::json::parse(answer->second, nullptr, false);
  if (!rooms.is_array()) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> listed;
  for (const auto& room : rooms) {
    if (!room.is_object()) return std::nullopt;
    listed.emplace_back(room.value("id", ""), room.value("name", ""));
  }
  return listed;
}

// A certificate for both hosts' addresses, signed by itself: the programs and the test trust it
// as a team trusts its own certificate authority (the program fails over between HTTPS origins
// only).
bool make_certificate(const std::filesystem::path& certificate, const std::filesystem::path& key) {
  return run_to_end(
      {.argv = {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key.string(), "-out",
                certificate.string(), "-days", "2", "-subj", "/CN=Orvix test hosts", "-addext",
                "subjectAltName=IP:127.0.0.2,IP:127.0.0.3"}},
      30s);
}

// An environment variable set for as long as it lives.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* was = std::getenv(name)) earlier_ = was;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (earlier_) {
      setenv(name_, earlier_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> earlier_;
};

TEST(TwoHostsCall, HostAKilledMidCallThePeopleGoOnThroughHostBAndNothingIsLostOrDoubled) {
  if (const std::string why = end_to_end_unavailable(); !why.empty()) GTEST_SKIP() << why;
  if (!std::filesystem::exists("/usr/lib/postgresql/15/bin/postgres")) {
    GTEST_SKIP() << "PostgreSQL 15 is missing (postgresql-15)";
  }
  const auto folder =
      std::filesystem::temp_directory_path() / ("orvix-two-hosts-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  TeamServers team(folder);
  ASSERT_EQ(team.problem(), "");
  PostgresDatabase database(folder / "postgres");
  ASSERT_TRUE(database.running()) << "PostgreSQL did not start; see " << database.log();
  const auto certificate = folder / "hosts.pem", key = folder / "hosts.key";
  ASSERT_TRUE(make_certificate(certificate, key)) << "openssl made no certificate";
  // The test's own requests to the hosts trust it too.
  const ScopedVariable trusted("CURL_CA_BUNDLE", certificate.string());

  // The same config on both hosts: the same port, web origin and database; each listens on its
  // own address.
  const std::vector<std::string> people = {"alice@example.com", "bob@example.com"};
  auto options = team.service_options(folder / "host-a", people);
  options.host = "127.0.0.2";
  options.database_url = database.url();
  options.database_password_file = database.password_file();
  options.tls_certificate = certificate;
  options.tls_key = key;
  OrvixService host_a(options);
  ASSERT_TRUE(host_a.running()) << "host A did not start; see " << host_a.log();
  options.folder = folder / "host-b";
  options.host = "127.0.0.3";
  options.port = host_a.port();
  options.web_origin = host_a.url();
  OrvixService host_b(options);
  ASSERT_TRUE(host_b.running()) << "host B did not start; see " << host_b.log();
  const std::string a = host_a.url(), b = host_b.url();
  const std::vector<std::string> reserve = {"--reserve", b};

  Person alice("alice", folder, {"SSL_CERT_FILE=" + certificate.string()});
  ASSERT_EQ(alice.problem(), "");
  Person bob("bob", folder, {"SSL_CERT_FILE=" + certificate.string()});
  ASSERT_EQ(bob.problem(), "");
  StepRun run(std::filesystem::path(ORVIX_BINARY_DIR) / "test-artefacts" / "two-hosts-call",
              {&alice, &bob});

  run.step("1. both sign in on host A, host B their reserve, and meet in a new room", [&] {
    ASSERT_EQ(sign_in(alice, a, team.from_mail(), people[0], "Alice Adams", reserve), "");
    ASSERT_EQ(sign_in(bob, a, team.from_mail(), people[1], "Bob Brown", reserve), "");
  });

  std::string room;
  run.step("2. alice makes a room and calls into it; bob joins by its link",
           [&] { ASSERT_EQ(meet_in_new_room(alice, bob, "Team meeting", room), ""); });

  std::optional<DevAccount> alice_api;
  run.step("3. host A is killed; the call goes on and each still hears the other", [&] {
    ASSERT_FALSE(room.empty());
    host_a.kill_now();
    ASSERT_FALSE(service_request(a + "/api/health")) << "host A still answers";
    // Alice's own requests, as another program of hers would make them, go to host B.
    alice_api = sign_up(b, team.from_mail(), people[0]);
    ASSERT_TRUE(alice_api) << "host B did not sign alice in";
    std::vector<std::string> seen;
    EXPECT_TRUE(service_sees(b, room, alice_api->token, {"Alice Adams", "Bob Brown"}, seen))
        << "host B sees " << joined(seen) << " in the call";
    EXPECT_EQ(hear_each_other(alice, bob, folder), "");
    for (Person* person : {&alice, &bob}) {
      EXPECT_TRUE(person->wait_for(kCallWindow, "leave", 0ms))
          << person->name() << " left the call";
    }
  });

  run.step("4. alice leaves and joins again through host B, still signed in", [&] {
    ASSERT_TRUE(alice_api);
    ASSERT_TRUE(alice.click(kCallWindow, "leave"));
    ASSERT_TRUE(alice.wait_until_gone(kCallWindow, "", 15s)) << "alice's call window stayed";
    std::vector<std::string> seen;
    EXPECT_TRUE(service_sees(b, room, alice_api->token, {"Bob Brown"}, seen))
        << "host B sees " << joined(seen) << " in the call";
    ASSERT_TRUE(alice.wait_for(kHome, "call-room", 20s)) << "alice's home lists no room";
    // The program asks the service to let her in: host A is gone, so host B answers.
    ASSERT_TRUE(alice.open_link("orvix://join/" + room)) << "the link was not handed over";
    ASSERT_TRUE(alice.wait_for(kCallWindow, "leave", 20s)) << "alice's call window did not open";
    EXPECT_TRUE(service_sees(b, room, alice_api->token, {"Alice Adams", "Bob Brown"}, seen))
        << "host B sees " << joined(seen) << " in the call";
    EXPECT_GE(speech_heard(bob, alice, folder / "bob.wav"), kHeard) << "alice's speaker is silent";
    for (Person* person : {&alice, &bob}) {
      EXPECT_FALSE(person->wait_for(kSignIn, "", 0ms)) << person->name() << " was signed out";
      EXPECT_TRUE(person->running()) << person->name() << "'s program ended";
    }
  });

  run.step("5. host A is back: both hosts tell one room and one call of the two", [&] {
    ASSERT_TRUE(alice_api);
    ASSERT_TRUE(host_a.restart()) << "host A did not start again; see " << host_a.log();
    for (const std::string& host : {a, b}) {
      const auto listed = rooms_listed(host, alice_api->token);
      ASSERT_TRUE(listed) << host << " did not list alice's rooms";
      EXPECT_EQ(*listed, (std::vector<std::pair<std::string, std::string>>{{room, "Team meeting"}}))
          << "on " << host;
      std::vector<std::string> seen;
      EXPECT_TRUE(service_sees(host, room, alice_api->token, {"Alice Adams", "Bob Brown"}, seen))
          << host << " sees " << joined(seen) << " in the call";
    }
    EXPECT_EQ(times_stored(alice, room), 1) << "in alice's store";
    EXPECT_LE(times_stored(bob, room), 1) << "in bob's store";
  });

  run.step("6. both leave; the call is empty on both hosts", [&] {
    ASSERT_TRUE(alice_api);
    ASSERT_EQ(leave_call({&alice, &bob}), "");
    for (const std::string& host : {a, b}) {
      std::vector<std::string> seen;
      EXPECT_TRUE(service_sees(host, room, alice_api->token, {}, seen))
          << host << " still sees " << joined(seen) << " in the call";
    }
  });

  // Both hosts' logs have one name: kept under the hosts' own.
  const auto log_a = folder / "host-a.log", log_b = folder / "host-b.log";
  std::filesystem::copy_file(host_a.log(), log_a,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(host_b.log(), log_b,
                             std::filesystem::copy_options::overwrite_existing);
  run.finish("two hosts call", {log_a, log_b, database.log(), team.media_log()});
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace desktop_test
