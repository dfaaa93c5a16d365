"""An SMTP server on loopback that files every mail it is given, for the tests that run the team
service: the desktop fixture starts it and reads the sign-in codes from the mail.

    /usr/bin/python3 smtp_sink.py FOLDER

It takes a free port, prints "smtp sink on 127.0.0.1:PORT" once it listens, and writes each
mail whole to FOLDER/NNNNNN.eml (through a temporary name, so a reader never sees half of one)
until it is stopped. Debian's python3-aiosmtpd.
"""

from __future__ import annotations

import asyncio
import os
import pathlib
import signal
import sys

from aiosmtpd.smtp import SMTP

MAX_MAIL = 1024 * 1024


class Filer:
    def __init__(self, folder: pathlib.Path):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        name = self.folder / f"{self.count:06d}.eml"
        partial = name.with_suffix(".part")
        partial.write_bytes(envelope.content)
        os.replace(partial, name)
        return "250 OK"


async def serve(folder: pathlib.Path) -> None:
    filer = Filer(folder)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(filer, data_size_limit=MAX_MAIL,
                                                   hostname="sink.test"), "127.0.0.1", 0)
    port = server.sockets[0].getsockname()[1]
    print(f"smtp sink on 127.0.0.1:{port}", flush=True)
    stop = asyncio.Event()
    for signum in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(signum, stop.set)
    async with server:
        await stop.wait()


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: smtp_sink.py FOLDER", file=sys.stderr)
        return 2
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    asyncio.run(serve(folder))
    return 0


if __name__ == "__main__":
    sys.exit(main())
