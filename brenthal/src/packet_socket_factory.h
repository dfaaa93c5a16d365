// The packet sockets libwebrtc's connections send through: its own (BasicPacketSocketFactory's),
// except that a UDP socket hands on the notice of each packet it sent (SignalSentPacket, which
// reaches the worker thread's congestion controller as a posted task) inside a LazyWake scope,
// so that the notice does not wake a sleeping worker by itself (see lazy_wake.h).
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
