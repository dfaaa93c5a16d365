// OpenSSL without its clean-up at exit, for the whole test program.
//
// The process's HTTP workers outlive every test (as they outlive every App in the program), so a
// request a test left running may still be starting curl and OpenSSL when the process exits.
// OpenSSL's own clean-up at exit then frees its tables under that thread, which crashed test
// programs whose every case had passed. OpenSSL reads this choice at its first initialisation,
// which is why it is made before main.
#include <openssl/crypto.h>

namespace {

const bool kNoCleanUpAtExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

}  // namespace
