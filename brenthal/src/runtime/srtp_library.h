// Keeps libsrtp initialised from the first peer-connection factory to the end of the process.
//
// libwebrtc initialises libsrtp when an SRTP session is keyed while none exists, and shuts it
// down when the last session goes. Initialising runs libsrtp's cipher self-tests: some 50-70 ms
// on the network thread, between the DTLS handshake and the first SRTP or SCTP packet. Without a
// hold, every connection made after the previous call had closed paid them again. One keyed
// session held for the life of the process makes that cost a one-time one, paid on a thread of
// the caller's choice rather than on the network thread of a connection being set up.

#pragma once

namespace rtc {
class Thread;
}

namespace brenthal {

// Posts the hold's creation to `thread` unless it exists already, and returns at once. Cheap
// after the first time; any thread. A task dropped because `thread` stopped first is retried by
// the next call.
void keep_srtp_initialised(rtc::Thread& thread);

// True once the hold exists (libsrtp is initialised and stays so). Any thread.
[[nodiscard]] bool srtp_initialisation_held();

}  // namespace brenthal
