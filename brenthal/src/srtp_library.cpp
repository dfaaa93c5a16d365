#include "brenthal/src/srtp_library.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "pc/srtp_session.h"
#include "rtc_base/logging.h"
#include "rtc_base/ssl_stream_adapter.h"
#include "rtc_base/thread.h"

namespace brenthal {
namespace {

std::atomic<bool> held{false};

// Runs on the thread given to keep_srtp_initialised. The session is never freed: freeing it
// would let libwebrtc shut libsrtp down again.
void hold_srtp() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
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
  held.store(true);
}

}  // namespace

void keep_srtp_initialised(rtc::Thread& thread) {
  if (held.load()) return;
  thread.PostTask([] { hold_srtp(); });
}

bool srtp_initialisation_held() { return held.load(); }

}  // namespace brenthal
