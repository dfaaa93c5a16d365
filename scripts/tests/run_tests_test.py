#!/usr/bin/env python3
"""scripts/run-tests on a small built tree: the cases that share one screen or one desktop run
one at a time, whatever the caller asks of the other passes."""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

# One case of a suite that must run alone: it holds its suite's lock folder for a moment and
# fails when another case of the suite holds it already.
CASE = """\
#!/bin/sh
mkdir "$1" 2>/dev/null || { echo "another case of the suite is running"; exit 1; }
sleep 0.5
rmdir "$1"
echo "$3" >>"$2"
"""

# The services run-tests starts, as stand-ins: a display at once, no sound, and a Wayland
# session that is only its environment.
FAKES = {
    "bin/Xvfb": '#!/bin/bash\n# -displayfd FD ...\necho 99 >&"$2"\n',
    "bin/pulseaudio": "#!/bin/sh\nexit 1\n",
    "scripts/wayland-session": "#!/bin/sh\nexport ORVIX_WAYLAND_SESSION=1\nexec \"$@\"\n",
}

SUITES = ("ScreenShare", "WaylandDesk")
NAMES = ("first", "second", "third")


def write(path, text, executable=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    if executable:
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class OneAtATime(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="run-tests-check-")
        self.addCleanup(shutil.rmtree, self.root, True)
        os.makedirs(os.path.join(self.root, "scripts"))
        shutil.copy(os.path.join(SCRIPTS, "run-tests"), os.path.join(self.root, "scripts"))
        for path, text in FAKES.items():
            write(os.path.join(self.root, path), text, executable=True)
        self.build = os.path.join(self.root, "build")
        self.ran = os.path.join(self.root, "ran.log")
        case = os.path.join(self.root, "case.sh")
        write(case, CASE, executable=True)
        lines = []
        for suite in SUITES:
            lock = os.path.join(self.root, suite + ".lock")
            for name in NAMES:
                lines.append(f'add_test({suite}.{name} "/bin/sh" "{case}" "{lock}" "{self.ran}"'
                             f' "{suite}.{name}")\n')
        write(os.path.join(self.build, "CTestTestfile.cmake"), "".join(lines))

    def run_tests(self, *args):
        env = dict(os.environ, ORVIX_TEST_SESSION="1",
                   PATH=os.path.join(self.root, "bin") + os.pathsep + os.environ["PATH"])
        env.pop("CTEST_PARALLEL_LEVEL", None)
        return subprocess.run([os.path.join(self.root, "scripts/run-tests"), self.build, *args],
                              env=env, capture_output=True, text=True)

    def cases_ran(self):
        if not os.path.exists(self.ran):
            return []
        with open(self.ran) as f:
            return sorted(f.read().split())

    def test_the_fixture_sees_two_cases_of_a_suite_at_once(self):
        done = subprocess.run(["ctest", "--output-on-failure", "-j", "6"], cwd=self.build,
                              capture_output=True, text=True)
        self.assertNotEqual(done.returncode, 0, done.stdout)
        self.assertIn("another case of the suite is running", done.stdout + done.stderr)

    def test_a_callers_parallel_level_leaves_the_shared_passes_at_one(self):
        every = sorted(f"{suite}.{name}" for suite in SUITES for name in NAMES)
        # (With no arguments at all the script goes on to the whole-program runs, which need a
        # real tree.)
        for args in (["-j4"], ["-j", "4"], ["--parallel", "4"], ["--timeout", "60"]):
            with self.subTest(args=args):
                if os.path.exists(self.ran):
                    os.remove(self.ran)
                done = self.run_tests(*args)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertEqual(self.cases_ran(), every)


if __name__ == "__main__":
    unittest.main()
