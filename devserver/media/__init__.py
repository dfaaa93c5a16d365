"""A small media server on loopback: signalling over WebSocket, aiortc peers, relayed media."""
