"""Local development server: the service API and a small media server, on loopback only."""
