"""What the server writes while a person uses it: its own lines by default, everything with
--verbose."""

import asyncio
import signal
import sys

import aiohttp
import pytest

from orvix_service import tokens
from devserver.tests.conftest import async_test
from devserver.tests.rtc_client import Participant, closing, wait_for


async def _lines_until(stream, prefix: str) -> str:
    while line := (await stream.readline()).decode():
        if line.startswith(prefix):
            return line[len(prefix):].strip()
    raise AssertionError(f"the server never wrote {prefix!r}")


async def _one_call(pb, verbose: bool, state_dir) -> list[str]:
    """Starts the server, asks for a sign-in code, has alice and bob meet and talk in r1, stops
    the server as Ctrl+C does; gives the lines it wrote to stderr."""
    server = await asyncio.create_subprocess_exec(
        sys.executable, "-m", "devserver", "--media-port", "0", "--service-ports", "0", "0",
        "--control-port", "0", "--state-dir", str(state_dir), "--api-key", "devkey",
        "--api-secret", "s3cret", *(["--verbose"] if verbose else []),
        stdout=asyncio.subprocess.PIPE, stderr=asyncio.subprocess.PIPE)
    lines = []

    async def read_log():
        while line := await server.stderr.readline():
            lines.append(line.decode().rstrip("\n"))

    log = asyncio.ensure_future(read_log())
    try:
        media = await _lines_until(server.stdout, "devserver: media server on ")
        service = (await _lines_until(server.stdout, "devserver: service on ")).split()[0]
        async with aiohttp.ClientSession() as http:
            async with http.post(service + "/api/auth/request", headers={"X-Orvix": "1"},
                                 json={"email": "alice@example.org", "app": True}) as answer:
                assert answer.status == 200
        token = lambda who: tokens.mint_token("devkey", "s3cret", who, "r1", name=who.title())
        alice = Participant(pb, media, token("alice"))
        bob = Participant(pb, media, token("bob"), trickle=True)
        async with closing(alice, bob):
            await alice.connect()
            await alice.negotiate_publisher()
            await bob.connect()
            await bob.negotiate_publisher()
            mic = await alice.publish_audio("alice-mic")
            await wait_for(lambda: bob.audio_peaks.get(mic.sid, 0) > 1000, what="alice's audio")
            await bob.close()
            await wait_for(lambda: "bob" not in alice.participants or
                           alice.participants["bob"].state == pb.ParticipantInfo.DISCONNECTED,
                           what="bob leaves")
        await wait_for(lambda: any("alice left r1" in line for line in lines),
                       what="the server notes alice's leave")
    finally:
        server.send_signal(signal.SIGINT)
        assert await asyncio.wait_for(server.wait(), 10) == 0
    await log
    return lines


@pytest.mark.parametrize("verbose", [False, True])
@async_test
async def test_a_call_is_a_few_lines_unless_verbose(pb, tmp_path, verbose):
    lines = await _one_call(pb, verbose, tmp_path)
    text = "\n".join(lines)
    # What a person needs is there either way: the code to sign in, who came and went.
    for needed in ("sign-in code for alice@example.org: ", "alice joined r1", "bob joined r1",
                   "bob left r1", "alice left r1"):
        assert needed in text, text
    libraries = [line for line in lines if " aioice." in line or " aiortc." in line]
    if verbose:
        assert libraries, text
    else:
        assert libraries == [] and len(lines) <= 8, text
