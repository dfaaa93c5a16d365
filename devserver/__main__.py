"""Starts the development server on loopback, and optionally the program pointed at it.

    python3 -m devserver [options] [-- PROGRAM [ARGS...]]

With a program, it is started once the server is up, with --server (and, under --tls,
--reserve) added to its arguments, and the server stops when the program ends.

Once it listens it prints one line per address, which tests that ask for free ports (0)
read back:
    devserver: media server on ws://127.0.0.1:7880
    devserver: service on http://127.0.0.1:7890 (reserve http://127.0.0.1:7891)
    devserver: test controls on http://127.0.0.1:7892
    devserver: CA certificate in PATH            (only with --tls or --media-tls)
    devserver: model catalogue in PATH           (when the build's speech models are there)
"""

from __future__ import annotations

import argparse
import asyncio
import logging
import os
import pathlib
import signal
import sys

from devserver import log_setup
from devserver.models import find_speech_models
from devserver.settings import MediaSettings, require_loopback
from devserver.stack import Devserver, DevserverSettings, default_state_dir
from orvix_service.program import run_server

# Seconds the program started with the server has to end after the server is told to stop.
CHILD_STOP_LIMIT = 0.5


def parse_args(argv):
    program = []
    if "--" in argv:
        cut = argv.index("--")
        argv, program = argv[:cut], argv[cut + 1:]
    media = MediaSettings.from_env()
    parser = argparse.ArgumentParser(prog="python3 -m devserver",
                                     description="Local development server on loopback.")
    parser.add_argument("--host", default="127.0.0.1", help="loopback address to bind")
    parser.add_argument("--media-port", type=int, default=media.port)
    parser.add_argument("--service-ports", type=int, nargs=2, default=[7890, 7891],
                        metavar=("PRIMARY", "RESERVE"))
    parser.add_argument("--control-port", type=int, default=7892,
                        help="test controls: sign-in codes, clock, origin switch")
    parser.add_argument("--tls", action="store_true",
                        help="serve the service over HTTPS with a certificate made at start")
    parser.add_argument("--media-tls", action="store_true",
                        help="give programs the media server on wss:// with a certificate of "
                             "the same authority as --tls")
    parser.add_argument("--state-dir", type=pathlib.Path, default=default_state_dir(),
                        help="where the CA certificate and keys are written under --tls or "
                             "--media-tls")
    parser.add_argument("--speech-models", type=pathlib.Path, default=None,
                        help="the build's speech-models folder to serve (default: found beside "
                             "the program's build, else build/speech-models)")
    parser.add_argument("--api-key", default=media.api_key,
                        help="media server API key (env ORVIX_DEVSERVER_API_KEY)")
    parser.add_argument("--api-secret", default=media.api_secret,
                        help="media server API secret (env ORVIX_DEVSERVER_API_SECRET)")
    parser.add_argument("--join-delay", type=float, default=0.0, metavar="SECONDS",
                        help="answer each fresh join to a room only after this pause, as a "
                             "distant media server does")
    parser.add_argument("--verbose", action="store_true",
                        help="also log every library's info lines (aioice's ICE checks, aiortc)")
    args = parser.parse_args(argv)
    args.program = program
    if args.speech_models is None:
        args.speech_models = find_speech_models(program, pathlib.Path(__file__).resolve().parent.parent)
    return args


async def serve(args) -> int:
    media = MediaSettings(host=args.host, port=args.media_port, api_key=args.api_key,
                          api_secret=args.api_secret, join_delay=max(0.0, args.join_delay))
    server = Devserver(DevserverSettings(media=media, service_ports=tuple(args.service_ports),
                                         control_port=args.control_port, tls=args.tls,
                                         media_tls=args.media_tls,
                                         state_dir=args.state_dir,
                                         speech_models=args.speech_models))
    await server.start()
    primary, reserve = server.origins.urls()
    print(f"devserver: media server on {server.media_url}", flush=True)
    print(f"devserver: service on {primary} (reserve {reserve})", flush=True)
    print(f"devserver: test controls on {server.control_url}", flush=True)
    if server.ca_path:
        print(f"devserver: CA certificate in {server.ca_path}", flush=True)
    if server.catalogue_path:
        print(f"devserver: model catalogue in {server.catalogue_path}", flush=True)
    # Ctrl+C and SIGTERM end the server within a couple of seconds whatever its clients hold:
    # stopping is bounded (Devserver.stop), and a signal never interrupts it halfway.
    stopping = asyncio.Event()
    loop = asyncio.get_running_loop()
    for signum in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(signum, stopping.set)
    try:
        if not args.program:
            await stopping.wait()
            return 0
        extra = ["--server", primary] + (["--reserve", reserve] if args.tls else [])
        env = dict(os.environ)
        if server.ca_path:
            env["SSL_CERT_FILE"] = str(server.ca_path)
            env["CURL_CA_BUNDLE"] = str(server.ca_path)
        if server.catalogue_path:
            env["ORVIX_MODEL_CATALOGUE"] = str(server.catalogue_path)
            # Development models go to a folder of their own, never over the user's real ones.
            if "ORVIX_MODELS_DIR" not in env and "YANTCALL_MODELS_DIR" not in env:
                env["ORVIX_MODELS_DIR"] = str(pathlib.Path(args.state_dir) / "models")
        # The media server is on this machine: the program's calls gather loopback candidates.
        env["ORVIX_LOOPBACK_CANDIDATES"] = "1"
        # The program and its arguments are passed as a list: no shell reads them.
        child = await asyncio.create_subprocess_exec(*args.program, *extra, env=env)
        ended = asyncio.ensure_future(child.wait())
        told = asyncio.ensure_future(stopping.wait())
        await asyncio.wait([ended, told], return_when=asyncio.FIRST_COMPLETED)
        told.cancel()
        if not ended.done():
            await _end_child(child, ended)
            return 0
        return ended.result()
    finally:
        await server.stop()


async def _end_child(child, ended) -> None:
    """Asks the program to end, and ends it if it has not within CHILD_STOP_LIMIT."""
    child.terminate()
    try:
        await asyncio.wait_for(asyncio.shield(ended), CHILD_STOP_LIMIT)
    except asyncio.TimeoutError:
        child.kill()
        await ended


def main(argv=None) -> int:
    args = parse_args(sys.argv[1:] if argv is None else argv)
    log_setup.configure(args.verbose)
    try:
        require_loopback(args.host)
    except ValueError as e:
        print(f"devserver: {e}", file=sys.stderr)
        return 2
    try:
        return run_server("devserver", serve(args))
    except KeyboardInterrupt:
        return 0


def exit_now(code: int) -> None:
    """Ends the process once the server has stopped, without the interpreter's own teardown
    (its modules, aiortc's threads), which alone takes a second or more on a busy machine:
    everything the server held is closed by then, and it keeps nothing once stopped."""
    logging.shutdown()
    sys.stdout.flush()
    sys.stderr.flush()
    os._exit(code)


if __name__ == "__main__":
    exit_now(main())
