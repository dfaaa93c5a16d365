#!/usr/bin/env python3
"""scripts/check-layers on small trees: what it lets through and what it names."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-layers")

TABLE = """\
app        app
windows    windows
state      state
ui         ui
services   services
old_home   windows/home   # a folder that has not moved yet
old_home/pieces   ui      # the longer folder wins
drawing apps/desktop/src/ui
drawing platform/kit/elements/element.h
plain   apps/desktop/src/ui/palette.h
"""


def run(files, extra_table=""):
    """Runs the check on a tree of `files` ({path below apps/desktop/src: [included paths]})."""
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "scripts"))
        with open(os.path.join(root, "scripts", "desktop-layers.txt"), "w") as f:
            f.write(TABLE + extra_table)
        for path, includes in files.items():
            full = os.path.join(root, "apps/desktop/src", path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write("#pragma once\n#include <string>\n")
                for included in includes:
                    # Headers of the desktop are named from apps/desktop/src, others as they are.
                    written = included if included.startswith("platform/") else (
                        f"apps/desktop/src/{included}")
                    f.write(f'#include "{written}"\n')
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stderr


# A tree that keeps every rule: each layer includes only downwards, windows reach the entities,
# the sub-folders of one window include each other one way.
LAYERED = {
    "app/main.cpp": ["windows/home/home.h", "windows/call/call_window.h", "state/call/call.h"],
    "windows/home/home.h": ["windows/home/panel/side_panel.h", "state/call/call.h", "ui/buttons.h"],
    "windows/home/panel/side_panel.h": ["ui/buttons.h"],
    "windows/call/call_window.h": ["state/call/call.h", "state/shell/shell.h"],
    "state/shell/shell.h": ["state/call/call.h", "services/logging/logger.h"],
    "state/call/call.h": ["ui/palette.h", "services/logging/logger.h"],
    "state/call/call.cpp": ["state/call/call.h"],  # a header and its source are one file
    "state/call/leg.h": ["state/call/call.h"],
    "ui/buttons.h": ["ui/palette.h", "services/key_bindings/keys.h"],
    "ui/palette.h": [],
    "services/logging/logger.h": [],
    "services/key_bindings/keys.h": ["services/logging/logger.h"],
    "old_home/home_page.cpp": ["old_home/pieces/rows.h", "state/call/call.h"],
    "old_home/pieces/rows.h": ["ui/palette.h"],
}


class CheckLayersTest(unittest.TestCase):
    def test_a_layered_tree_passes(self):
        rc, err = run(LAYERED)
        self.assertEqual((rc, err), (0, ""))

    def test_each_broken_rule_is_named_with_file_and_line(self):
        cases = [
            ("an entity includes a window",
             {"state/call/call.h": ["windows/home/home.h"]},
             ["apps/desktop/src/state/call/call.h:5: includes windows/home/home.h: "
              "goes up from state/call to windows/home"]),
            ("services include the look",
             {"services/logging/logger.h": ["ui/palette.h"]},
             ["services/logging/logger.h:3: includes ui/palette.h: goes up from services to ui"]),
            ("one window includes another",
             {"windows/call/call_window.h": ["windows/home/panel/side_panel.h"]},
             ["windows/call/call_window.h:5: includes windows/home/panel/side_panel.h: "
              "goes from the window call into the window home"]),
            ("a folder not yet moved keeps its place",
             {"old_home/home_page.cpp": ["windows/call/call_window.h"],
              "old_home/pieces/rows.h": ["old_home/home_page.cpp"]},
             ["old_home/home_page.cpp:5: includes windows/call/call_window.h: "
              "goes from the window home into the window call",
              "old_home/pieces/rows.h:4: includes old_home/home_page.cpp: "
              "goes up from ui to windows/home"]),
            ("two entities include each other",
             {"state/call/call.h": ["state/shell/shell.h"]},
             ["state/call/call.h:5: includes state/shell/shell.h: "
              "goes round a loop of the folders state/call, state/shell",
              "state/shell/shell.h:3: includes state/call/call.h: goes round a loop"]),
            ("a loop of three services",
             {"services/logging/logger.h": ["services/store/file.h"],
              "services/store/file.h": ["services/key_bindings/keys.h"]},
             ["services/logging/logger.h:3: includes services/store/file.h: goes round a loop "
              "of the folders services/key_bindings, services/logging, services/store",
              "services/key_bindings/keys.h:3: includes services/logging/logger.h",
              "services/store/file.h:3: includes services/key_bindings/keys.h"]),
            ("two parts of one window include each other",
             {"windows/home/panel/side_panel.h": ["windows/home/home.h"]},
             ["windows/home/panel/side_panel.h:4: includes windows/home/home.h: goes round a loop "
              "of the folders windows/home, windows/home/panel",
              "windows/home/home.h:3: includes windows/home/panel/side_panel.h: goes round a loop"]),
            ("two files of one folder include each other round a loop",
             {"state/call/call.h": ["state/call/leg.h"]},
             ["state/call/call.h:5: includes state/call/leg.h: goes round a loop of the files "
              "call, leg in state/call",
              "state/call/leg.h:3: includes state/call/call.h: goes round a loop"]),
            ("an entity builds elements",
             {"state/call/call.h": ["ui/buttons.h"], "state/shell/shell.h": ["platform/kit/elements/element.h"]},
             ["state/call/call.h:5: includes ui/buttons.h: brings drawing into state/",
              "state/shell/shell.h:5: includes platform/kit/elements/element.h: brings drawing into state/"]),
            ("a folder without a layer",
             {"stray/thing.cpp": ["ui/palette.h"]},
             ["apps/desktop/src/stray/thing.cpp:3: the folder stray has no layer"]),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                files = {path: list(includes) for path, includes in LAYERED.items()}
                for path, includes in changes.items():
                    files.setdefault(path, []).extend(includes)
                rc, err = run(files)
                self.assertEqual(rc, 1, err)
                for line in expected:
                    self.assertIn(line, err)
                problems = [l for l in err.splitlines() if "apps/desktop/src/" in l]
                self.assertEqual(len(problems), len(expected), err)

    def test_tolerated_pairs_pass_until_they_go(self):
        broken = {path: list(includes) for path, includes in LAYERED.items()}
        broken["ui/palette.h"] = ["windows/home/home.h"]
        broken["state/shell/shell.h"].append("windows/call/call_window.h")
        tolerate = "tolerate ui/palette.h windows/home\ntolerate state/shell windows\n"

        rc, err = run(broken, tolerate)
        self.assertEqual((rc, err), (0, ""))

        # a new include beside a tolerated one still fails
        broken["ui/buttons.h"].append("windows/home/home.h")
        rc, err = run(broken, tolerate)
        self.assertEqual(rc, 1)
        self.assertIn("ui/buttons.h:5: includes windows/home/home.h: goes up", err)

        # a tolerated pair that no longer occurs fails, naming its line in the table
        broken["ui/buttons.h"].pop()
        broken["ui/palette.h"] = []
        rc, err = run(broken, tolerate)
        self.assertEqual(rc, 1)
        line = len(TABLE.splitlines()) + 1
        self.assertIn(f"scripts/desktop-layers.txt:{line}: `tolerate ui/palette.h windows/home` "
                      "matches no include any more", err)
        self.assertNotIn("tolerate state/shell", err)

    def test_a_tolerated_knot_of_files_names_them_without_endings(self):
        knotted = {path: list(includes) for path, includes in LAYERED.items()}
        knotted["state/call/call.h"].append("state/call/leg.h")
        rc, err = run(knotted, "tolerate state/call/call state/call/leg\n"
                               "tolerate state/call/leg state/call/call\n")
        self.assertEqual((rc, err), (0, ""))

    def test_a_bad_table_line_is_named(self):
        rc, err = run(LAYERED, "widgets  window/widget\n")
        self.assertEqual(rc, 1)
        self.assertIn(f"scripts/desktop-layers.txt:{len(TABLE.splitlines()) + 1}: unknown layer "
                      "window/widget", err)


if __name__ == "__main__":
    unittest.main()
