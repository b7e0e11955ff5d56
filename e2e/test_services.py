"""End-to-end tests of the native services as the page reaches them."""

import shutil
import subprocess
import time
import unittest

from harness import NORVEX, FakeHome, Session, ShellTestCase, wait_for

TOKEN = "tok-5f1e0c7a9b2d4e6f"


class Vault(ShellTestCase):
    def vault_call(self, op, **args):
        return self.session.invoke(op, args, timeout_ms=20000)

    def test_records_survive_a_restart_and_never_sit_in_the_file_in_the_clear(self):
        data_dir = self.session.invoke("path.appDataDir")["value"]
        path = data_dir + "/test.hold"
        self.assertEqual(self.vault_call("vault.initialize", path=path, password="pass-phrase-of-20-ch")["ok"], True)
        self.assertFalse(self.vault_call("vault.loadClient", path=path, client="norvex")["ok"])
        self.assertTrue(self.vault_call("vault.createClient", path=path, client="norvex")["ok"])
        value = list(TOKEN.encode())
        self.assertTrue(self.vault_call("vault.writeRecord", path=path, client="norvex", key="k", value=value)["ok"])
        self.assertTrue(self.vault_call("vault.save", path=path)["ok"])

        raw = (self.home.data / "net.fernwick.norvex" / "test.hold").read_bytes()
        self.assertNotIn(TOKEN.encode(), raw)
        self.assertEqual(len((self.home.data / "net.fernwick.norvex" / "salt.txt").read_bytes()), 32)

        self.session.close()
        self.session = Session(self.home)
        self.session.navigate("app://localhost/")
        self.session.wait_for_document()
        self.assertTrue(self.vault_call("vault.initialize", path=path, password="pass-phrase-of-20-ch")["ok"])
        self.assertFalse(self.vault_call("vault.initialize", path=path, password="wrong-phrase-xxxxxxx")["ok"])
        self.assertTrue(self.vault_call("vault.loadClient", path=path, client="norvex")["ok"])
        self.assertEqual(self.vault_call("vault.readRecord", path=path, client="norvex", key="k")["value"], value)
        self.assertTrue(self.vault_call("vault.removeRecord", path=path, client="norvex", key="k")["ok"])
        self.assertTrue(self.vault_call("vault.save", path=path)["ok"])
        self.assertIsNone(self.vault_call("vault.readRecord", path=path, client="norvex", key="k")["value"])

    def test_paths_outside_the_data_directory_are_refused(self):
        data_dir = self.session.invoke("path.appDataDir")["value"]
        for path in ["/tmp/elsewhere.hold", data_dir + "/../vault.hold", data_dir + "/sub/vault.hold", data_dir]:
            reply = self.vault_call("vault.initialize", path=path, password="x")
            self.assertFalse(reply["ok"], path)
            self.assertIn("data directory", reply["value"])
        reply = self.vault_call("vault.writeRecord", path=data_dir + "/vault.hold", client="c", key="k", value=[1, 999])
        self.assertFalse(reply["ok"])


if __name__ == "__main__":
    unittest.main()


class BusMonitor:
    """dbus-monitor on the test's private session bus, collecting its output."""

    def __init__(self, match: str):
        import subprocess
        import threading

        self.lines: list[str] = []
        self.proc = subprocess.Popen(
            ["dbus-monitor", "--session", match], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True
        )
        threading.Thread(target=self._read, daemon=True).start()
        time.sleep(0.5)  # let the monitor register its match before anything is sent

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line)

    def text(self) -> str:
        return "".join(self.lines)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(5)


NOTIFICATION_SERVER = NORVEX.parent / "services" / "norvex-test-notification-server"


class NotificationServer:
    """A desktop notification server on the test's private session bus (see its source in
    shell/services/tests/tools): records every Notify call and clicks notifications on request."""

    def __init__(self):
        import json
        import subprocess
        import threading

        self.calls: list[dict] = []
        self.proc = subprocess.Popen(
            [str(NOTIFICATION_SERVER)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True
        )
        ready = json.loads(self.proc.stdout.readline() or "{}")
        if not ready.get("ready"):
            self.stop()
            raise RuntimeError("the test notification server did not start")

        def read():
            for line in self.proc.stdout:
                entry = json.loads(line)
                if "summary" in entry:
                    self.calls.append(entry)

        threading.Thread(target=read, daemon=True).start()

    def wait_for(self, predicate, timeout=15.0, message="notification") -> dict:
        return wait_for(lambda: next((c for c in list(self.calls) if predicate(c)), None), timeout=timeout,
                        message=message)

    def click(self, notification_id: int):
        self.proc.stdin.write(f"click {notification_id}\n")
        self.proc.stdin.flush()

    def stop(self):
        self.proc.terminate()
        self.proc.wait(5)


class Desktop(ShellTestCase):
    def test_without_a_notification_server_permission_is_denied(self):
        # The test bus has no notification server: nothing could show a notification.
        s = self.session
        wait_for(lambda: s.execute("return Notification.permission") == "denied", message="permission")
        self.assertEqual(s.invoke("notification.isPermissionGranted"), {"ok": True, "value": False})
        self.assertEqual(s.execute_async("Notification.requestPermission().then(arguments[0])"), "denied")

    def test_page_notifications_become_desktop_notifications(self):
        server = NotificationServer()
        try:
            s = self.session
            self.assertEqual(s.invoke("notification.isPermissionGranted"), {"ok": True, "value": True})
            asked = s.execute_async("Notification.requestPermission().then(arguments[0])")
            self.assertEqual(asked, "granted")
            s.execute("new Notification('Camille vous a mentionné', { body: 'On se voit (vers 15 h) ?' })")
            call = server.wait_for(lambda c: c["summary"] == "Camille vous a mentionné")
            self.assertEqual(call["body"], "On se voit (vers 15 h) ?")
            self.assertEqual(call["desktopEntry"], "net.fernwick.norvex")
            self.assertEqual(call["icon"], "net.fernwick.norvex")
        finally:
            server.stop()

    def test_badge_count_is_signalled_to_the_dock_and_cleared(self):
        monitor = BusMonitor("type='signal',interface='com.canonical.Unity.LauncherEntry'")
        try:
            s = self.session
            self.assertTrue(s.invoke("window.setBadgeCount", {"count": 7})["ok"])
            self.assertTrue(s.invoke("window.setBadgeCount", {})["ok"])
            wait_for(lambda: monitor.text().count("member=Update") >= 2, message="two badge updates")
            text = monitor.text()
            self.assertIn("application://net.fernwick.norvex.desktop", text)
            self.assertIn("int64 7", text)
            self.assertFalse(s.invoke("window.setBadgeCount", {"count": -2})["ok"])
        finally:
            monitor.stop()

    def test_the_link_scheme_is_registered_when_no_handler_exists(self):
        entry = self.home.data / "applications" / "net.fernwick.norvex.desktop"
        wait_for(entry.exists, message="desktop entry")
        text = entry.read_text()
        self.assertIn("MimeType=x-scheme-handler/norvex;", text)
        self.assertIn('Exec="%s" %%u' % NORVEX.resolve(), text)
        mimeapps = self.home.config / "mimeapps.list"
        wait_for(lambda: "x-scheme-handler/norvex=net.fernwick.norvex.desktop" in mimeapps.read_text(),
                 message="default handler")

    def test_opener_hands_accepted_targets_to_the_default_handler(self):
        s = self.session
        self.assertTrue(s.invoke("opener.open", {"target": "https://example.com/docs"})["ok"])
        wait_for(lambda: "https://example.com/docs" in self.home.opened_urls(), message="browser launch")
        self.assertFalse(s.invoke("opener.open", {"target": "ssh://example.com"})["ok"])


class RemainingOperations(ShellTestCase):
    def test_every_other_operation_answers_from_the_page(self):
        s = self.session
        self.assertEqual(s.invoke("deepLink.getCurrent"), {"ok": True, "value": None})
        self.assertEqual(s.invoke("app.bundleType"), {"ok": True, "value": "executable"})
        self.assertTrue(s.invoke("app.frameworkVersion")["value"].startswith("2."))
        self.assertEqual(s.invoke("window.isMaximized"), {"ok": True, "value": False})
        # The tests turn update checks off: nothing is contacted and nothing is offered.
        self.assertEqual(s.invoke("updater.check", timeout_ms=60000), {"ok": True, "value": None})
        install = s.invoke("updater.downloadAndInstall", {"version": "9.9.9", "channel": 1})
        self.assertFalse(install["ok"])
        self.assertEqual(s.invoke("app.version")["value"], "0.6.23")


class Process(unittest.TestCase):
    """Restart and exit, on a copy of the executable so its processes can be told apart."""

    def setUp(self):
        self.home = FakeHome()
        self.binary = self.home.root / "bin" / "norvex-copy"
        shutil.copy2(NORVEX, self.binary)

    def tearDown(self):
        subprocess.run(["pkill", "-f", str(self.binary)], check=False)
        self.home.cleanup()

    def pids(self) -> set[int]:
        out = subprocess.run(["pgrep", "-f", str(self.binary)], capture_output=True, text=True).stdout
        return {int(p) for p in out.split()}

    def start(self) -> Session:
        session = Session(self.home, binary=self.binary)
        session.navigate("app://localhost/")
        session.wait_for_document()
        return session

    @staticmethod
    def call_later(session: Session, op: str, args: dict):
        # The process goes away with this call, so it is made after the script has returned.
        session.execute(
            "const [op, args] = arguments; setTimeout(() => window.dispatchEvent(new CustomEvent('norvex:invoke', "
            "{ detail: JSON.stringify({ id: 1, op, args }) })), 200)",
            op,
            args,
        )

    def test_restart_starts_a_new_instance_and_ends_this_one(self):
        session = self.start()
        before = wait_for(self.pids, message="running instance")
        self.call_later(session, "process.restart", {})
        wait_for(lambda: self.pids() and not (self.pids() & before), timeout=20, message="a new instance only")
        session.close()

    def test_exit_ends_the_process(self):
        session = self.start()
        wait_for(self.pids, message="running instance")
        self.call_later(session, "process.exit", {"code": 0})
        wait_for(lambda: not self.pids(), timeout=20, message="the process to end")
        session.close()
