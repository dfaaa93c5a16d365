// Signalling against a scripted server on loopback: the join, server messages,
// pings and their time-out, leave both ways, refusals and malformed frames.
#include "platform/livekit/signal_client.h"
#include "platform/livekit/signal_socket.h"
#include "platform/livekit/testing/run_coro.h"
#include "platform/livekit/tests/loopback_signal_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace livekit {
namespace {

namespace asio = boost::asio;
using test::LoopbackSignalServer;
using test::run_coro;
using test::ServerSession;
using namespace std::chrono_literals;

// Runs the client against a server whose side of each conversation is a coroutine written in the
// test, both on one io_context. A typical test opens a client, lets the script play, drains the
// message queue to its end and checks the last entry, which tells why the connection closed.
// Refused and failed connects are checked on the returned error instead. Protocol seconds are
// shortened to milliseconds so that ping timing can be tested quickly. The token is a recognisable
// text, so tests can find it in request targets and notice it in error messages.
constexpr std::string_view kToken = "tok.secret-value";

// Both ping values are in protocol seconds, which the client scales by the protocol_second option:
// an interval of 1 with protocol_second at 50 ms means a ping every 50 ms.
proto::SignalResponse join_response(int ping_interval = 0, int ping_timeout = 0) {
  proto::SignalResponse response;
  auto* join = response.mutable_join();
  join->mutable_room()->set_name("r1");
  join->mutable_participant()->set_sid("PA_1");
  join->mutable_participant()->set_identity("alice");
  join->set_subscriber_primary(true);
  join->set_ping_interval(ping_interval);
  join->set_ping_timeout(ping_timeout);
  return response;
}

proto::SignalResponse leave_response(proto::LeaveRequest::Action action,
                                     proto::DisconnectReason reason) {
  proto::SignalResponse response;
  response.mutable_leave()->set_action(action);
  response.mutable_leave()->set_reason(reason);
  return response;
}

class SignalClientTest : public ::testing::Test {
 protected:
  SignalOptions options() const {
    SignalOptions o;
    o.query.version = "0.1.0";
    o.connect_timeout = 2s;
    o.protocol_second = 20ms;
    return o;
  }

  // The scripted server is given the same io_, so driving the connect drives its script as well.
  Result<SignalClient::Opened> connect(const LoopbackSignalServer& server, SignalOptions o) {
    return run_coro(io_, SignalClient::connect(server.url(), kToken, std::move(o)));
  }

  // Every message up to and including the SignalClosed.
  std::vector<SignalMessage> read_all(SignalClient& client) {
    return run_coro(io_, drain(client.messages()));
  }

  // The queue is taken by value so that the coroutine frame keeps it alive across each suspension.
  // An empty result from next ends the loop.
  static asio::awaitable<std::vector<SignalMessage>> drain(std::shared_ptr<SignalMessages> queue) {
    std::vector<SignalMessage> out;
    while (auto message = co_await queue->next()) {
      out.push_back(std::move(*message));
    }
    co_return out;
  }

  // ADD_FAILURE is used because the ASSERT macros need a function returning void. The test goes on
  // with a default Error, so its own comparison may fail too.
  static Error closed_with(const std::vector<SignalMessage>& messages) {
    if (messages.empty() || !std::holds_alternative<SignalClosed>(messages.back())) {
      ADD_FAILURE() << "the messages do not end with SignalClosed";
      return {};
    }
    return std::get<SignalClosed>(messages.back()).error;
  }

  // Being a fixture member, it outlives the servers and clients that are locals of the test
  // bodies.
  asio::io_context io_;
};

TEST_F(SignalClientTest, JoinsWithTheQueryAndPassesServerMessagesOn) {
  LoopbackSignalServer server(io_, [](ServerSession& s) -> asio::awaitable<void> {
    co_await s.send(join_response());
    proto::SignalResponse update;
    update.mutable_update()->add_participants()->set_identity("bob");
    co_await s.send(update);
    // The script waits here for the client's request, which fixes the order of the messages: bob's
    // update first, then the answer with the echoed id, then the leave.
    auto request = co_await s.read();
    if (request && request->has_update_metadata()) {
      proto::SignalResponse answer;
      answer.mutable_request_response()->set_request_id(request->update_metadata().request_id());
      co_await s.send(answer);
    }
    co_await s.send(leave_response(proto::LeaveRequest::DISCONNECT, proto::ROOM_DELETED));
  });
  auto opened = connect(server, options());
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(opened->first.join().participant().identity(), "alice");
  ASSERT_EQ(server.targets().size(), 1u);
  EXPECT_EQ(server.targets()[0],
            "/rtc?access_token=tok.secret-value&auto_subscribe=1&adaptive_stream=0&sdk=cpp"
            "&version=0.1.0&protocol=15");

  proto::SignalRequest metadata;
  metadata.mutable_update_metadata()->set_request_id(7);
  opened->client->send(metadata);
  auto messages = read_all(*opened->client);
  // The four are the update, the request response, the leave and the closing SignalClosed. The
  // server's leave is passed on like other messages.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(std::get<proto::SignalResponse>(messages[0]).update().participants(0).identity(),
            "bob");
  EXPECT_EQ(std::get<proto::SignalResponse>(messages[1]).request_response().request_id(), 7u);
  EXPECT_EQ(std::get<proto::SignalResponse>(messages[2]).leave().reason(), proto::ROOM_DELETED);
  // The script ends after its leave and the close is reported as Unreachable, whereas a close
  // begun by the client through leave or abort is reported as Closed.
  EXPECT_EQ(closed_with(messages).kind, ErrorKind::Unreachable);
}

TEST_F(SignalClientTest, RefusedJoinsBecomeErrorsWithTheStatusTheReasonAndNoToken) {
  LoopbackSignalServer server(io_, [](ServerSession&) -> asio::awaitable<void> { co_return; });
  struct Row {
    int status;
    std::string body;
    std::string message;
  };
  // The prefix stops before the status, so each row gives the rest of the text. An empty body
  // leaves out the colon as well: "(status 404)". CR and LF each become a space, hence the two
  // spaces before "forged", which keeps the message on one line. A body of 300 characters is cut
  // to 200.
  const std::string prefix = "the media server refused the join (status ";
  for (const Row& row : std::vector<Row>{
           // A client error is explained by the validate answer, the token taken out of it.
           {401, "invalid token: " + std::string(kToken), "401): invalid token: [token]"},
           {403, "no permission\r\nforged: line", "403): no permission  forged: line"},
           {404, "", "404)"},
           {401, std::string(300, 'x'), "401): " + std::string(200, 'x')},
           // A server error is not about the join: no reason is asked for.
           {500, "database down", "500)"},
       }) {
    // The server's list grows across the rows, so each row compares with the length before its own
    // connect: one more entry for 401, none for 500.
    const auto validations = server.validations().size();
    server.refuse_with(row.status, row.body);
    auto opened = connect(server, options());
    ASSERT_FALSE(opened) << row.status;
    EXPECT_EQ(opened.error().kind, ErrorKind::Refused);
    EXPECT_EQ(opened.error().status, row.status);
    // A 404 is also of kind Refused but does not count as an authentication refusal.
    EXPECT_EQ(opened.error().is_auth_refusal(), row.status == 401 || row.status == 403);
    EXPECT_EQ(opened.error().message, prefix + row.message);
    EXPECT_EQ(server.validations().size() - validations, row.status < 500 ? 1u : 0u);
  }
  ASSERT_FALSE(server.validations().empty());
  // The validate request repeats the query of the join, token included.
  EXPECT_EQ(server.validations()[0],
            "/rtc/validate?access_token=tok.secret-value&auto_subscribe=1&adaptive_stream=0"
            "&sdk=cpp&version=0.1.0&protocol=15");
}

TEST_F(SignalClientTest, FirstMessageMustBeTheJoin) {
  struct Row {
    std::optional<proto::SignalResponse> first;
    ErrorKind kind;
    std::string_view message;
  };
  proto::SignalResponse update;
  // The call is made for its side effect: it selects update as the message kind even though the
  // update stays empty.
  update.mutable_update();
  // A leave in place of the join is a refusal that carries the server's reason, while another
  // message kind is a protocol error. The row with no message makes the server stay silent.
  std::vector<Row> rows = {
      {update, ErrorKind::Protocol, "the media server did not answer the join"},
      {leave_response(proto::LeaveRequest::DISCONNECT, proto::JOIN_FAILURE), ErrorKind::Refused,
       "the media server turned the join down (JoinFailure)"},
      {std::nullopt, ErrorKind::Timeout, "the media server did not answer the join in time"},
  };
  for (const auto& row : rows) {
    LoopbackSignalServer server(io_, [&](ServerSession& s) -> asio::awaitable<void> {
      if (row.first) {
        co_await s.send(*row.first);
      }
      co_await s.read();  // until the client gives up
    });
    auto o = options();
    // The silent row has to wait out the whole time-out, so it is kept short. The other two rows
    // are decided by the message they receive.
    o.connect_timeout = 100ms;
    auto opened = connect(server, o);
    ASSERT_FALSE(opened) << row.message;
    EXPECT_EQ(opened.error().kind, row.kind);
    EXPECT_EQ(opened.error().message, row.message);
  }
}

TEST_F(SignalClientTest, PingsKeepTheConnectionAndSilenceEndsIt) {
  for (bool answer : {true, false}) {
    // Declared before the server because the script counts into it by reference.
    int pings = 0;
    LoopbackSignalServer server(io_, [&](ServerSession& s) -> asio::awaitable<void> {
      co_await s.send(join_response(1, 3));  // every 50 ms, time-out after 150 ms
      while (auto request = co_await s.read()) {
        if (!request->has_ping_req()) {
          continue;
        }
        EXPECT_GT(request->ping_req().timestamp(), 0);
        // Eight pings at 50 ms take about 400 ms, well past the 150 ms time-out, so reaching the
        // eighth shows that the answers keep extending the connection. The script then ends it
        // with a leave, which gives the test a definite finish.
        if (++pings == 8 && answer) {
          co_await s.send(leave_response(proto::LeaveRequest::RESUME, proto::MIGRATION));
          co_return;
        }
        if (answer) {
          proto::SignalResponse pong;
          pong.mutable_pong_resp()->set_last_ping_timestamp(request->ping_req().timestamp());
          co_await s.send(pong);
        }
      }
    });
    auto o = options();
    o.protocol_second = 50ms;
    auto opened = connect(server, o);
    ASSERT_TRUE(opened);
    auto messages = read_all(*opened->client);
    if (answer) {
      EXPECT_EQ(pings, 8) << "answered pings keep the connection";
      // These are the leave and the SignalClosed. The seven pongs sent before them must not reach
      // the queue.
      ASSERT_EQ(messages.size(), 2u) << "pongs stay inside";
      EXPECT_EQ(std::get<proto::SignalResponse>(messages[0]).leave().action(),
                proto::LeaveRequest::RESUME);
    } else {
      EXPECT_EQ(closed_with(messages).kind, ErrorKind::Timeout);
      // About three pings fit into 150 ms at one every 50 ms. The bounds leave room for timer
      // jitter, but more than four would mean that silence did not end the connection in time.
      EXPECT_GE(pings, 1);
      EXPECT_LE(pings, 4);
    }
  }
}

TEST_F(SignalClientTest, ClientLeaveSendsTheReasonAndCloses) {
  // The script writes here by reference, so it is declared before the server. It stays empty if
  // the connection ends before a request arrives.
  std::optional<proto::SignalRequest> seen;
  LoopbackSignalServer server(io_, [&](ServerSession& s) -> asio::awaitable<void> {
    co_await s.send(join_response());
    seen = co_await s.read();
  });
  auto opened = connect(server, options());
  ASSERT_TRUE(opened);
  run_coro(io_, opened->client->leave(DisconnectReason::ClientInitiated));
  auto messages = read_all(*opened->client);
  ASSERT_TRUE(seen && seen->has_leave());
  // The client's own DisconnectReason has to arrive as the matching protocol value, with the
  // action filled in by leave itself.
  EXPECT_EQ(seen->leave().reason(), proto::CLIENT_INITIATED);
  EXPECT_EQ(seen->leave().action(), proto::LeaveRequest::DISCONNECT);
  EXPECT_EQ(closed_with(messages).kind, ErrorKind::Closed);
  run_coro(io_, opened->client->leave(DisconnectReason::ClientInitiated));  // closed: nothing
}

TEST_F(SignalClientTest, MalformedFramesAreSkippedAndOversizedOnesEndTheConnection) {
  LoopbackSignalServer server(io_, [](ServerSession& s) -> asio::awaitable<void> {
    co_await s.send(join_response());
    // Both unreadable frames go out before a valid update, so bob's arrival proves that the client
    // went on reading after them.
    co_await s.send_bytes("\xff\xff\xff", true);
    co_await s.send_bytes("hello", false);
    proto::SignalResponse update;
    update.mutable_update()->add_participants()->set_identity("bob");
    co_await s.send(update);
    // One byte over the limit is the smallest frame that must be turned away.
    co_await s.send_bytes(std::string(kMaxSignalFrameBytes + 1, '\0'), true);
    // Keeps the server's side open, so that the client is the one to end the connection and the
    // error kind comes from the frame size, not from a server that went away.
    co_await s.read();
  });
  auto opened = connect(server, options());
  ASSERT_TRUE(opened);
  auto messages = read_all(*opened->client);
  // Only the update and the SignalClosed are there; the skipped frames leave no entry in the
  // queue.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(std::get<proto::SignalResponse>(messages[0]).has_update());
  EXPECT_EQ(closed_with(messages).kind, ErrorKind::Protocol);
}

TEST_F(SignalClientTest, ResumeAsksForTheSessionAndTakesTheReconnectAnswer) {
  LoopbackSignalServer server(io_, [](ServerSession& s) -> asio::awaitable<void> {
    proto::SignalResponse reconnect;
    // The server answers with reconnect where a new session would get a join, and connect has to
    // accept it as the first message.
    reconnect.mutable_reconnect()->set_last_message_seq(3);
    co_await s.send(reconnect);
    co_await s.read();
  });
  auto o = options();
  o.query.resume_sid = "PA_7";
  auto opened = connect(server, o);
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_TRUE(opened->first.has_reconnect());
  // The resume parameters come after the usual query, so checking the end of the target is enough.
  EXPECT_TRUE(server.targets().at(0).ends_with("&reconnect=1&sid=PA_7"));
  opened->client->abort();
  // Unlike leave, abort is not awaited; the queue still ends with a SignalClosed of kind Closed.
  EXPECT_EQ(closed_with(read_all(*opened->client)).kind, ErrorKind::Closed);
}

TEST_F(SignalClientTest, UnreachableServerFailsAsUnreachable) {
  // Kept outside the block because the server is destroyed at its end, which leaves an address
  // with a port it no longer listens on.
  std::string url;
  {
    LoopbackSignalServer gone(io_, [](ServerSession&) -> asio::awaitable<void> { co_return; });
    url = gone.url();
  }
  auto opened = run_coro(io_, SignalClient::connect(url, kToken, options()));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind, ErrorKind::Unreachable);
  // This flag separates a plain connection failure from a rejected certificate; both have the kind
  // Unreachable.
  EXPECT_FALSE(opened.error().certificate_refused);
}

TEST_F(SignalClientTest, SecureConnectionsCheckTheCertificateAndTheHost) {
  auto identity = test::make_loopback_identity();
  LoopbackSignalServer server(
      io_,
      [](ServerSession& s) -> asio::awaitable<void> {
        co_await s.send(join_response());
        co_await s.read();
      },
      identity);
  std::string ca = ::testing::TempDir() + "livekit-loopback-ca.pem";
  {
    // The server's own certificate serves as the CA file. It is written before any variable is
    // changed, so an early return from the ASSERT leaves the environment untouched.
    std::FILE* file = std::fopen(ca.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fwrite(identity.certificate_pem.data(), 1, identity.certificate_pem.size(), file);
    std::fclose(file);
  }
  // The trust variables, put back as they were at the end.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
  for (const char* name : {"SSL_CERT_FILE", "CURL_CA_BUNDLE"}) {
    // The value is copied because later setenv calls may invalidate the pointer from getenv. An
    // unset variable is kept as nullopt, apart from one set to an empty text.
    const char* value = std::getenv(name);
    saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  // Trust and host name are tested separately: the last row trusts the CA and still fails, because
  // the certificate does not cover localhost.
  struct Row {
    const char* trusted_by;  // the variable naming the CA; null: the CA is not trusted
    std::string host;
    bool joins;
  };
  // The WebSocket trusts the same CA bundles as the service's HTTPS client.
  for (const auto& row : std::vector<Row>{{nullptr, "127.0.0.1", false},
                                          {"SSL_CERT_FILE", "127.0.0.1", true},
                                          {"CURL_CA_BUNDLE", "127.0.0.1", true},
                                          {"SSL_CERT_FILE", "localhost", false}}) {
    // Each row starts from the same state, whatever the machine has set. In the CURL_CA_BUNDLE row
    // SSL_CERT_FILE still names a missing file, so the join shows that the second variable is
    // honoured by itself.
    unsetenv("CURL_CA_BUNDLE");
    setenv("SSL_CERT_FILE", "/nonexistent", 1);
    if (row.trusted_by != nullptr) setenv(row.trusted_by, ca.c_str(), 1);
    const std::string name = row.trusted_by ? row.trusted_by : "untrusted";
    // Built by hand because the host varies by row while the port stays that of the one server.
    std::string url = "wss://" + row.host + ":" + std::to_string(server.port());
    auto opened = run_coro(io_, SignalClient::connect(url, kToken, options()));
    // The checks in this loop are EXPECTs: an ASSERT would return from the test before the
    // variables are put back.
    EXPECT_EQ(opened.has_value(), row.joins) << row.host << " " << name;
    if (opened) {
      opened->client->abort();
      read_all(*opened->client);
    } else {
      EXPECT_EQ(opened.error().kind, ErrorKind::Unreachable) << opened.error().message;
      // Told apart from a server that is not there, so that the person reads why.
      EXPECT_TRUE(opened.error().certificate_refused) << row.host << " " << name;
      // The log gets OpenSSL's reason, not only "certificate verify failed".
      if (row.trusted_by == nullptr) {
        // Only the untrusted row is checked for this text, since the localhost row is refused over
        // the host name.
        EXPECT_NE(opened.error().message.find("(self-signed certificate)"), std::string::npos)
            << opened.error().message;
      }
    }
  }
  // Variables that were unset before are removed again, not set to an empty value.
  for (const auto& [name, value] : saved) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::remove(ca.c_str());
}

}  // namespace
}  // namespace livekit
