"""Runs the service for a team:

    /usr/bin/python3 -m orvix_service --config /etc/orvix-service/config.toml

It logs to standard error (the journal under systemd): start, stop, mail sent or refused,
media server faults. Codes, tokens, keys and passwords never reach the log.
"""

from __future__ import annotations

import argparse
import asyncio
import logging
import signal
import sqlite3
import sys

from orvix_service import config as service_config
from orvix_service.program import run_server
from orvix_service.server import Service
from orvix_service.store import StoreUnavailable

log = logging.getLogger("orvix_service")


async def serve(config: service_config.Config) -> int:
    service = Service(config)
    await service.start()
    log.info("listening on %s (database %s, media server %s)", service.url,
             config.database_url or config.database, config.media_url)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for signum in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(signum, stop.set)
    try:
        await stop.wait()
    finally:
        await service.stop()
        log.info("stopped")
    return 0


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m orvix_service",
                                     description="The Orvix service for a team.")
    parser.add_argument("--config", required=True, help="the TOML config file")
    parser.add_argument("--verbose", action="store_true", help="also log debug lines")
    args = parser.parse_args(argv)
    logging.basicConfig(level=logging.WARNING, format="%(levelname)s %(name)s: %(message)s")
    logging.getLogger("orvix_service").setLevel(logging.DEBUG if args.verbose else logging.INFO)
    try:
        config = service_config.load(args.config)
    except service_config.ConfigError as e:
        print(f"orvix-service: {e}", file=sys.stderr)
        return 2
    try:
        return run_server("orvix-service", serve(config))
    except StoreUnavailable as e:  # a wrong URL or password, or a database that does not answer
        print(f"orvix-service: {e}", file=sys.stderr)
        return 2
    except (RuntimeError, sqlite3.Error) as e:  # a database it cannot open, or a newer one
        print(f"orvix-service: the database cannot be used: {e}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
