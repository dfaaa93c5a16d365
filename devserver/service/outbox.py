"""The development server's mail: nothing is sent. Each mail is kept (the newest MAX_OUTBOX)
for the test controls, and written to the log, codes included.
"""

from __future__ import annotations

import collections
import logging

from orvix_service.mail import MailError

log = logging.getLogger("devserver.service")

MAX_OUTBOX = 1000


class Outbox:
    def __init__(self):
        self.mails: collections.deque[dict] = collections.deque(maxlen=MAX_OUTBOX)
        self.failing = False  # set by a test control, to see what a failed send does

    async def send(self, mail: dict) -> None:
        if self.failing:
            raise MailError("the development server's mail is set to fail")
        self.mails.append(dict(mail))
        if mail["kind"] == "code":
            log.info("sign-in code for %s: %s", mail["to"], mail["code"])
        else:
            log.info("invitation to %s for room %s: %s", mail["to"], mail["room"], mail["url"])
