"""Starts the development server on loopback: python3 -m devserver [--help]."""

from __future__ import annotations

import argparse
import asyncio
import logging
import sys

from aiohttp import web

from devserver.media.server import MediaServer
from devserver.settings import MediaSettings, require_loopback


def parse_args(argv):
    defaults = MediaSettings.from_env()
    parser = argparse.ArgumentParser(prog="python3 -m devserver",
                                     description="Local development server on loopback.")
    parser.add_argument("--host", default="127.0.0.1", help="loopback address to bind")
    parser.add_argument("--media-port", type=int, default=defaults.port)
    parser.add_argument("--api-key", default=defaults.api_key,
                        help="media server API key (env ORVIX_DEVSERVER_API_KEY)")
    parser.add_argument("--api-secret", default=defaults.api_secret,
                        help="media server API secret (env ORVIX_DEVSERVER_API_SECRET)")
    return parser.parse_args(argv)


async def serve(args) -> None:
    host = require_loopback(args.host)
    media = MediaSettings(host=host, port=args.media_port, api_key=args.api_key,
                          api_secret=args.api_secret)
    runner = web.AppRunner(MediaServer(media).app(), access_log=None)
    await runner.setup()
    await web.TCPSite(runner, host, media.port).start()
    print(f"devserver: media server on ws://{host}:{media.port}", flush=True)
    try:
        await asyncio.Event().wait()
    finally:
        await runner.cleanup()


def main(argv=None) -> int:
    logging.basicConfig(level=logging.INFO, format="%(asctime)s %(name)s: %(message)s")
    args = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        asyncio.run(serve(args))
    except ValueError as e:
        print(f"devserver: {e}", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
