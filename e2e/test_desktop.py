"""End-to-end tests of the desktop integration against the demo workspace: desktop notifications on a
private bus (with a real notification server, and without one), the settings dialog and the status
menu, the deep-link registration rule, and an update served by a local signed feed over https."""

from __future__ import annotations

import base64
import hashlib
import http.server
import json
import os
import shutil
import socket
import ssl
import subprocess
import threading
import time
import unittest
from datetime import datetime, timedelta
from pathlib import Path

from harness import NORVEX, FakeHome, Session, ShellTestCase, WebDriverError, wait_for
from signin_support import DevServer, SignInPage, approving_browser
from test_services import NotificationServer
from workspace_client import Member

ME = "camille.martin@norvex.demo"
OTHER = "lucas.bernard@norvex.demo"
OTHER_NAME = "Lucas Bernard"
REPO = Path(__file__).resolve().parent.parent
SHOTS = REPO / "docs" / "screenshots"
KEEP_SHOTS = bool(os.environ.get("NORVEX_E2E_SHOTS"))


def screenshot(session: Session, name: str):
    """Saved under docs/screenshots only when NORVEX_E2E_SHOTS is set."""
    if not KEEP_SHOTS:
        return
    session.execute_async("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(1)))")
    SHOTS.mkdir(parents=True, exist_ok=True)
    session.screenshot(SHOTS / f"{name}.png")


def clock(delta_minutes: int) -> str:
    return (datetime.now() + timedelta(minutes=delta_minutes)).strftime("%H:%M")


class SignedIn(unittest.TestCase):
    """The demo workspace, signed in as its persona, optionally with a notification server."""

    with_notification_server = True
    extra_env: dict[str, str] = {}
    binary: Path | None = None

    def setUp(self):
        self.server = NotificationServer() if self.with_notification_server else None
        self.dev = DevServer("--seed", "demo")
        self.home = FakeHome()
        (self.home.bin / "fake-browser.sh").write_text(approving_browser(self.home.root, ME))
        self.me = Member(self.dev.url, ME)
        self.me_id = self.me.api("GET", "/me")["id"]
        self.other = Member(self.dev.url, OTHER)
        publics = [c for c in self.me.api("GET", "/channels")["channels"] if c["channelType"] == "public"]
        self.muted, self.target = publics[0], publics[-1]
        self.prepare()
        self.start()

    def prepare(self):
        """Server state the client must find at sign-in."""

    def start(self):
        self.session = Session(self.home, self.extra_env, binary=self.binary)
        self.session.navigate("app://localhost/")
        self.session.wait_for_document()
        self.page = SignInPage(self.session)
        first = wait_for(lambda: self.page.screen() in ("signin-screen", "signed-in-frame") and self.page.screen(),
                         timeout=30, message="a session screen")
        if first == "signin-screen":
            self.page.type_address(self.dev.url)
            self.page.press("signin-submit")
        self.page.wait_for_screen("signed-in-frame", timeout=40)
        wait_for(lambda: self.session.execute("return document.querySelectorAll('[data-testid^=\"channel-row-\"]').length"),
                 timeout=20, message="sidebar rows")
        # The user stream is live once its first snapshot has arrived: events from now on reach the page.
        wait_for(lambda: "event received: presence_snapshot" in self.session.log_text(), timeout=20,
                 message="the user stream")

    def tearDown(self):
        self.session.close()
        self.dev.stop()
        if self.server:
            self.server.stop()
        if os.environ.get("NORVEX_E2E_KEEP"):
            print("kept", self.home.root)
        else:
            self.home.cleanup()

    def path(self) -> str:
        return self.session.execute("return location.pathname")

    def press(self, testid: str):
        self.page.press(testid)

    def click_text(self, role: str, text: str):
        """Clicks the element of that role (a native button counts as one) whose text is `text`."""
        clicked = self.session.execute(
            "const [role, text] = arguments;"
            "const selector = role === 'button' ? 'button, [role=button]' : `[role=\"${role}\"]`;"
            "const found = [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text);"
            "if (found) found.click();"
            "return !!found;",
            role,
            text,
        )
        self.assertTrue(clicked, f"no {role} reading {text!r}")


class Notifications(SignedIn):
    def prepare(self):
        # A do-not-disturb window around now (still switched off), mentions allowed through, one muted channel.
        self.me.api("PATCH", "/settings", {"dnd_start": clock(-60), "dnd_end": clock(60), "mentions_bypass_dnd": True,
                                           "dnd_enabled": False})
        self.me.api("PATCH", f"/channels/{self.muted['id']}/membership", {"notification_preference": "muted"})

    def test_a_background_message_notifies_and_a_click_opens_its_channel(self):
        self.assertNotEqual(self.path(), f"/channels/{self.target['id']}")
        self.other.post_message(self.target["id"], "Réunion **(urgent)** à 15 h")
        call = self.server.wait_for(lambda c: c["summary"] == OTHER_NAME)
        self.assertEqual(call["body"], "Réunion (urgent) à 15 h")
        self.assertEqual(call["actions"][0], "default")
        self.assertEqual(call["desktopEntry"], "net.fernwick.norvex")

        # A click faked by another peer on the bus (not the notification server) is ignored.
        subprocess.run(["gdbus", "emit", "--session", "--object-path", "/org/freedesktop/Notifications", "--signal",
                        "org.freedesktop.Notifications.ActionInvoked", str(call["id"]), "'default'"], check=True,
                       capture_output=True)
        time.sleep(1.5)
        self.assertNotEqual(self.path(), f"/channels/{self.target['id']}")

        self.server.click(call["id"])
        wait_for(lambda: self.path() == f"/channels/{self.target['id']}", timeout=10, message="the channel to open")

    def test_muted_channels_and_do_not_disturb_hold_notifications_back(self):
        self.other.post_message(self.muted["id"], "message du canal muet")
        self.other.post_message(self.target["id"], "sentinelle une")
        self.server.wait_for(lambda c: c["body"] == "sentinelle une")
        self.assertFalse([c for c in self.server.calls if "canal muet" in c["body"]])

        # Do-not-disturb from the status menu, inside its window: only the mention gets through.
        self.press("rail-user")
        dnd = lambda: self.session.execute("return document.querySelector('[data-testid=\"dnd-toggle\"]')?.textContent")
        wait_for(lambda: dnd() == "Suspendre les notifications" and not self.session.execute(
            "return document.querySelector('[data-testid=\"dnd-toggle\"]').disabled"), message="the dnd button")
        self.press("dnd-toggle")
        wait_for(lambda: dnd() == "Réactiver les notifications", message="dnd on")
        wait_for(lambda: self.me.api("GET", "/settings")["dndEnabled"] is True, message="dnd saved")
        screenshot(self.session, "notification-status-menu-dnd")
        self.session.execute(
            "document.querySelector('[data-testid=\"user-menu\"] [role=menuitem]')"
            ".dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}))")
        wait_for(lambda: not self.session.execute("return document.querySelector('[data-testid=\"user-menu\"]')"),
                 message="the menu to close on Escape")

        self.other.post_message(self.target["id"], "pendant la pause")
        self.other.post_message(self.target["id"], f"@[Camille Martin]({self.me_id}) tu valides ?")
        call = self.server.wait_for(lambda c: c["summary"] == f"{OTHER_NAME} vous a mentionné")
        self.assertEqual(call["body"], "@Camille Martin tu valides ?")
        self.assertFalse([c for c in self.server.calls if c["body"] == "pendant la pause"])


class WithoutNotificationServer(SignedIn):
    with_notification_server = False

    def test_the_banner_invites_the_user_when_nothing_can_show_notifications(self):
        text = "Activez les notifications pour ne manquer aucun message"
        wait_for(lambda: text in self.session.execute("return document.body.innerText"), message="the banner")
        screenshot(self.session, "notification-banner")


class CableObserver:
    """Another member's cable connection to the user stream (a minimal WebSocket client)."""

    def __init__(self, base_url: str, token: str):
        host, port = base_url.removeprefix("http://").split(":")
        self.sock = socket.create_connection((host, int(port)), timeout=10)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET /cable?token={token} HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n"
                           "Sec-WebSocket-Protocol: actioncable-v1-json\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += self.sock.recv(1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise AssertionError(f"no WebSocket upgrade: {head!r}")
        self.send({"command": "subscribe", "identifier": json.dumps({"channel": "Norvex::PresenceChannel"})})

    def send(self, message: dict):
        payload = json.dumps(message).encode()
        mask = os.urandom(4)
        header = bytes([0x81, 0x80 | len(payload)]) if len(payload) < 126 else \
            bytes([0x81, 0x80 | 126]) + len(payload).to_bytes(2, "big")
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def _exact(self, n: int) -> bytes:
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError("cable closed")
            data += chunk
        return data

    def messages(self):
        while True:
            first, second = self._exact(2)
            length = second & 0x7F
            if length == 126:
                length = int.from_bytes(self._exact(2), "big")
            elif length == 127:
                length = int.from_bytes(self._exact(8), "big")
            payload = self._exact(length)
            if first & 0x0F == 1:
                yield json.loads(payload)

    def close(self):
        self.sock.close()


class SettingsAndStatus(SignedIn):
    def open_settings(self, tab: str):
        self.press("rail-settings")
        wait_for(lambda: self.session.execute("return !!document.querySelector('[data-testid=\"settings-dialog\"]')"),
                 message="the settings dialog")
        self.click_text("tab", tab)

    def switch(self, name: str) -> str | None:
        return self.session.execute(
            "return document.querySelector(`[role=switch][aria-label=\"${arguments[0]}\"]`)?.getAttribute('aria-checked')",
            name)

    def test_settings_saved_in_the_dialog_are_read_back_after_a_restart(self):
        self.open_settings("Profil")
        wait_for(lambda: self.session.execute("return !!document.querySelector('[data-testid=\"settings-profile\"]')"),
                 message="profile tab")
        screenshot(self.session, "settings-profile")
        self.click_text("tab", "Préférences")
        wait_for(lambda: self.switch("Aperçu des messages") is not None, message="preferences")
        before = self.me.api("GET", "/settings")
        self.session.execute("document.querySelector('[role=switch][aria-label=\"Aperçu des messages\"]').click()")
        if not before["emailDigestEnabled"]:
            self.session.execute("document.querySelector('[role=switch][aria-label=\"Résumé par e-mail\"]').click()")
        wait_for(lambda: self.session.execute("return !!document.querySelector('[data-testid=\"digest-interval\"]')"),
                 message="the interval choice")
        self.session.execute(
            "const select = document.querySelector('[data-testid=\"digest-interval\"]');"
            "select.value = '60'; select.dispatchEvent(new Event('change', { bubbles: true }));")
        wanted = {"showMessagePreview": not before["showMessagePreview"], "emailDigestEnabled": True,
                  "emailDigestInterval": 60}
        wait_for(lambda: {k: self.me.api("GET", "/settings")[k] for k in wanted} == wanted, message="saved settings")
        self.session.execute("document.querySelector('[role=switch][aria-label=\"Ne pas déranger\"]').click()")
        wait_for(lambda: self.session.execute("return !!document.querySelector('[data-testid=\"dnd-info\"]')"),
                 message="the schedule")
        screenshot(self.session, "settings-preferences")

        # A new run of the program (the session comes back from the vault) reads them from the server.
        self.session.close()
        self.start()
        self.open_settings("Préférences")
        wait_for(lambda: self.switch("Aperçu des messages") is not None, message="preferences after restart")
        self.assertEqual(self.switch("Aperçu des messages"), "true" if wanted["showMessagePreview"] else "false")
        self.assertEqual(self.switch("Résumé par e-mail"), "true")
        self.assertEqual(self.session.execute("return document.querySelector('[data-testid=\"digest-interval\"]').value"),
                         "60")
        self.assertEqual(self.switch("Ne pas déranger"), "true")

    def test_custom_status_and_away_reach_another_member(self):
        self.press("rail-user")
        self.press("update-status")
        self.click_text("menuitem", "☕")
        field = self.session.find('[data-testid="custom-status-text"]')
        self.session.cmd("POST", f"/element/{field}/value", {"text": "En pause"})
        screenshot(self.session, "settings-status-menu")
        self.click_text("menuitem", "Enregistrer")
        wait_for(lambda: not self.session.execute("return document.querySelector('[data-testid=\"user-menu\"]')"),
                 message="the menu to close")
        self.press("rail-user")
        wait_for(lambda: self.session.execute(
            "return document.querySelector('[data-testid=\"my-custom-status\"]')?.textContent") == "☕ En pause",
            message="own custom status")
        self.press("presence-toggle")

        wait_for(lambda: self.snapshot_entry(self.me_id).get("status") == "away", timeout=15,
                 message="away in another member's presence snapshot")
        seen = self.snapshot_entry(self.me_id)
        self.assertEqual((seen.get("emoji"), seen.get("text")), ("☕", "En pause"))

    def snapshot_entry(self, user_id: str) -> dict:
        """What another member's client is told about the user when it subscribes."""
        observer = CableObserver(self.dev.url, self.other.token)
        try:
            for message in observer.messages():
                event = message.get("message") or {}
                if event.get("type") == "presence_snapshot":
                    return next((u for u in event["users"] if u["userId"] == user_id), {})
        finally:
            observer.close()
        return {}


class SignedFeed:
    """An https update feed on loopback: its own certificate, its own minisign key, and a package."""

    def __init__(self, root: Path):
        self.root = root
        self.feed: dict = {}
        self.package = b""
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", str(root / "feed-key.pem"), "-out", str(root / "feed-cert.pem")],
                       check=True, capture_output=True)
        for name in ("release", "stranger"):
            subprocess.run(["minisign", "-G", "-W", "-p", str(root / f"{name}.pub"), "-s", str(root / f"{name}.key")],
                           check=True, capture_output=True)
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802
                body = json.dumps(outer.feed).encode() if self.path.startswith("/latest.json") else outer.package
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                # In slices, so the download takes long enough for its progress to be seen.
                for at in range(0, len(body), 1 << 20):
                    self.wfile.write(body[at:at + (1 << 20)])
                    time.sleep(0.5)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(root / "feed-cert.pem", root / "feed-key.pem")
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.url = f"https://127.0.0.1:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def env(self) -> dict[str, str]:
        return {
            "NORVEX_UPDATE_FEED": self.url + "/latest.json",
            "NORVEX_UPDATE_TRUST_ANCHORS": str(self.root / "feed-cert.pem"),
            "NORVEX_UPDATE_PUBLIC_KEY": base64.b64encode((self.root / "release.pub").read_bytes()).decode(),
        }

    def offer(self, version: str, package: bytes, key: str = "release", signed_version: str | None = None):
        self.package = package
        (self.root / "package").write_bytes(package)
        comment = f"timestamp:{int(time.time())}\tversion:{signed_version or version}"
        subprocess.run(["minisign", "-S", "-W", "-s", str(self.root / f"{key}.key"), "-m", str(self.root / "package"),
                        "-x", str(self.root / "package.minisig"), "-t", comment], check=True, capture_output=True)
        signature = base64.b64encode((self.root / "package.minisig").read_bytes()).decode()
        self.feed = {"version": version, "notes": "Corrections", "pub_date": "2026-12-01T10:00:00Z",
                     "platforms": {"linux-x86_64": {"url": self.url + "/norvex.bin", "signature": signature}}}

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def newer_build(binary: bytes) -> bytes:
    """This very program as the next release: the same build with bytes of its version text changed,
    so the installed file is provably the package and not the running program."""
    assert binary.count(b"0.6.23") >= 1
    newer = binary.replace(b"0.6.23", b"0.6.24")
    assert sha256(newer) != sha256(binary)
    return newer


def sha256(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()


class Updates(SignedIn):
    with_notification_server = False
    offered_text = "La version 0.6.24 d'Norvex est prête à être installée."
    error_text = "L'installation de la mise à jour a échoué. Réessayez ou redémarrez l'application."

    def setUp(self):
        self.work = Path(__import__("tempfile").mkdtemp(prefix="norvex-update-"))
        self.binary = self.work / "app" / "norvex"
        self.binary.parent.mkdir()
        shutil.copy2(NORVEX, self.binary)
        self.original = self.binary.read_bytes()
        self.feed = SignedFeed(self.work)
        self.extra_env = self.feed.env()
        self.started: set[int] = set()
        self.prepare_feed()
        super().setUp()

    def prepare_feed(self):
        raise NotImplementedError

    def tearDown(self):
        try:
            super().tearDown()
        finally:
            for pid in self.pids() | self.started:
                try:
                    os.kill(pid, 9)
                except ProcessLookupError:
                    pass
            self.feed.stop()
            shutil.rmtree(self.work, ignore_errors=True)

    def pids(self) -> set[int]:
        out = subprocess.run(["pgrep", "-f", str(self.binary)], capture_output=True, text=True).stdout
        return {int(p) for p in out.split()}

    def dialog_text(self) -> str:
        return self.session.execute(
            "return document.querySelector('[data-testid=\"update-dialog\"]')?.innerText ?? ''")

    def install_and_expect_error(self):
        wait_for(lambda: self.offered_text in self.dialog_text(), timeout=30, message="the offer")
        self.click_text("button", "Installer et redémarrer")
        wait_for(lambda: self.error_text in self.dialog_text(), timeout=60, message="the error")
        self.assertIn("Réessayer", self.dialog_text())
        self.assertEqual(sha256(self.binary.read_bytes()), sha256(self.original))
        self.assertEqual(self.session.invoke("app.version")["value"], "0.6.23")
        downloads = self.home.data / "net.fernwick.norvex" / "updates"
        self.assertEqual(list(downloads.iterdir()) if downloads.exists() else [], [])


class SignedUpdate(Updates):
    def prepare_feed(self):
        self.package = newer_build(self.original)
        self.feed.offer("0.6.24", self.package)

    def test_a_signed_newer_build_downloads_installs_and_restarts_as_the_new_version(self):
        wait_for(lambda: self.offered_text in self.dialog_text(), timeout=30, message="the offer")
        screenshot(self.session, "update-available")
        before = self.pids()
        self.click_text("button", "Installer et redémarrer")
        wait_for(lambda: "Téléchargement de la version 0.6.24 en cours…" in self.dialog_text(), message="download")
        wait_for(lambda: self.session.execute(
            "return Number(document.querySelector('[role=progressbar]')?.getAttribute('aria-valuenow'))") > 0,
            timeout=30, message="download progress")
        try:
            screenshot(self.session, "update-downloading")
        except WebDriverError:
            pass  # the install finished and the program restarted first: nothing to picture

        # The running program is replaced by a new process of the installed file.
        restarted = wait_for(lambda: self.pids() - before, timeout=60, message="the restarted program")
        self.started |= restarted
        self.assertEqual(sha256(self.binary.read_bytes()), sha256(self.package))
        for pid in restarted:
            self.assertEqual(sha256(Path(f"/proc/{pid}/exe").read_bytes()), sha256(self.package))
        wait_for(lambda: not (self.pids() & before), timeout=20, message="the old program to end")
        self.session.close()
        for pid in restarted:
            os.kill(pid, 9)
        # Started again, the installed build runs. (Its version text is compiled into instructions, so
        # the byte-edited copy still reports the old text: the checks above on the running image are
        # what show the new build took over.)
        check = Session(self.home, {"NORVEX_UPDATE_FEED": ""}, binary=self.binary)
        try:
            check.navigate("app://localhost/")
            check.wait_for_document()
            self.assertTrue(check.invoke("app.version")["ok"])
        finally:
            check.close()


class BadSignature(Updates):
    def prepare_feed(self):
        self.feed.offer("0.6.24", newer_build(self.original), key="stranger")

    def test_a_package_signed_with_another_key_is_refused(self):
        self.install_and_expect_error()
        screenshot(self.session, "update-error")


class OlderBuildOfferedAsNewer(Updates):
    def prepare_feed(self):
        # A validly signed older build, its signature naming its own version, offered as 0.6.24.
        self.feed.offer("0.6.24", self.original, signed_version="0.6.20")

    def test_a_signature_for_another_version_is_refused(self):
        self.install_and_expect_error()


class DeepLinkRegistration(unittest.TestCase):
    """A run from a build tree only claims the norvex: scheme when no working handler has it."""

    def run_with(self, existing_exec: str) -> str:
        home = FakeHome()
        self.addCleanup(home.cleanup)
        apps = home.data / "applications"
        (apps / "other-norvex.desktop").write_text(
            f"[Desktop Entry]\nType=Application\nName=Other\nExec={existing_exec} %u\nMimeType=x-scheme-handler/norvex;\n")
        with open(home.config / "mimeapps.list", "a") as f:
            f.write("x-scheme-handler/norvex=other-norvex.desktop\n")
        session = Session(home)
        try:
            session.navigate("app://localhost/")
            session.wait_for_document()
            time.sleep(2)  # the registration runs once the window is up
        finally:
            session.close()
        return (home.config / "mimeapps.list").read_text()

    def test_a_working_handler_is_left_alone(self):
        self.assertIn("x-scheme-handler/norvex=other-norvex.desktop", self.run_with("/bin/true"))

    def test_a_handler_whose_program_is_gone_is_replaced(self):
        mimeapps = self.run_with("/nonexistent/old-norvex")
        self.assertIn("x-scheme-handler/norvex=net.fernwick.norvex.desktop", mimeapps)


class WindowIcon(ShellTestCase):
    def test_the_window_carries_the_application_icon(self):
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
        ids = [line.split()[0] for line in tree.splitlines() if '"norvex"' in line]
        self.assertTrue(ids, "no norvex window")
        icons = "".join(subprocess.run(["xprop", "-id", i, "_NET_WM_ICON"], capture_output=True, text=True).stdout
                        for i in ids)
        # The window manager protocol carries the renderings up to 128 pixels.
        sizes = [size for size in ("32 x 32", "48 x 48", "128 x 128") if f"Icon ({size})" in icons]
        self.assertEqual(sizes, ["32 x 32", "48 x 48", "128 x 128"])


if __name__ == "__main__":
    unittest.main()
