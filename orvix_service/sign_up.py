"""Who may have an account on this service: the `[accounts]` table of its config.

    [accounts]
    sign_up = "invited"      # "anyone", "domains", "addresses" or "invited"
    domains = ["example.org"]
    addresses = ["ann@example.org"]

- "anyone": every address that can receive the code.
- "domains": addresses of the listed domains, and the listed addresses.
- "addresses": the listed addresses only.
- "invited" (the default): people a room's owner invited by e-mail, while the invitation is
  open, and the listed addresses (the people who start the team and invite the rest).

Whoever has an account already may always sign in again. A refused address gets a 403 with a
sentence for the person, before any code is made or mail sent. The program learns which rule
holds from `GET /api/auth/sign-up` (`describe`), to tell people on its sign-in window.
"""

from __future__ import annotations

import dataclasses
import re

RULES = ("anyone", "domains", "addresses", "invited")
DEFAULT_RULE = "invited"
MAX_LISTED = 10_000
DOMAIN = re.compile(r"^(?=.{1,253}$)([a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z]{2,63}$")
ADDRESS = re.compile(r"^[^@\s]{1,64}@[^@\s]+\.[^@\s]+$")

REFUSED = ("This e-mail address cannot sign in to this Orvix service. Ask the person who runs "
           "it for an invitation.")


@dataclasses.dataclass(frozen=True)
class SignUpPolicy:
    rule: str = DEFAULT_RULE
    domains: frozenset = frozenset()
    addresses: frozenset = frozenset()

    def needs_invitation_lookup(self, email: str) -> bool:
        return self.rule == "invited" and email not in self.addresses

    def allows(self, email: str, has_account: bool, invited: bool) -> bool:
        """`email` in lower case; `invited`: it holds an open invitation to a room."""
        if has_account or self.rule == "anyone" or email in self.addresses:
            return True
        if self.rule == "domains":
            return email.rsplit("@", 1)[-1] in self.domains
        return self.rule == "invited" and invited

    def describe(self) -> dict:
        """What the program is told: the rule, and the domains when they are the rule."""
        answer = {"sign_up": self.rule}
        if self.rule == "domains":
            answer["domains"] = sorted(self.domains)
        return answer


ANYONE = SignUpPolicy(rule="anyone")


def from_table(table: dict) -> SignUpPolicy:
    """The policy of an `[accounts]` table; ValueError names the setting at fault."""
    rule = table.get("sign_up", DEFAULT_RULE)
    if rule not in RULES:
        raise ValueError("accounts.sign_up must be one of " + ", ".join(f'"{r}"' for r in RULES))

    def listed(key: str, pattern: re.Pattern, what: str) -> frozenset:
        values = table.get(key, [])
        if not isinstance(values, list) or len(values) > MAX_LISTED:
            raise ValueError(f"accounts.{key} must be a list of at most {MAX_LISTED}")
        kept = set()
        for value in values:
            if not isinstance(value, str) or not pattern.match(value.strip().lower()):
                raise ValueError(f"accounts.{key}: {value!r} is not {what}")
            kept.add(value.strip().lower())
        return frozenset(kept)

    policy = SignUpPolicy(rule=rule, domains=listed("domains", DOMAIN, "a domain"),
                          addresses=listed("addresses", ADDRESS, "an e-mail address"))
    if rule == "domains" and not policy.domains:
        raise ValueError('accounts.sign_up is "domains" but accounts.domains lists none')
    if rule == "addresses" and not policy.addresses:
        raise ValueError('accounts.sign_up is "addresses" but accounts.addresses lists none')
    return policy
