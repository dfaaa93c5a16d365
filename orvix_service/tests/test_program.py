"""A server command whose port is taken ends at once with one sentence and status 1; one that
ran ends with its own status."""

from __future__ import annotations

import asyncio
import socket

from orvix_service.program import run_server


async def listen_on(port: int) -> int:
    server = await asyncio.start_server(lambda reader, writer: None, "127.0.0.1", port)
    server.close()
    await server.wait_closed()
    return 0


def test_a_taken_port_is_one_sentence_and_exit_1(capsys):
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        status = run_server("orvix-service", listen_on(taken.getsockname()[1]))
    err = capsys.readouterr().err
    assert status == 1
    assert err.startswith("orvix-service: could not start: ") and err.count("\n") == 1, err
    assert run_server("orvix-service", listen_on(0)) == 0
    assert capsys.readouterr().err == ""
