// The failover loop over the two service origins: a decision phase that picks the origin to
// use (probing health when no choice holds), and a send phase that moves a failing request to
// the other origin when the failure looks like an origin failure.
#include "core/http/failover_state.h"
#include "core/http/service_client.h"

namespace orvix_core::http {
namespace {

using namespace std::chrono_literals;
using time_point = runtime::SteadyClock::time_point;

constexpr auto kReserveHold = 60s;
constexpr auto kNonePause = 1s;
constexpr auto kFailureMemory = 30s;

Choice choice_of(int index) { return index == 0 ? Choice::Primary : Choice::Reserve; }

// Stores a new choice; only while holding the choice lock.
void set_origin_choice(ServiceOrigins& origins, OriginChoice& state, Choice next, time_point now) {
  if (state.choice == Choice::None && next == Choice::None) {
    state.until = now + kNonePause;
    return;
  }
  if (state.choice != next || state.choice == Choice::None) state.recent_failures.clear();
  state.choice = next;
  switch (next) {
    case Choice::Primary:
      state.until.reset();
      origins.set_active(0);
      break;
    case Choice::Reserve:
      state.until = now + kReserveHold;
      origins.set_active(1);
      break;
    case Choice::None:
      state.until = now + kNonePause;
      break;
  }
}

enum class FailureKind { Other, Transport, Decode, Gateway, Redirect };

struct Failure {
  FailureKind kind = FailureKind::Other;
  bool connect = false;
};

Failure classify(const ServiceError& error) {
  if (const auto* transport = error.as<TransportError>()) {
    switch (transport->kind) {
      case TransportKind::Connect:
        return {FailureKind::Transport, true};
      case TransportKind::Timeout:
      case TransportKind::Request:
      case TransportKind::Body:
        return {FailureKind::Transport};
      case TransportKind::Decode:
        return {FailureKind::Decode};
      default:
        return {};
    }
  }
  if (const auto* refused = error.as<RequestError>()) {
    if (refused->status >= 502 && refused->status <= 504) return {FailureKind::Gateway};
    if (refused->status >= 300 && refused->status <= 399) return {FailureKind::Redirect};
  }
  return {};
}

}  // namespace

runtime::Awaitable<bool> ServiceClient::probe_origin_health(int index,
                                                            std::optional<TransportError>* why) {
  const auto& client = http_client(true);
  if (!client || origins_ == nullptr) co_return false;
  HttpRequest request;
  request.url = origins_->origin(index) + "/api/health";
  request.timeout = config_.probe_timeout;
  // Anything longer than "ok" is unhealthy; no need to read it.
  request.max_answer_bytes = 2;
  const auto answer = co_await (*client)->send(std::move(request));
  // An answer, even a sick one, is not a cause for "unreachable"; a failed connection is.
  if (!answer && answer.error().status == 0 && why != nullptr) *why = answer.error();
  co_return answer && answer->status == 200 && answer->body == "ok";
}

runtime::Awaitable<void> ServiceClient::restore_primary_origin(time_point hold,
                                                               std::shared_ptr<HttpClient> client) {
  (void)client;  // held so the failover client outlives the request that started this task
  if (!co_await probe_origin_health(0)) co_return;
  auto& state = origins_->failover();
  auto lock = co_await state.lock().lock();
  auto& choice = state.choice();
  if (choice.choice == Choice::Reserve && choice.until == hold) {
    set_origin_choice(*origins_, choice, Choice::Primary, clock_->now());
  }
}

runtime::Awaitable<ServiceResult> ServiceClient::send_failover_loop(
    ServiceRequest request, std::shared_ptr<HttpClient> client) {
  auto& origins = *origins_;
  auto& state = origins.failover();
  const bool retry = request.retry;
  const std::string& method = *request.method;
  const bool idempotent = method == "GET" || method == "HEAD";

  // Decision.
  int current = 0;
  for (int decision_count = 1;; ++decision_count) {
    Choice decision = Choice::None;
    std::optional<TransportError> cause;
    {
      auto lock = co_await state.lock().lock();
      auto& choice = state.choice();
      const auto now = clock_->now();
      if (choice.until && now < *choice.until) {
        decision = choice.choice;
      } else if (choice.choice == Choice::Primary) {
        decision = Choice::Primary;
      } else if (choice.choice == Choice::Reserve) {
        choice.until = now + kReserveHold;
        // The executor is awaited on its own: g++ 12 mishandles a co_await inside a larger
        // expression that also holds a temporary.
        auto executor = co_await runtime::asio::this_coro::executor;
        runtime::spawn(executor, restore_primary_origin(*choice.until, client));
        decision = Choice::Reserve;
      } else {
        std::optional<TransportError> why;
        if (co_await probe_origin_health(0, &why)) {
          decision = Choice::Primary;
        } else if (co_await probe_origin_health(1, &why)) {
          decision = Choice::Reserve;
        }
        choice.unreachable_cause = decision == Choice::None ? why : std::nullopt;
        set_origin_choice(origins, choice, decision, clock_->now());
      }
      if (decision == Choice::None) cause = choice.unreachable_cause;
    }
    if (decision != Choice::None) {
      current = decision == Choice::Primary ? 0 : 1;
      break;
    }
    if (!retry || decision_count >= 3) {
      co_return std::unexpected(ServiceError(Unreachable{std::move(cause)}));
    }
    co_await clock_->sleep_for(kNonePause);
  }

  // Send.
  bool moved = false;
  for (int attempt = 1;; ++attempt) {
    auto result =
        co_await send_request_with_retry(origins.origin(current), request, *client, false);
    if (result) {
      if (attempt > 1) {
        auto lock = co_await state.lock().lock();
        if (state.choice().choice == Choice::None) {
          set_origin_choice(origins, state.choice(), choice_of(current), clock_->now());
        }
      }
      co_return result;
    }
    const Failure failure = classify(result.error());
    if (failure.kind == FailureKind::Other) co_return result;

    // A 2xx answer that was not JSON reached the service and may have acted on it: only
    // requests without side effects are sent again.
    const bool may_repeat = failure.kind != FailureKind::Decode || idempotent;

    std::optional<int> target;
    {
      auto lock = co_await state.lock().lock();
      auto& choice = state.choice();
      const int failed = current;
      const int other = 1 - current;
      if (choice.choice == choice_of(other)) {
        target = other;
      } else if (choice.choice == Choice::None && choice.until && clock_->now() < *choice.until) {
        target.reset();
      } else {
        bool probe_other = true;
        bool failed_is_healthy = false;
        if (!failure.connect && co_await probe_origin_health(failed)) {
          failed_is_healthy = true;
          const auto now = clock_->now();
          std::erase_if(choice.recent_failures,
                        [&](const RecentFailure& entry) { return entry.expiry <= now; });
          const bool seen =
              std::any_of(choice.recent_failures.begin(), choice.recent_failures.end(),
                          [&](const RecentFailure& entry) {
                            return entry.method == method && entry.path == request.path;
                          });
          if (!seen) {
            if (choice.recent_failures.size() >= OriginChoice::kMaxRecentFailures) {
              choice.recent_failures.pop_front();
            }
            choice.recent_failures.push_back({request.path, method, now + kFailureMemory});
            probe_other = false;
          }
        }
        if (probe_other) {
          if (co_await probe_origin_health(other)) {
            target = other;
            set_origin_choice(origins, choice, choice_of(other), clock_->now());
          } else if (!failed_is_healthy) {
            set_origin_choice(origins, choice, Choice::None, clock_->now());
          }
          // When the failed origin's own probe said healthy, "none" is not stored: the next
          // requests would get "Can't reach Orvix" while that origin answers.
        }
      }
    }

    const bool resend_allowed = idempotent || failure.connect || (retry && may_repeat);
    if (!moved && resend_allowed && attempt < 3 && target) {
      current = *target;
      moved = true;
      continue;
    }
    const bool retryable = failure.kind == FailureKind::Transport ||
                           failure.kind == FailureKind::Gateway ||
                           (failure.kind == FailureKind::Decode && idempotent);
    if (retry && retryable && attempt <= 2) {
      co_await clock_->sleep_for(attempt * 500ms);
      continue;
    }
    co_return result;
  }
}

}  // namespace orvix_core::http
