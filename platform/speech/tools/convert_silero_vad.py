#!/usr/bin/python3
"""Converts the Silero voice-activity model (version 6, ONNX) into our GGUF file.

Only the 16 kHz branch is kept: the short-time Fourier basis, the four convolution layers of
the encoder, the LSTM cell and the output head, each as an F32 tensor under our own names.

    convert_silero_vad.py INPUT.onnx OUTPUT.gguf
"""

import os
import struct
import sys

import numpy as np
import onnx
from onnx import numpy_helper

PREFIX = "If_0_then_branch__Inline_0__"

# Our tensor name, the model's constant name and the shape we expect.
TENSORS = [
    ("stft.basis", "stft.forward_basis_buffer", (258, 1, 256)),
    ("encoder.0.weight", "encoder.0.reparam_conv.weight", (128, 129, 3)),
    ("encoder.0.bias", "encoder.0.reparam_conv.bias", (128,)),
    ("encoder.1.weight", "encoder.1.reparam_conv.weight", (64, 128, 3)),
    ("encoder.1.bias", "encoder.1.reparam_conv.bias", (64,)),
    ("encoder.2.weight", "encoder.2.reparam_conv.weight", (64, 64, 3)),
    ("encoder.2.bias", "encoder.2.reparam_conv.bias", (64,)),
    ("encoder.3.weight", "encoder.3.reparam_conv.weight", (128, 64, 3)),
    ("encoder.3.bias", "encoder.3.reparam_conv.bias", (128,)),
    ("lstm.weight_ih", "decoder.rnn.weight_ih", (512, 128)),
    ("lstm.weight_hh", "decoder.rnn.weight_hh", (512, 128)),
    ("lstm.bias_ih", "decoder.rnn.bias_ih", (512,)),
    ("lstm.bias_hh", "decoder.rnn.bias_hh", (512,)),
    ("head.weight", "decoder.decoder.2.weight", (1, 128, 1)),
    ("head.bias", "decoder.decoder.2.bias", (1,)),
]

GGUF_MAGIC = 0x46554747
ALIGNMENT = 32
TYPE_U32 = 4
TYPE_STRING = 8


def sixteen_khz_branch(model):
    for node in model.graph.node:
        if node.op_type == "If":
            for attribute in node.attribute:
                if attribute.name == "then_branch":
                    return attribute.g
    raise SystemExit("convert: the model has no 16 kHz branch")


def constants(graph):
    found = {}
    for node in graph.node:
        if node.op_type == "Constant" and node.output[0].startswith(PREFIX):
            for attribute in node.attribute:
                if attribute.name == "value":
                    found[node.output[0][len(PREFIX):]] = numpy_helper.to_array(attribute.t)
    return found


def gguf_string(text):
    data = text.encode("utf-8")
    return struct.pack("<Q", len(data)) + data


def write_gguf(path, metadata, tensors):
    out = bytearray()
    out += struct.pack("<IIQQ", GGUF_MAGIC, 3, len(tensors), len(metadata))
    for key, value in metadata:
        out += gguf_string(key)
        if isinstance(value, str):
            out += struct.pack("<I", TYPE_STRING) + gguf_string(value)
        else:
            out += struct.pack("<II", TYPE_U32, value)
    offset = 0
    blobs = []
    for name, array in tensors:
        out += gguf_string(name)
        dims = list(reversed(array.shape))  # innermost first
        out += struct.pack("<I", len(dims))
        for d in dims:
            out += struct.pack("<Q", d)
        out += struct.pack("<IQ", 0, offset)  # F32
        blob = np.ascontiguousarray(array, dtype="<f4").tobytes()
        blob += b"\0" * ((-len(blob)) % ALIGNMENT)
        blobs.append(blob)
        offset += len(blob)
    out += b"\0" * ((-len(out)) % ALIGNMENT)
    for blob in blobs:
        out += blob
    temporary = path + ".tmp"
    with open(temporary, "wb") as f:
        f.write(out)
    os.replace(temporary, path)


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: convert_silero_vad.py INPUT.onnx OUTPUT.gguf")
    model = onnx.load(sys.argv[1])
    found = constants(sixteen_khz_branch(model))
    tensors = []
    for ours, theirs, shape in TENSORS:
        if theirs not in found:
            raise SystemExit(f"convert: the model has no {theirs}")
        array = found[theirs].astype(np.float32)
        if array.shape != shape:
            raise SystemExit(f"convert: {theirs} has shape {array.shape}, expected {shape}")
        if not np.all(np.isfinite(array)):
            raise SystemExit(f"convert: {theirs} holds values that are not finite")
        tensors.append((ours, array))
    metadata = [
        ("general.architecture", "silero-vad"),
        ("general.name", "Silero VAD v6"),
        ("general.license", "MIT"),
        ("silero.sample_rate", 16000),
        ("silero.context_samples", 64),
    ]
    write_gguf(sys.argv[2], metadata, tensors)


if __name__ == "__main__":
    main()
