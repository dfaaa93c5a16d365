"""The client's own service API on loopback: e-mail code sign-in, rooms, access, joins, pokes."""
