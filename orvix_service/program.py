"""What the commands that run a server share: the team service's and the development server's."""

from __future__ import annotations

import asyncio
import sys
import typing


def run_server(program: str, serving: typing.Coroutine[typing.Any, typing.Any, int]) -> int:
    """Runs `serving` to the exit status it gives. A server the system does not let start (its
    port taken, say) is told on standard error as "`program`: could not start: ...", status 1."""
    try:
        return asyncio.run(serving)
    except OSError as e:
        print(f"{program}: could not start: {e}", file=sys.stderr)
        return 1
