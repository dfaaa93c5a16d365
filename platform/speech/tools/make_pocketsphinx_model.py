#!/usr/bin/python3
"""Writes the recogniser wrapper of Debian's US English pocketsphinx model.

    make_pocketsphinx_model.py OUTPUT.gguf

The wrapper is a GGUF file without tensors whose metadata names the acoustic model folder, the
language model and the dictionary (absolute paths) and the languages the model speaks; the
speech engine's pocketsphinx backend reads it like any other model file. Exits with status 3
(and writes nothing) when the English model is not installed.
"""

import os
import struct
import sys

ROOT = "/usr/share/pocketsphinx/model/en-us"
GGUF_MAGIC = 0x46554747
TYPE_STRING = 8
TYPE_ARRAY = 9
ALIGNMENT = 32


def gguf_string(text):
    data = text.encode("utf-8")
    return struct.pack("<Q", len(data)) + data


def main():
    output = sys.argv[1]
    acoustic = os.path.join(ROOT, "en-us")
    language_model = os.path.join(ROOT, "en-us.lm.bin")
    dictionary = os.path.join(ROOT, "cmudict-en-us.dict")
    if not (os.path.isdir(acoustic) and os.path.isfile(language_model)
            and os.path.isfile(dictionary)):
        print("make_pocketsphinx_model: pocketsphinx-en-us is not installed", file=sys.stderr)
        return 3
    metadata = [
        ("general.architecture", "pocketsphinx"),
        ("general.name", "PocketSphinx US English"),
        ("pocketsphinx.acoustic_model", acoustic),
        ("pocketsphinx.language_model", language_model),
        ("pocketsphinx.dictionary", dictionary),
    ]
    out = bytearray(struct.pack("<IIQQ", GGUF_MAGIC, 3, 0, len(metadata) + 1))
    for key, value in metadata:
        out += gguf_string(key) + struct.pack("<I", TYPE_STRING) + gguf_string(value)
    out += gguf_string("pocketsphinx.languages")
    out += struct.pack("<IIQ", TYPE_ARRAY, TYPE_STRING, 1) + gguf_string("en")
    out += b"\0" * ((-len(out)) % ALIGNMENT)
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    temporary = output + ".tmp"
    with open(temporary, "wb") as f:
        f.write(out)
    os.replace(temporary, output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
