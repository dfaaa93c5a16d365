"""The service's clock: real time plus an offset that tests may move forward."""

from __future__ import annotations

import time


class Clock:
    def __init__(self, start: float | None = None):
        self._offset = 0.0 if start is None else start - time.time()

    def now(self) -> float:
        return time.time() + self._offset

    def advance(self, seconds: float) -> None:
        self._offset += seconds

    def set(self, when: float) -> None:
        self._offset = when - time.time()
