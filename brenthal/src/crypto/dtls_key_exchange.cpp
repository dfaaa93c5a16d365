/*
 * Adjusts new contexts made with DTLS_method(); a null context or one for another method is
 * returned untouched.
 */
#include "brenthal/src/crypto/dtls_key_exchange.h"

extern "C" SSL_CTX* __wrap_SSL_CTX_new(const SSL_METHOD* method) {
  SSL_CTX* context = __real_SSL_CTX_new(method);
  if (context != nullptr && method == DTLS_method()) {
    (void)SSL_CTX_set1_groups_list(context, brenthal::kDtlsGroups);
    SSL_CTX_set_options(context, SSL_OP_NO_TICKET | SSL_OP_CIPHER_SERVER_PREFERENCE);
  }
  return context;
}
