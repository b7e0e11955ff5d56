"""Start-up of the real executable: the data directory chain and the start hook's failures."""

import os
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness import NORVEX, wait_for


def launch(data_home: Path, root: Path, *args: str, **env_changes: str) -> subprocess.Popen:
    env = dict(os.environ, XDG_DATA_HOME=str(data_home), XDG_CACHE_HOME=str(root / "cache"),
               HOME=str(root), NO_AT_BRIDGE="1", **env_changes)
    return subprocess.Popen([str(NORVEX), *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


class StartHook(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="norvex-start-"))

    def test_creates_a_missing_data_home_chain_and_keeps_running(self):
        data_home = self.root / "does" / "not" / "exist"
        proc = launch(data_home, self.root)
        try:
            wait_for(lambda: (data_home / "net.fernwick.norvex").is_dir(), timeout=20, message="data directory")
            time.sleep(0.5)
            self.assertIsNone(proc.poll(), "the shell must still be running")
        finally:
            proc.terminate()
            proc.wait(10)

    def test_unusable_data_home_ends_start_up_with_the_message(self):
        blocker = self.root / "a-file"
        blocker.write_text("not a directory")
        proc = launch(blocker / "sub", self.root)
        try:
            _, err = proc.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            self.fail("the shell kept running although its data directory cannot exist")
        self.assertNotEqual(proc.returncode, 0)
        self.assertIn(b"could not create app local data directory", err)


class OneRunningCopy(unittest.TestCase):
    """A second start never runs beside the first: it hands over on the session bus, and without
    a bus it is refused (it cannot hand anything over), so the vault has one writer."""

    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="norvex-start-"))
        self.data_home = self.root / "data"

    def first_copy(self, **env_changes: str) -> subprocess.Popen:
        proc = launch(self.data_home, self.root, **env_changes)
        self.addCleanup(lambda: (proc.terminate(), proc.wait(10)))
        wait_for(lambda: (self.data_home / "net.fernwick.norvex").is_dir() or proc.poll() is not None,
                 timeout=20, message="the first copy's start")
        time.sleep(1)
        self.assertIsNone(proc.poll(), "the first copy must be running")
        return proc

    def test_a_second_start_hands_over_or_is_refused_and_the_first_keeps_running(self):
        cases = [
            # (bus environment, second start's exit status, what it says)
            ({}, 0, b""),
            ({"DBUS_SESSION_BUS_ADDRESS": "disabled:"}, 1, b"norvex is already running"),
        ]
        for env_changes, status, says in cases:
            with self.subTest(bus=env_changes or "session bus"):
                first = self.first_copy(**env_changes)
                second = launch(self.data_home, self.root, "norvex://channels/x", **env_changes)
                try:
                    _, err = second.communicate(timeout=20)
                except subprocess.TimeoutExpired:
                    second.kill()
                    self.fail("the second copy kept running beside the first")
                self.assertEqual(second.returncode, status, err)
                self.assertIn(says, err)
                self.assertIsNone(first.poll(), "the first copy keeps running")
                first.terminate()
                first.wait(10)


if __name__ == "__main__":
    unittest.main()
