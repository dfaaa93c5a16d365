/*
 * Defines the libsrtp functions libwebrtc calls under their own C names and sends each through a
 * table of pointers found in the opened library. One macro list of names gives Table its fields
 * and its look-ups, so the two cannot drift apart. Nearly every forwarder goes through call(),
 * which gets the field, the value to return without a library, and the arguments;
 * srtp_set_user_data has no result and tests its field itself. A failure is seen in the returned
 * status or null pointer, so callers have to check it before using any output.
 */
#include "loaders/srtp/srtp_library.h"

#include <srtp2/auth.h>
#include <srtp2/srtp.h>

#include <string>
#include <vector>

#include "loaders/dlopen/function_table.h"

namespace orvix_srtp {
namespace {

// Every libsrtp function libwebrtc calls.
#define ORVIX_SRTP_FUNCTIONS(X)                    \
  X(srtp_create)                                   \
  X(srtp_crypto_policy_set_from_profile_for_rtcp) \
  X(srtp_crypto_policy_set_from_profile_for_rtp)  \
  X(srtp_dealloc)                                  \
  X(srtp_get_user_data)                            \
  X(srtp_init)                                     \
  X(srtp_install_event_handler)                    \
  X(srtp_protect)                                  \
  X(srtp_protect_rtcp)                             \
  X(srtp_replace_auth_type)                        \
  X(srtp_set_user_data)                            \
  X(srtp_shutdown)                                 \
  X(srtp_unprotect)                                \
  X(srtp_unprotect_rtcp)                           \
  X(srtp_update)

// Its fields bear the names of the libsrtp functions, so &T::srtp_create is the loaded pointer
// while a bare srtp_create is the forwarder below. The file to open comes from the macro
// ORVIX_SRTP_LIBRARY, which has to expand to something a std::string can be made from.
struct Table {
  ORVIX_SRTP_FUNCTIONS(ORVIX_DLOPEN_FIELD)

  static std::vector<std::string> libraries() { return {ORVIX_SRTP_LIBRARY}; }
  void find(orvix_dlopen::FunctionFinder& finder) { ORVIX_SRTP_FUNCTIONS(ORVIX_DLOPEN_FIND) }

  static constexpr orvix_dlopen::Sentences kSentences{
      .not_opened = "libsrtp could not be loaded ({}); install it to make calls.",
      .missing_functions =
          "The installed libsrtp lacks functions this program needs ({}); "
          "install the libsrtp it was built with.",
  };
};

using ProcessTable = orvix_dlopen::ProcessTable<Table>;

const Table& table() { return ProcessTable::get().table; }

}  // namespace

const orvix_dlopen::ProcessLibrary& library() { return orvix_dlopen::kProcessLibrary<Table>; }

}  // namespace orvix_srtp

// The libsrtp functions themselves, as libwebrtc sees them: each forwards to the loaded
// function, or fails the way libsrtp does when it could not be loaded.
using orvix_dlopen::call;
using T = orvix_srtp::Table;

extern "C" {

// Without the library `session` is not written here, so its value means nothing unless the status
// is srtp_err_status_ok.
srtp_err_status_t srtp_create(srtp_t* session, const srtp_policy_t* policy) {
  return call(&T::srtp_create, srtp_err_status_fail, session, policy);
}
// Kept apart from the RTP variant because one profile can give the two different policies: with a
// 32-bit tag profile, libsrtp still uses an 80-bit tag for RTCP.
srtp_err_status_t srtp_crypto_policy_set_from_profile_for_rtcp(srtp_crypto_policy_t* policy,
                                                               srtp_profile_t profile) {
  return call(&T::srtp_crypto_policy_set_from_profile_for_rtcp, srtp_err_status_fail, policy,
              profile);
}
srtp_err_status_t srtp_crypto_policy_set_from_profile_for_rtp(srtp_crypto_policy_t* policy,
                                                              srtp_profile_t profile) {
  return call(&T::srtp_crypto_policy_set_from_profile_for_rtp, srtp_err_status_fail, policy,
              profile);
}
srtp_err_status_t srtp_dealloc(srtp_t s) { return call(&T::srtp_dealloc, srtp_err_status_fail, s); }
void* srtp_get_user_data(srtp_t ctx) { return call(&T::srtp_get_user_data, nullptr, ctx); }
srtp_err_status_t srtp_init(void) { return call(&T::srtp_init, srtp_err_status_fail); }
srtp_err_status_t srtp_install_event_handler(srtp_event_handler_func_t func) {
  return call(&T::srtp_install_event_handler, srtp_err_status_fail, func);
}
// Works in place: on success the packet is encrypted in the caller's buffer and `len_ptr` grows by
// the tag, so the buffer needs room beyond the packet. With an 80-bit tag, a 12-byte header and 20
// bytes of payload go in as 32 and come out as 42. On failure the buffer may still hold plain
// media, so the caller must not send it.
srtp_err_status_t srtp_protect(srtp_t ctx, void* rtp_hdr, int* len_ptr) {
  return call(&T::srtp_protect, srtp_err_status_fail, ctx, rtp_hdr, len_ptr);
}
srtp_err_status_t srtp_protect_rtcp(srtp_t ctx, void* rtcp_hdr, int* pkt_octet_len) {
  return call(&T::srtp_protect_rtcp, srtp_err_status_fail, ctx, rtcp_hdr, pkt_octet_len);
}
srtp_err_status_t srtp_replace_auth_type(const srtp_auth_type_t* ct, srtp_auth_type_id_t id) {
  return call(&T::srtp_replace_auth_type, srtp_err_status_fail, ct, id);
}
// A null field means there is no loaded function, and the call then does nothing;
// srtp_get_user_data answers null in that case.
void srtp_set_user_data(srtp_t ctx, void* data) {
  if (const auto fn = orvix_srtp::table().srtp_set_user_data) fn(ctx, data);
}
srtp_err_status_t srtp_shutdown(void) { return call(&T::srtp_shutdown, srtp_err_status_fail); }
// The reverse of srtp_protect on the same buffer: a length of 42 with a 10-byte tag comes back as
// 32. Any status but srtp_err_status_ok means the packet was not authenticated and must be
// dropped.
srtp_err_status_t srtp_unprotect(srtp_t ctx, void* srtp_hdr, int* len_ptr) {
  return call(&T::srtp_unprotect, srtp_err_status_fail, ctx, srtp_hdr, len_ptr);
}
srtp_err_status_t srtp_unprotect_rtcp(srtp_t ctx, void* srtcp_hdr, int* pkt_octet_len) {
  return call(&T::srtp_unprotect_rtcp, srtp_err_status_fail, ctx, srtcp_hdr, pkt_octet_len);
}
srtp_err_status_t srtp_update(srtp_t session, const srtp_policy_t* policy) {
  return call(&T::srtp_update, srtp_err_status_fail, session, policy);
}

}  // extern "C"
