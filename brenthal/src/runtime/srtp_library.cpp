#include "brenthal/src/runtime/srtp_library.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "pc/srtp_session.h"
#include "rtc_base/logging.h"
#include "rtc_base/ssl_stream_adapter.h"
#include "rtc_base/thread.h"

namespace brenthal {
namespace {

std::atomic<bool> held{false};
// The hold, never freed: freeing it would let libwebrtc shut libsrtp down again. Kept here so
// that it, and what libsrtp allocated for it, stays reachable to the end of the process; a leak
// checker then sees memory in use rather than lost.
std::atomic<cricket::SrtpSession*> held_session{nullptr};
std::atomic<bool> posted{false};  // a hold's creation is on its way to its thread

// At exit, lets a creation in progress finish first: libsrtp's initialisation loads and sets up
// NSS, and a process that ended under it had NSS's own clean-up free what was still in use
// ("free(): invalid pointer"). Bounded, for a task its thread will never run.
void finish_before_exit() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (posted.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Runs on the thread given to keep_srtp_initialised.
void hold_srtp() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  struct Done {
    ~Done() { posted.store(false); }
  } done;
  if (held.load()) return;
  auto* session = new cricket::SrtpSession();
  // AES-CM-128 with HMAC-SHA1-80: 16 bytes of key and 14 of salt. The key protects nothing:
  // the session never sees a packet.
  const std::array<uint8_t, 30> key{};
  if (!session->SetSend(rtc::kSrtpAes128CmSha1_80, key.data(), key.size(), {})) {
    RTC_LOG(LS_WARNING) << "libsrtp could not be kept initialised";
    delete session;
    return;
  }
  held_session.store(session);
  held.store(true);
}

}  // namespace

void keep_srtp_initialised(rtc::Thread& thread) {
  if (held.load()) return;
  static std::once_flag at_exit;
  std::call_once(at_exit, [] { std::atexit(finish_before_exit); });
  posted.store(true);
  thread.PostTask([] { hold_srtp(); });
}

bool srtp_initialisation_held() { return held.load(); }

}  // namespace brenthal
