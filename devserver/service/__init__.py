"""The client's own service API, on loopback: sign-in by e-mail code, rooms, access, joins, pokes."""
