"""Forwards one loopback port of a participant's namespace to the media server's signalling.

    python3 tcp_forward.py SERVER_HOST SERVER_PORT

Prints the loopback port it listens on. The room client takes unencrypted signalling from this
computer only, so our engine's person joins through this forwarder: its signalling still
crosses the impaired link (the forwarder's own connection does), and its media goes to the
server's address as the server's candidates say. Ends by itself after RUN_LIMIT seconds.
"""

from __future__ import annotations

import asyncio
import sys

RUN_LIMIT = 600


async def _pipe(reader: asyncio.StreamReader, writer: asyncio.StreamWriter) -> None:
    try:
        while data := await reader.read(65536):
            writer.write(data)
            await writer.drain()
    except (ConnectionError, OSError):
        pass
    finally:
        writer.close()


async def main(host: str, port: int) -> None:
    async def forward(reader, writer):
        try:
            up_reader, up_writer = await asyncio.open_connection(host, port)
        except OSError:
            writer.close()
            return
        await asyncio.gather(_pipe(reader, up_writer), _pipe(up_reader, writer))

    server = await asyncio.start_server(forward, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await asyncio.sleep(RUN_LIMIT)


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1], int(sys.argv[2])))
