"""Settings of the development server, read from the command line and the environment.

The media server's API key and secret default to the well-known development pair
"devkey"/"secret" that local media servers use; set ORVIX_DEVSERVER_API_KEY and
ORVIX_DEVSERVER_API_SECRET (or --api-key/--api-secret) to use others.
"""

from __future__ import annotations

import dataclasses
import ipaddress
import os

DEFAULT_API_KEY = "devkey"
DEFAULT_API_SECRET = "secret"


@dataclasses.dataclass
class MediaSettings:
    host: str = "127.0.0.1"
    port: int = 7880
    api_key: str = DEFAULT_API_KEY
    api_secret: str = DEFAULT_API_SECRET
    ping_interval: int = 10
    ping_timeout: int = 20
    # Seconds a participant whose socket dropped is kept so that it can resume.
    resume_window: float = 15.0
    # Seconds a fresh join waits for its answer, as with a distant or busy media server; the
    # others see the newcomer meanwhile.
    join_delay: float = 0.0

    @classmethod
    def from_env(cls, env=os.environ) -> "MediaSettings":
        s = cls()
        s.api_key = env.get("ORVIX_DEVSERVER_API_KEY", s.api_key)
        s.api_secret = env.get("ORVIX_DEVSERVER_API_SECRET", s.api_secret)
        return s

    def keys(self) -> dict[str, str]:
        return {self.api_key: self.api_secret}


# The benchmarking range: never routed, used here only inside network namespaces that the
# network bench makes, where the server is one host and the impaired participants others.
BENCH_NETWORK = ipaddress.ip_network("198.18.0.0/15")


def require_loopback(host: str) -> str:
    """Returns `host` when it names a loopback address (or one of the benchmarking range),
    else raises ValueError."""
    if host == "localhost":
        return host
    try:
        address = ipaddress.ip_address(host)
        if address.is_loopback or address in BENCH_NETWORK:
            return host
    except ValueError:
        pass
    raise ValueError(f"the development server binds only loopback addresses, not {host!r}")


def is_bench_address(host: str) -> bool:
    try:
        return ipaddress.ip_address(host) in BENCH_NETWORK
    except ValueError:
        return False


def url_host(host: str) -> str:
    """The host as it is written in a URL (IPv6 addresses in brackets)."""
    return f"[{host}]" if ":" in host else host
