"""Speech-model files on the test-control address, and the catalogue that lists them."""

import hashlib
import json

import aiohttp

from devserver.models import SPEECH_FILE, VOICE_FILE
from devserver.stack import Devserver, DevserverSettings
from devserver.settings import MediaSettings
from devserver.tests.conftest import async_test


def make_models(folder):
    folder.mkdir()
    (folder / VOICE_FILE).write_bytes(bytes(range(256)) * 40)
    (folder / SPEECH_FILE).write_bytes(b"GGUF" + b"x" * 500)
    (folder / "secret.txt").write_text("not served")


async def started(tmp_path, models):
    server = Devserver(DevserverSettings(media=MediaSettings(port=0), service_ports=(0, 0),
                                         control_port=0, state_dir=tmp_path / "state",
                                         speech_models=models))
    await server.start()
    return server


@async_test
async def test_serves_both_files_with_ranges_and_lists_them(tmp_path):
    make_models(tmp_path / "models")
    server = await started(tmp_path, tmp_path / "models")
    try:
        catalogue = json.loads(server.catalogue_path.read_text())
        voice = catalogue["voice_activity"]
        speech = catalogue["speech"][0]
        assert voice["id"] == "silero-vad-6.2" and speech["languages"] == ["en"]
        async with aiohttp.ClientSession() as http:
            for record in (voice, speech):
                body = (tmp_path / "models" / record["file"]).read_bytes()
                assert record["size"] == len(body)
                assert record["sha256"] == hashlib.sha256(body).hexdigest()
                assert record["url"].startswith(server.control_url + "/models/")
                async with http.get(record["url"]) as answer:
                    assert answer.status == 200 and await answer.read() == body
                # A resumed download asks for the rest only.
                async with http.get(record["url"], headers={"Range": "bytes=100-"}) as answer:
                    assert answer.status == 206 and await answer.read() == body[100:]
            for name in ("secret.txt", "..%2Fstate%2Fmodel-catalogue.json"):
                async with http.get(f"{server.control_url}/models/{name}") as answer:
                    assert answer.status == 404
    finally:
        await server.stop()


@async_test
async def test_without_the_build_models_nothing_is_served_or_listed(tmp_path):
    (tmp_path / "models").mkdir()
    server = await started(tmp_path, tmp_path / "models")
    try:
        assert server.catalogue_path is None
        async with aiohttp.ClientSession() as http:
            async with http.get(f"{server.control_url}/models/{VOICE_FILE}") as answer:
                assert answer.status == 404
    finally:
        await server.stop()


def test_the_run_command_points_the_program_at_the_catalogue(tmp_path, monkeypatch):
    import os
    import subprocess
    import sys
    make_models(tmp_path / "models")
    env = {k: v for k, v in os.environ.items() if not k.endswith("_MODELS_DIR")}
    program = ("import os, json; c = json.load(open(os.environ['ORVIX_MODEL_CATALOGUE'])); "
               "print(c['speech'][0]['file'], os.environ['ORVIX_MODELS_DIR'])")
    run = subprocess.run(
        [sys.executable, "-m", "devserver", "--media-port", "0", "--service-ports", "0", "0",
         "--control-port", "0", "--state-dir", str(tmp_path / "state"),
         "--speech-models", str(tmp_path / "models"), "--", sys.executable, "-c", program],
        capture_output=True, text=True, timeout=60, env=env)
    assert run.returncode == 0, run.stderr
    file, models_dir = run.stdout.splitlines()[-1].split(" ")
    assert file == SPEECH_FILE
    assert models_dir == str(tmp_path / "state" / "models")
