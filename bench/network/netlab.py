"""Network namespaces for the network bench: a server host and impaired participant hosts.

Needs root (CI runs as root). Every name has the creating process's id in it, so two runs never
meet, and `Lab.close` removes every namespace, process and socket folder the lab made, also
when the run failed.

    server namespace S                       participant namespace Pk
    ------------------                       ------------------------
    lo      198.18.0.1/32  (the media server)
    tap Bk  198.18.k.1/24 <- wirefilter -> vde_switch <- tap Ak = bridge brk = veth vSk <-> vPk 198.18.k.2/24

The wirefilter between the switch of tap Ak and tap Bk delays, jitters and caps each direction
on its own ("LR" is the participant's upload, "RL" its download); nftables rules in Pk drop a
share of packets each way, or all of them for an outage. The addresses are the benchmarking
range, which is never routed, and live only inside these namespaces.

Nothing here is given outside text: names and numbers are made here, and every command is an
argument list.
"""

from __future__ import annotations

import dataclasses
import json
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SERVER_ADDRESS = "198.18.0.1"
COMMAND_LIMIT = 30.0  # seconds any one setup command may take (a loaded machine is slow)


def _run(*argv: str, input_text: str | None = None) -> None:
    done = subprocess.run(list(argv), timeout=COMMAND_LIMIT, input=input_text, text=True,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)}: {done.stderr.strip()[:300]}")


def needs_tools() -> str | None:
    """What is missing for a lab on this machine, or None."""
    if os.geteuid() != 0:
        return "network namespaces need root"
    for tool in ("ip", "nft", "vde_switch", "wirefilter"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed (scripts/install-deps installs it)"
    return None


@dataclasses.dataclass
class Faults:
    """One direction's faults: the participant's upload ("LR") or download ("RL")."""
    loss_percent: float = 0.0
    delay_ms: int = 0
    jitter_ms: int = 0
    bandwidth_bytes: int = 0  # per second; 0 is unlimited


@dataclasses.dataclass
class Host:
    index: int
    namespace: str
    address: str
    mgmt: pathlib.Path  # wirefilter's management socket
    down: bool = False


class Lab:
    def __init__(self, hosts: int):
        self.tag = f"ob{os.getpid()}"
        self.server_ns = f"{self.tag}s"
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix=f"orvix-netbench-{self.tag}-"))
        self.hosts: list[Host] = []
        self._processes: list[subprocess.Popen] = []
        self._switch_pids: list[pathlib.Path] = []
        self._namespaces: list[str] = []
        try:
            self._make(hosts)
        except BaseException:
            self.close()
            raise

    # ---- making and removing -----------------------------------------------------------------

    def _ns(self, name: str) -> None:
        _run("ip", "netns", "add", name)
        self._namespaces.append(name)
        _run("ip", "-n", name, "link", "set", "lo", "up")

    def _make(self, hosts: int) -> None:
        s = self.server_ns
        self._ns(s)
        _run("ip", "-n", s, "addr", "add", f"{SERVER_ADDRESS}/32", "dev", "lo")
        # Only tap B may answer for its address: were the bridge to answer ARP for it too (any
        # local address, by default), the host's packets would reach the server past the wire.
        _run(*_inside(s), "sysctl", "-q", "-w", "net.ipv4.conf.all.arp_ignore=1")
        for k in range(1, hosts + 1):
            self.hosts.append(self._make_host(k))

    def _make_host(self, k: int) -> Host:
        s, p = self.server_ns, f"{self.tag}p{k}"
        self._ns(p)
        # The participant's cable: a veth whose server end is bridged with tap A.
        _run("ip", "link", "add", f"{self.tag}v{k}", "type", "veth", "peer", "name", f"{self.tag}w{k}")
        _run("ip", "link", "set", f"{self.tag}v{k}", "netns", s, "name", f"vs{k}")
        _run("ip", "link", "set", f"{self.tag}w{k}", "netns", p, "name", "eth0")
        _run("ip", "-n", p, "addr", "add", f"198.18.{k}.2/24", "dev", "eth0")
        _run("ip", "-n", p, "link", "set", "eth0", "up")
        _run("ip", "-n", p, "route", "add", "default", "via", f"198.18.{k}.1")
        for tap in (f"ta{k}", f"tb{k}"):
            _run("ip", "-n", s, "tuntap", "add", "dev", tap, "mode", "tap")
            _run("ip", "-n", s, "link", "set", tap, "up")
        _run("ip", "-n", s, "link", "add", f"br{k}", "type", "bridge")
        for port in (f"vs{k}", f"ta{k}"):
            _run("ip", "-n", s, "link", "set", port, "master", f"br{k}")
        _run("ip", "-n", s, "link", "set", f"vs{k}", "up")
        _run("ip", "-n", s, "link", "set", f"br{k}", "arp", "off")
        _run("ip", "-n", s, "link", "set", f"br{k}", "up")
        _run("ip", "-n", s, "addr", "add", f"198.18.{k}.1/24", "dev", f"tb{k}")
        # The wire: tap A's switch, and a filter between it and tap B.
        switch = self.folder / f"switch{k}"
        pidfile = self.folder / f"switch{k}.pid"
        with open(self.folder / f"switch{k}.log", "w") as log:
            subprocess.run([*_inside(s), "vde_switch", "--daemon", "--hub",
                            "--tap", f"ta{k}", "--sock", str(switch), "--pidfile", str(pidfile)],
                           check=True, timeout=COMMAND_LIMIT, stdin=subprocess.DEVNULL,
                           stdout=log, stderr=log)
        self._switch_pids.append(pidfile)
        mgmt = self.folder / f"wire{k}.mgmt"
        with open(self.folder / f"wire{k}.log", "w") as log:
            # Its console reads standard input: a pipe held open and never written.
            self._processes.append(subprocess.Popen(
                [*_inside(s), "wirefilter", "-v", f"{switch}:tap://tb{k}",
                 "-M", str(mgmt), "-c", "30000"],
                stdin=subprocess.PIPE, stdout=log, stderr=log, start_new_session=True))
        _wait_for_path(mgmt)
        # The server's own address is reached over this cable, and answers go back on it.
        # Fixed neighbours: an outage drops ARP too, and the link must work again the moment
        # it is back.
        _run("ip", "-n", p, "neigh", "replace", f"198.18.{k}.1", "lladdr", _mac(s, f"tb{k}"),
             "dev", "eth0", "nud", "permanent")
        _run("ip", "-n", s, "neigh", "replace", f"198.18.{k}.2", "lladdr", _mac(p, "eth0"),
             "dev", f"tb{k}", "nud", "permanent")
        return Host(k, p, f"198.18.{k}.2", mgmt)

    def close(self) -> None:
        for process in self._processes:
            _end(process)
        for pidfile in self._switch_pids:
            try:
                os.kill(int(pidfile.read_text().strip()), signal.SIGTERM)
            except (OSError, ValueError):
                pass
        for name in reversed(self._namespaces):
            subprocess.run(["ip", "netns", "del", name], timeout=COMMAND_LIMIT,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._namespaces.clear()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # ---- processes in the namespaces -------------------------------------------------------

    def popen(self, namespace: str, argv: list[str], **kw) -> subprocess.Popen:
        """Starts `argv` in `namespace`; the lab ends it on close if it still runs."""
        process = subprocess.Popen([*_inside(namespace), *argv],
                                   start_new_session=True, **kw)
        self._processes.insert(0, process)  # ended before the wires
        return process

    def round_trip_ms(self, host: Host, count: int = 20) -> float | None:
        """The median round trip of small UDP probes from the host to the server's address and
        back, or None when none came back (each probe waits at most a second)."""
        echo = self.popen(self.server_ns, [sys.executable, "-c", _ECHO, SERVER_ADDRESS],
                          stdout=subprocess.PIPE, text=True)
        try:
            port = echo.stdout.readline().strip()
            out = subprocess.run([*_inside(host.namespace), sys.executable, "-c",
                                  _PROBE, SERVER_ADDRESS, port, str(count)],
                                 capture_output=True, text=True, timeout=count * 1.1 + 30)
        except subprocess.TimeoutExpired:
            return None
        finally:
            _end(echo)
        times = sorted(float(t) for t in out.stdout.split())
        return times[len(times) // 2] if times else None

    # ---- faults ---------------------------------------------------------------------------

    def set_faults(self, host: Host, up: Faults, down: Faults) -> None:
        """Sets both directions' faults at once; what is not given is cleared."""
        commands = []
        for side, f in (("LR", up), ("RL", down)):
            delay = f"{f.delay_ms}+{f.jitter_ms}U" if f.jitter_ms else str(f.delay_ms)
            commands += [f"delay {side}{delay}", f"bandwidth {side}{f.bandwidth_bytes}"]
        _mgmt(host.mgmt, commands)
        rules = ""
        for side, f in (("iifname", up), ("oifname", down)):
            if f.loss_percent:
                rules += f"{side} vs{host.index} numgen random mod 10000 < {round(f.loss_percent * 100)} drop\n"
        self._bridge_rules(host, "orvixloss", 0, rules)

    def set_bandwidth(self, host: Host, up_bytes: int, down_bytes: int) -> None:
        _mgmt(host.mgmt, [f"bandwidth LR{up_bytes}", f"bandwidth RL{down_bytes}"])

    def outage(self, host: Host, down: bool) -> None:
        """Drops every packet to and from the host (a cut cable: its link stays up) until
        called with False."""
        host.down = down
        self._bridge_rules(host, "orvixcut", -10,
                           f"iifname vs{host.index} drop\noifname vs{host.index} drop\n"
                           if down else "")

    def _bridge_rules(self, host: Host, table: str, priority: int, rules: str) -> None:
        """Replaces the rules of one table on the host's bridge, where packets pass between the
        host's cable and the wire: dropped there, they are lost on the way, and no sender is
        told (a drop in a host's own output chain fails its send instead)."""
        name = f"{table}{host.index}"
        _run(*_inside(self.server_ns), "nft", "-f", "-",
             input_text=f"table bridge {name}\ndelete table bridge {name}\n"
                        f"table bridge {name} {{\nchain forward {{\n"
                        f"type filter hook forward priority {priority}; policy accept;\n"
                        f"{rules}}}\n}}\n")


# A UDP echo on a free port of the given address (printed), for 60 s at most.
_ECHO = """
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind((sys.argv[1], 0)); s.settimeout(1)
print(s.getsockname()[1], flush=True)
end = time.monotonic() + 60
while time.monotonic() < end:
    try:
        data, peer = s.recvfrom(64)
    except socket.timeout:
        continue
    s.sendto(data, peer)
"""
# Sends COUNT probes 50 ms apart to ADDRESS PORT; prints each round trip in milliseconds.
_PROBE = """
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.settimeout(1)
for n in range(int(sys.argv[3])):
    sent = time.monotonic()
    s.sendto(str(n).encode(), (sys.argv[1], int(sys.argv[2])))
    try:
        while s.recv(64) != str(n).encode():
            pass
        print(round((time.monotonic() - sent) * 1000, 2))
    except socket.timeout:
        pass
    time.sleep(0.05)
"""


def _mgmt(path: pathlib.Path, commands: list[str]) -> None:
    """Sends commands to a wirefilter's management socket and reads its answers."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
        sock.settimeout(COMMAND_LIMIT)
        sock.connect(str(path))
        _read_prompt(sock)
        for command in commands:
            sock.sendall(command.encode() + b"\n")
            answer = _read_prompt(sock)
            if b"1000 Success" not in answer:
                raise RuntimeError(f"wirefilter refused {command!r}: {answer[-200:]!r}")


def _read_prompt(sock: socket.socket) -> bytes:
    got = b""
    end = time.monotonic() + COMMAND_LIMIT
    while not got.endswith(b"$ ") and time.monotonic() < end and len(got) < 65536:
        chunk = sock.recv(4096)
        if not chunk:
            break
        got += chunk
    return got


def _inside(namespace: str) -> list[str]:
    """The command prefix that runs a program in a namespace's network only: unlike `ip netns
    exec`, it mounts nothing, which takes seconds on a busy machine."""
    return ["nsenter", f"--net=/run/netns/{namespace}", "--"]


def _mac(namespace: str, device: str) -> str:
    done = subprocess.run(["ip", "-n", namespace, "-j", "link", "show", "dev", device],
                          capture_output=True, text=True, timeout=COMMAND_LIMIT, check=True)
    return json.loads(done.stdout)[0]["address"]


def _wait_for_path(path: pathlib.Path, limit: float = COMMAND_LIMIT) -> None:
    end = time.monotonic() + limit
    while not path.exists():
        if time.monotonic() > end:
            raise RuntimeError(f"{path} never appeared")
        time.sleep(0.05)


def _end(process: subprocess.Popen) -> None:
    if process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except OSError:
        pass
    try:
        process.wait(2)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except OSError:
            pass
        process.wait(2)
