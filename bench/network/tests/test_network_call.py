"""The network bench at two of its points, as CI runs it: 5 % loss each way with 80 ± 20 ms, and
a 10 s outage. Needs root (network namespaces), nftables and vde2, and our engine's person
(ORVIX_NETWORK_PEER: the built network_peer; scripts/run-tests passes its build's); skips
without them.

Each point is one call of about 40 s. What is asserted holds with room to spare on a busy
machine; the bench's own figures (bench.py, the README) are the measure, these are the floor.
"""

from __future__ import annotations

import json
import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import bench  # noqa: E402
import netlab  # noqa: E402

ENGINE = os.environ.get("ORVIX_NETWORK_PEER", "")
LINK_DELAY_MS = 80


@pytest.fixture
def engine():
    missing = netlab.needs_tools()
    if missing:
        pytest.skip(missing)
    if not os.access(ENGINE, os.X_OK):
        pytest.skip("ORVIX_NETWORK_PEER names no built network_peer")
    return ENGINE


def _shown(result: dict) -> str:
    return json.dumps({who: {k: v for k, v in r.items() if k != "series"}
                       for who, r in result.items()})


def test_a_call_through_5_percent_loss_and_80_ms_is_heard_soon(engine, tmp_path):
    result = bench.run_point("loss5", engine, tmp_path)
    print(_shown(result))
    for who, r in result.items():
        assert r["state"].split()[1] == "CONNECTED", (who, _shown(result))
        assert "error" not in r, (who, _shown(result))
    ours = result["ours"]
    # Measured 93-95 % on an idle machine (aiortc's person: 98-99 %); the goal is 98 %.
    assert ours["heard"] >= 0.85, _shown(result)
    # Mouth to ear above the link's own delay: measured about 110 ms; the goal is under 250 ms.
    assert ours["delay_ms"] is not None and ours["delay_ms"] - LINK_DELAY_MS < 250, \
        _shown(result)


def test_a_10_s_outage_heals_by_itself_and_keeps_the_camera_off(engine, tmp_path):
    result = bench.run_point("outage10", engine, tmp_path)
    print(_shown(result))
    ours = result["ours"]
    assert ours["state"].split()[1] == "CONNECTED", _shown(result)
    assert ours["resume_s"] is not None and ours["resume_s"] < 3.0, _shown(result)
    assert ours["camera_held"], _shown(result)
