#include "loaders/srtp/srtp_library.h"

#include <gtest/gtest.h>
#include <srtp2/srtp.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

#include "loaders/testing/library_in_process.h"

namespace orvix_srtp {
namespace {

using orvix_testing::library_in_process;

// What libwebrtc does when a call is keyed, from a process that has not opened libsrtp yet: the
// first call opens it, a session made from a policy protects a packet and the other side's
// session takes it back. Gives 0, or the step that went wrong.
int first_keyed_round_trip() {
  if (library().loaded() || library_in_process("libsrtp2")) return 1;
  if (srtp_init() != srtp_err_status_ok) return 2;
  if (!library().loaded() || !library_in_process("libsrtp2.so")) return 3;

  unsigned char key[30] = {};
  for (int i = 0; i < 30; ++i) key[i] = static_cast<unsigned char>(i * 7 + 1);
  srtp_policy_t policy{};
  if (srtp_crypto_policy_set_from_profile_for_rtp(&policy.rtp, srtp_profile_aes128_cm_sha1_80) !=
          srtp_err_status_ok ||
      srtp_crypto_policy_set_from_profile_for_rtcp(&policy.rtcp, srtp_profile_aes128_cm_sha1_80) !=
          srtp_err_status_ok) {
    return 4;
  }
  policy.key = key;
  policy.window_size = 1024;
  policy.ssrc.type = ssrc_any_outbound;
  srtp_t sender = nullptr;
  if (srtp_create(&sender, &policy) != srtp_err_status_ok) return 5;
  policy.ssrc.type = ssrc_any_inbound;
  srtp_t receiver = nullptr;
  if (srtp_create(&receiver, &policy) != srtp_err_status_ok) return 6;

  // An RTP header (version 2, payload 96, sequence 1, ssrc 0x01020304) and 20 bytes, with room
  // for the authentication tag.
  unsigned char packet[64] = {0x80, 0x60, 0x00, 0x01, 0, 0, 0, 1, 1, 2, 3, 4};
  for (int i = 12; i < 32; ++i) packet[i] = static_cast<unsigned char>(i);
  unsigned char sent[64];
  std::copy(std::begin(packet), std::end(packet), std::begin(sent));
  int length = 32;
  if (srtp_protect(sender, sent, &length) != srtp_err_status_ok || length != 42) return 7;
  if (std::equal(sent + 12, sent + 32, packet + 12)) return 8;  // still in the clear
  if (srtp_unprotect(receiver, sent, &length) != srtp_err_status_ok || length != 32 ||
      !std::equal(sent, sent + 32, packet)) {
    return 9;
  }
  srtp_dealloc(sender);
  srtp_dealloc(receiver);
  return 0;
}

// In a process of its own, so that no earlier test has opened libsrtp yet.
TEST(SrtpLibrary, IsLoadedByTheFirstCallAndProtectsPackets) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(first_keyed_round_trip()), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvix_srtp
