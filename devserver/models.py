"""Speech-model files served on loopback, and the catalogue that points the program at them.

The build makes two model files for the speech engine in its `speech-models` folder: the
Silero voice-activity model and a recogniser wrapper over Debian's English pocketsphinx model.
The shelf serves them under /models/ on the test-control address (with Range support, so
downloads resume) and writes a catalogue file in the format the program reads from
ORVIX_MODEL_CATALOGUE. The English recogniser has the id of the one the program comes with,
so every program of a call names it alike; here it is downloaded, so that choosing,
downloading and transcribing run as they do against a model host, without the network.
"""

from __future__ import annotations

import hashlib
import json
import logging
import pathlib

from aiohttp import web

log = logging.getLogger("devserver.models")

VOICE_FILE = "silero-vad-v6.2-F32.gguf"
SPEECH_FILE = "pocketsphinx-en-us.gguf"

VOICE_RECORD = {
    "id": "silero-vad-6.2",
    "name": "Silero VAD",
    "maker": "Silero",
    "licence": "MIT",
    "note": "Finds speech in each voice.",
    "languages": [],
}
SPEECH_RECORD = {
    "id": "pocketsphinx-en-us",
    "name": "English",
    "maker": "CMU Sphinx",
    "licence": "BSD-2-Clause",
    "note": "US English, served by the development server. Runs on this computer.",
    "languages": ["en"],
}


def _digest(path: pathlib.Path) -> str:
    h = hashlib.sha256()
    with path.open("rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def find_speech_models(program: list[str], repo: pathlib.Path) -> pathlib.Path | None:
    """The build's speech-models folder: beside the build that made the program, else build/."""
    candidates = []
    if program:
        here = pathlib.Path(program[0]).resolve().parent
        for folder in [here, *here.parents]:
            if (folder / "CMakeCache.txt").is_file():
                candidates.append(folder / "speech-models")
                break
    candidates.append(repo / "build" / "speech-models")
    for folder in candidates:
        if folder.is_dir():
            return folder
    return None


class ModelShelf:
    """The two files of one speech-models folder. Only these names are ever served."""

    def __init__(self, folder: pathlib.Path):
        self.folder = pathlib.Path(folder)
        self.files = {name: self.folder / name for name in (VOICE_FILE, SPEECH_FILE)}

    def missing(self) -> list[str]:
        return [name for name, path in self.files.items() if not path.is_file()]

    def app(self) -> web.Application:
        app = web.Application()

        async def model_file(request: web.Request):
            path = self.files.get(request.match_info["name"])
            if path is None or not path.is_file():
                raise web.HTTPNotFound()
            return web.FileResponse(path)

        app.router.add_get("/{name}", model_file)
        return app

    def catalogue(self, base_url: str) -> dict:
        def record(template: dict, name: str) -> dict:
            path = self.files[name]
            return {**template, "file": name, "url": f"{base_url}/models/{name}",
                    "sha256": _digest(path), "size": path.stat().st_size}

        return {"speech": [record(SPEECH_RECORD, SPEECH_FILE)],
                "voice_activity": record(VOICE_RECORD, VOICE_FILE)}

    def write_catalogue(self, base_url: str, state_dir: pathlib.Path) -> pathlib.Path:
        state_dir.mkdir(parents=True, exist_ok=True, mode=0o700)
        path = state_dir / "model-catalogue.json"
        path.write_text(json.dumps(self.catalogue(base_url), indent=2))
        return path
