// The packet sockets libwebrtc's connections send through: its own (BasicPacketSocketFactory's),
// except that a UDP socket hands on the notice of each packet it sent (SignalSentPacket, for the
// worker thread's congestion controller) inside a LazyWake scope. The scope kept the notice from
// waking a sleeping worker when it was a thread of its own; with the worker on the network
// thread (webrtc.h) the notice runs at once on the sending thread, so the scope makes no
// difference any more (lazy_wake.h).
//
// Made on any thread; used, like libwebrtc's, on the network thread only.

#pragma once

#include <memory>

#include "api/packet_socket_factory.h"
#include "rtc_base/socket_factory.h"

namespace brenthal {

// `sockets` (the network thread's socket server) outlives the factory.
[[nodiscard]] std::unique_ptr<rtc::PacketSocketFactory> make_packet_socket_factory(
    rtc::SocketFactory& sockets);

}  // namespace brenthal
