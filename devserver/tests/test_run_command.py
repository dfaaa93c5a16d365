"""The run command: the devserver starts, then the program it names, pointed at the service."""

import subprocess
import sys

import pytest

PROGRAM = ("import sys, urllib.request; args = sys.argv[1:]; "
           "health = urllib.request.urlopen(args[1] + '/api/health').read().decode(); "
           "print(args[0], args[2:3], health)")


@pytest.mark.parametrize("tls", [False, True])
def test_run_command_starts_the_program_against_the_devserver(pb, tmp_path, tls):
    command = [sys.executable, "-m", "devserver", "--media-port", "0", "--service-ports", "0", "0",
               "--control-port", "0", "--state-dir", str(tmp_path)] + (["--tls"] if tls else [])
    run = subprocess.run(command + ["--", sys.executable, "-c", PROGRAM], capture_output=True,
                         text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    server, reserve, health = run.stdout.splitlines()[-1].split(" ", 2)
    assert server == "--server" and health == "ok"
    # The reserve origin is handed over only with HTTPS, where the client can fail over.
    assert (reserve != "[]") == tls
    assert "devserver: service on" in run.stdout
