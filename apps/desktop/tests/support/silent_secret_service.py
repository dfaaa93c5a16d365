"""A Secret Service that never answers: it takes the name org.freedesktop.secrets on the session
bus (DBUS_SESSION_BUS_ADDRESS) and drops every call made to it, as a keyring stuck behind an
unlock prompt that no one can see does. Prints "ready" once it owns the name; runs until it is
killed.
"""

import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.secrets"


def main() -> int:
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    unique = bus.get_unique_name()
    held = []  # the calls, kept so that none is ever answered or freed

    def swallow(connection, message, incoming):
        if (incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL
                and message.get_destination() in (NAME, unique)):
            held.append(message)
            return None
        return message

    bus.add_filter(swallow)
    loop = GLib.MainLoop()

    def acquired(connection, name):
        print("ready", flush=True)

    def lost(connection, name):
        print(f"could not own {name}", file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, acquired, lost)
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
