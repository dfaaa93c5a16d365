"""The run command: the devserver starts, then the program it names, pointed at the service."""

import os
import subprocess
import sys

import pytest

PROGRAM = ("import os, sys, urllib.request; args = sys.argv[1:]; "
           "health = urllib.request.urlopen(args[1] + '/api/health').read().decode(); "
           "print(args[0], args[2:3], os.environ.get('ORVIX_LOOPBACK_CANDIDATES'), health)")


@pytest.mark.parametrize("tls", [False, True])
def test_run_command_starts_the_program_against_the_devserver(pb, tmp_path, tls):
    command = [sys.executable, "-m", "devserver", "--media-port", "0", "--service-ports", "0", "0",
               "--control-port", "0", "--state-dir", str(tmp_path)] + (["--tls"] if tls else [])
    env = {k: v for k, v in os.environ.items() if k != "ORVIX_LOOPBACK_CANDIDATES"}
    run = subprocess.run(command + ["--", sys.executable, "-c", PROGRAM], capture_output=True,
                         text=True, timeout=60, env=env)
    assert run.returncode == 0, run.stderr
    server, reserve, loopback, health = run.stdout.splitlines()[-1].split(" ", 3)
    assert server == "--server" and health == "ok"
    # Its media server is on this machine: the program's calls gather loopback candidates.
    assert loopback == "1"
    # The reserve origin is handed over only with HTTPS, where the client can fail over.
    assert (reserve != "[]") == tls
    assert "devserver: service on" in run.stdout
