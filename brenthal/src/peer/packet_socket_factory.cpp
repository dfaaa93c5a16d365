/*
 * Makes libwebrtc's packet sockets, replacing only the creation of UDP sockets; the rest is
 * inherited from BasicPacketSocketFactory. CreateUdpSocket opens and binds a plain socket, then
 * wraps it in a LazyNoticeUdpSocket, whose two send methods run inside a LazyWake scope.
 */
#include "brenthal/src/peer/packet_socket_factory.h"

#include <sys/socket.h>

#include "brenthal/src/runtime/lazy_wake.h"
#include "p2p/base/basic_packet_socket_factory.h"
#include "rtc_base/async_udp_socket.h"
#include "rtc_base/logging.h"

namespace brenthal {
namespace {

class LazyNoticeUdpSocket final : public rtc::AsyncUDPSocket {
 public:
  using rtc::AsyncUDPSocket::AsyncUDPSocket;

  // libwebrtc's socket signals the sent packet before it returns.
  int Send(const void* data, size_t size, const rtc::PacketOptions& options) override {
    LazyWake lazy;
    return rtc::AsyncUDPSocket::Send(data, size, options);
  }
  int SendTo(const void* data, size_t size, const rtc::SocketAddress& address,
             const rtc::PacketOptions& options) override {
    LazyWake lazy;
    return rtc::AsyncUDPSocket::SendTo(data, size, address, options);
  }
};

class PacketSocketFactory final : public rtc::BasicPacketSocketFactory {
 public:
  explicit PacketSocketFactory(rtc::SocketFactory& sockets)
      : rtc::BasicPacketSocketFactory(&sockets), sockets_(sockets) {}

  rtc::AsyncPacketSocket* CreateUdpSocket(const rtc::SocketAddress& address, uint16_t min_port,
                                          uint16_t max_port) override {
    // Owned here until the wrapper takes it, so the early returns below close the socket.
    std::unique_ptr<rtc::Socket> socket(sockets_.CreateSocket(address.family(), SOCK_DGRAM));
    if (!socket) return nullptr;
    if (!bind(*socket, address, min_port, max_port)) {
      RTC_LOG(LS_ERROR) << "UDP bind failed with error " << socket->GetError();
      return nullptr;
    }
    // The wrapper takes over the bound socket, and the caller owns the wrapper.
    return new LazyNoticeUdpSocket(socket.release());
  }

 private:
  // Without a range the system picks the port; with one, the first free port in it.
  static bool bind(rtc::Socket& socket, const rtc::SocketAddress& address, uint16_t min_port,
                   uint16_t max_port) {
    if (min_port == 0 && max_port == 0) return socket.Bind(address) >= 0;
    // The counter is an int because a uint16_t could never pass a max_port of 65535 and the loop
    // would not end. The range includes both ends: 50000 to 50010 gives up to 11 tries. With
    // min_port above max_port nothing is tried and the bind fails.
    for (int port = min_port; port <= max_port; ++port)
      if (socket.Bind(rtc::SocketAddress(address.ipaddr(), port)) >= 0) return true;
    return false;
  }

  rtc::SocketFactory& sockets_;
};

}  // namespace

std::unique_ptr<rtc::PacketSocketFactory> make_packet_socket_factory(rtc::SocketFactory& sockets) {
  return std::make_unique<PacketSocketFactory>(sockets);
}

}  // namespace brenthal
