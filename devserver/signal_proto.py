"""Python bindings of the signalling schema, generated with protoc when first needed.

The schema is the room client's own file under platform/livekit/proto/; the bindings are
written to a private temporary folder and never into the source tree. ORVIX_SIGNAL_PROTO
names another schema file (for trying a changed schema).
"""

from __future__ import annotations

import importlib.util
import os
import pathlib
import shutil
import subprocess
import tempfile

REPO_ROOT = pathlib.Path(__file__).resolve().parent.parent
PROTO_DIR = REPO_ROOT / "platform" / "livekit" / "proto"

_module = None


def schema_path() -> pathlib.Path:
    override = os.environ.get("ORVIX_SIGNAL_PROTO")
    if override:
        return pathlib.Path(override)
    files = sorted(PROTO_DIR.glob("*.proto"))
    if len(files) != 1:
        raise RuntimeError(f"expected one signalling schema in {PROTO_DIR}, found {len(files)}")
    return files[0]


def load():
    """Returns the generated module (message classes of package `livekit`)."""
    global _module
    if _module is not None:
        return _module
    proto = schema_path().resolve()
    # The generated file is only read once, here: its folder goes as soon as the module is loaded,
    # so a server that is killed leaves nothing behind.
    out = tempfile.mkdtemp(prefix="orvix-devserver-proto-")
    try:
        # Arguments as a list: no shell ever sees the path.
        subprocess.run(["protoc", f"-I{proto.parent}", f"--python_out={out}", str(proto)],
                       check=True, capture_output=True)
        generated = pathlib.Path(out) / (proto.stem + "_pb2.py")
        spec = importlib.util.spec_from_file_location("orvix_signal_pb2", generated)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
    finally:
        shutil.rmtree(out, ignore_errors=True)
    _module = module
    return module
