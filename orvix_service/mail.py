"""The service's mail: sign-in codes and invitations.

A mail is a dict: {"to", "kind": "code", "id", "code", "minutes"} (how long the code works) or
{"to", "kind": "invitation", "room", "room_name", "from", "url"}. `SmtpMailer` sends it by SMTP on a worker thread (smtplib blocks).
A mail that could not be sent raises `MailError`, which the service turns into an answer the
program shows. (The development server keeps its mail in `devserver.service.outbox` instead.)
"""

from __future__ import annotations

import asyncio
import dataclasses
import email.message
import email.utils
import logging
import smtplib
import ssl
import typing
import unicodedata

log = logging.getLogger("orvix_service.mail")

SMTP_TIMEOUT = 20


class MailError(Exception):
    pass


class Mailer(typing.Protocol):
    async def send(self, mail: dict) -> None: ...


def _one_line(text: str) -> str:
    """Text for a header: names are checked where they enter, but one kept from before that
    check must not break the mail."""
    return "".join(" " if unicodedata.category(c) in ("Cc", "Zl", "Zp") else c for c in text)


def compose(mail: dict, sender: str) -> email.message.EmailMessage:
    """The message for one mail: plain text, in the program's words."""
    message = email.message.EmailMessage()
    message["From"] = sender
    message["To"] = mail["to"]
    message["Date"] = email.utils.formatdate(localtime=False)
    message["Message-ID"] = email.utils.make_msgid(domain=sender.rpartition("@")[2] or None)
    if mail["kind"] == "code":
        message["Subject"] = f"Your Orvix sign-in code: {mail['code']}"
        message.set_content(
            f"Your sign-in code is {mail['code']}.\n\n"
            f"Type it in Orvix to sign in. The code works for {mail['minutes']} minutes and only "
            "once.\n\n"
            "If you did not ask for it, you can ignore this mail: nobody can sign in "
            "without the code.\n")
    else:
        who = _one_line(mail.get("from") or "Someone")
        room = _one_line(mail.get("room_name") or "a room")
        message["Subject"] = f"{who} invited you to {room} on Orvix"
        message.set_content(
            f"{who} invited you to the room \"{room}\" on Orvix.\n\n"
            f"Open this link to join:\n{mail['url']}\n\n"
            "The invitation works for 7 days.\n")
    return message


@dataclasses.dataclass
class SmtpSettings:
    host: str
    port: int = 587
    security: str = "starttls"  # "starttls", "tls" (implicit, usually port 465) or "none"
    user: str = ""
    password: str = dataclasses.field(default="", repr=False)
    sender: str = ""
    ca_file: str | None = None  # a CA bundle other than the system's, for a private relay

    def __post_init__(self):
        if self.security not in ("starttls", "tls", "none"):
            raise ValueError("mail security must be starttls, tls or none")


class SmtpMailer:
    def __init__(self, settings: SmtpSettings):
        self.settings = settings

    def _context(self) -> ssl.SSLContext:
        return ssl.create_default_context(cafile=self.settings.ca_file)

    def _send_now(self, message: email.message.EmailMessage, to: str) -> None:
        s = self.settings
        if s.security == "tls":
            client = smtplib.SMTP_SSL(s.host, s.port, timeout=SMTP_TIMEOUT,
                                      context=self._context())
        else:
            client = smtplib.SMTP(s.host, s.port, timeout=SMTP_TIMEOUT)
        with client:
            if s.security == "starttls":
                client.starttls(context=self._context())
            if s.user:
                client.login(s.user, s.password)
            # To the one address the service checked, whatever the headers hold.
            client.send_message(message, to_addrs=[to])

    async def send(self, mail: dict) -> None:
        message = compose(mail, self.settings.sender)
        try:
            await asyncio.to_thread(self._send_now, message, mail["to"])
        except (OSError, smtplib.SMTPException) as e:
            # The error's text names the relay's refusal, never the password or the code.
            log.warning("could not send the %s mail to %s: %s", mail["kind"], mail["to"],
                        type(e).__name__ + (f" {e.smtp_code}" if hasattr(e, "smtp_code") else ""))
            raise MailError(str(type(e).__name__)) from None
        log.info("sent the %s mail to %s", mail["kind"], mail["to"])
