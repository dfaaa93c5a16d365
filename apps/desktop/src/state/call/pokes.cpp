/*
 * Sends the user's pokes and turns each answer into a notice and a short-lived state in
 * `call.poked`. Spawning puts a task among the Call's requests; the task posts through the host,
 * then re-enters the Call by its weak handle to apply the answer. When the answer leaves a state,
 * the same task sleeps and then erases it; otherwise it ends at once.
 */
#include "apps/desktop/src/state/call/pokes.h"

#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "core/http/service_request.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {
namespace {

namespace http = orvix_core::http;

// The strings, session and host come by value because the coroutine runs on after its caller has
// returned; the App is held by reference and must outlive it.
kit::Task<void> post_poke_request(kit::App& app, kit::WeakEntity<Call> call,
                                  std::shared_ptr<CallHost> host, shell::Session session,
                                  std::string path, std::string principal, std::string name) {
  http::Json body = http::Json::object();
  // Copied, not moved: `principal` is needed again as the key of the state, once after the answer
  // and once after the sleep.
  body["principal"] = principal;
  // The request is made apart from the co_await: g++ 12 mishandles temporaries (here the
  // arguments) that live across a suspension.
  auto posting = host->post_to_service(app, std::move(session), std::move(path), std::move(body));
  auto result = co_await std::move(posting);
  bool kept = false;
  // False means the Call went away while the request ran, so there is nothing left to show the
  // answer in.
  if (!app.update_weak(call, [&](Call& c, kit::Context<Call>& cx) {
        kept = apply_poke_result(c, result, name, principal, cx);
      })) {
    co_return;
  }
  // A failure, or a person already in the call, leaves no state and so needs no timer.
  if (!kept) co_return;
  co_await kit::sleep(app.executor(), kPokeStateLifetime);
  // The Call may have gone during the sleep too, so the weak handle is tried again; a miss is
  // simply ignored.
  app.update_weak(call, [&](Call& c, kit::Context<Call>& cx) {
    c.poked.erase(principal);
    cx.notify();
  });
}

// Reads a flag strictly: a missing key, a 1 or the string "true" all count as false, and no type
// error is thrown.
bool is_true(const http::Json& answer, const char* key) {
  auto it = answer.find(key);
  return it != answer.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

void spawn_poke_request(Call& call, std::string principal, std::string name,
                        kit::Context<Call>& cx) {
  std::string path = "/rooms/" + http::encode_path_segment(call.room) + "/poke";
  // Finished tasks are removed only here, at the next poke, which keeps the list from growing with
  // each poke sent.
  std::erase_if(call.requests, [](const kit::TaskHandle<void>& task) { return task.done(); });
  call.requests.push_back(
      cx.app().spawn(post_poke_request(cx.app(), cx.weak_entity(), call.host, call.session,
                                       std::move(path), std::move(principal), std::move(name))));
}

// The checks run in order, so "reached" wins if an answer sets both flags. An answer that is no
// object, or has neither flag true, counts as not in a call.
bool apply_poke_result(Call& call, const http::ServiceResult& result, const std::string& name,
                       const std::string& principal, kit::Context<Call>& cx) {
  std::optional<PokeState> state;
  std::string text;
  bool alert = false;
  if (!result) {
    text = fmt::format("Couldn't poke {}: {}", name, result.error().text());
    alert = true;
  } else if (result->is_object() && is_true(*result, "reached")) {
    state = PokeState::Reached;
    text = fmt::format("{} is poked", name);
  } else if (result->is_object() && is_true(*result, "here")) {
    text = fmt::format("{} is in the call already", name);
  } else {
    state = PokeState::NotInCall;
    text = fmt::format("Can't reach {}: not in a call", name);
  }
  // Logged before the notice below, which moves `text` away.
  logging::logger(logging::Target::Call)
      ->info("poke: {} principal={} state={}", text, principal,
             state ? std::to_string(static_cast<int>(*state)) : std::string("none"));
  if (state) {
    call.poked[principal] = *state;
  } else {
    // Without a new state an older one must go as well: someone shown as not in a call may now be
    // reported as here.
    call.poked.erase(principal);
  }
  show_call_notice(call, Notice{.text = std::move(text), .action = {}, .alert = alert}, cx);
  return state.has_value();
}

}  // namespace orvix_desktop::call
