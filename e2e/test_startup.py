"""Start-up of the real executable: the data directory chain and the start hook's failures."""

import os
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness import NORVEX, wait_for


def launch(data_home: Path, root: Path) -> subprocess.Popen:
    env = dict(os.environ, XDG_DATA_HOME=str(data_home), XDG_CACHE_HOME=str(root / "cache"),
               HOME=str(root), NO_AT_BRIDGE="1")
    return subprocess.Popen([str(NORVEX)], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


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


if __name__ == "__main__":
    unittest.main()
