"""Drives the real norvex executable through WebKitWebDriver for end-to-end tests.

Each test gets a fresh home (XDG data, config and cache under a temporary directory), a fake
system browser that records the URLs it is asked to open, and its own WebDriver session.
"""

from __future__ import annotations

import http.server
import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request
from pathlib import Path

BUILD_DIR = Path(os.environ.get("NORVEX_BUILD_DIR", Path(__file__).resolve().parent.parent / "build"))
NORVEX = Path(os.environ.get("NORVEX_BIN", BUILD_DIR / "shell" / "norvex"))
SESSION_TIMEOUT_S = 60


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, timeout=10.0, interval=0.05, message="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError(f"timed out waiting for {message}")


# GTK's "never" for the caret's blink timeout. WebDriver's screenshots wait for the page to paint
# something; a blinking caret does that at every blink, a settled one never. Tests keep the blink
# unless they are about it.
CARET_BLINKS_FOREVER = 2**31 - 1


class FakeHome:
    """A throwaway home whose default browser is a script that logs each URL it is given.
    `caret_blink_timeout_s` is the desktop's gtk-cursor-blink-timeout (None: GTK's default)."""

    def __init__(self, browser_script: str | None = None, caret_blink_timeout_s: int | None = CARET_BLINKS_FOREVER):
        self.root = Path(tempfile.mkdtemp(prefix="norvex-e2e-"))
        self.home = self.root / "home"
        self.data = self.root / "data"
        self.config = self.root / "config"
        self.cache = self.root / "cache"
        self.bin = self.root / "bin"
        self.opened = self.root / "opened.log"
        for d in (self.home, self.data / "applications", self.config, self.cache, self.bin):
            d.mkdir(parents=True, exist_ok=True)
        browser = self.bin / "fake-browser.sh"
        browser.write_text(browser_script or f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.opened}"\nexit 0\n')
        browser.chmod(0o755)
        (self.data / "applications" / "fakebrowser.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Fake browser\n"
            f"Exec={browser} %u\nNoDisplay=true\n"
            "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n"
        )
        (self.config / "mimeapps.list").write_text(
            "[Default Applications]\n"
            "x-scheme-handler/http=fakebrowser.desktop\n"
            "x-scheme-handler/https=fakebrowser.desktop\n"
            "x-scheme-handler/mailto=fakebrowser.desktop\n"
            "x-scheme-handler/tel=fakebrowser.desktop\n"
        )
        settings = "" if caret_blink_timeout_s is None else f"gtk-cursor-blink-timeout={caret_blink_timeout_s}\n"
        (self.config / "gtk-3.0").mkdir()
        (self.config / "gtk-3.0" / "settings.ini").write_text("[Settings]\n" + settings)

    def env(self) -> dict[str, str]:
        env = dict(os.environ)
        for key in ("XDG_CURRENT_DESKTOP", "DE", "GTK_USE_PORTAL"):
            env.pop(key, None)
        env.update(
            HOME=str(self.home),
            XDG_DATA_HOME=str(self.data),
            XDG_CONFIG_HOME=str(self.config),
            XDG_CACHE_HOME=str(self.cache),
            BROWSER=str(self.bin / "fake-browser.sh"),
            NO_AT_BRIDGE="1",
            # No update checks against the release host: a test that needs a feed sets its own.
            NORVEX_UPDATE_FEED="",
        )
        return env

    def opened_urls(self) -> list[str]:
        return self.opened.read_text().splitlines() if self.opened.exists() else []

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


class WebDriverError(Exception):
    pass


class Session:
    """A minimal W3C WebDriver client for WebKitWebDriver."""

    def __init__(self, home: FakeHome, extra_env: dict[str, str] | None = None, binary: Path | None = None):
        self.port = free_port()
        env = home.env()
        env.update(extra_env or {})
        self.log_path = home.root / "norvex.log"
        self._log = open(self.log_path, "wb")
        self.driver = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}"], env=env, stdout=self._log, stderr=subprocess.STDOUT
        )
        self.base = f"http://127.0.0.1:{self.port}"
        wait_for(self._driver_up, timeout=15, message="WebKitWebDriver")
        caps = {
            "capabilities": {
                "alwaysMatch": {
                    "webkitgtk:browserOptions": {"binary": str(binary or NORVEX), "args": ["--automation"]},
                }
            }
        }
        value = self._request("POST", "/session", caps, timeout=SESSION_TIMEOUT_S)
        self.id = value["sessionId"]

    def _driver_up(self) -> bool:
        try:
            urllib.request.urlopen(self.base + "/status", timeout=1).read()
            return True
        except (urllib.error.URLError, ConnectionError):
            return False

    def _request(self, method: str, path: str, body=None, timeout=30):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method)
        req.add_header("Content-Type", "application/json")
        try:
            with urllib.request.urlopen(req, timeout=timeout) as resp:
                payload = json.loads(resp.read() or b"{}")
        except urllib.error.HTTPError as e:
            payload = json.loads(e.read() or b"{}")
            raise WebDriverError(payload.get("value", payload)) from None
        return payload.get("value")

    def cmd(self, method: str, path: str, body=None, timeout=30):
        return self._request(method, f"/session/{self.id}{path}", body, timeout)

    # Convenience wrappers.
    def navigate(self, url: str):
        self.cmd("POST", "/url", {"url": url})

    def url(self) -> str:
        return self.cmd("GET", "/url")

    def title(self) -> str:
        return self.cmd("GET", "/title")

    def execute(self, script: str, *args):
        return self.cmd("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script: str, *args, timeout=30):
        return self.cmd("POST", "/execute/async", {"script": script, "args": list(args)}, timeout=timeout)

    def find(self, css: str) -> str:
        value = self.cmd("POST", "/element", {"using": "css selector", "value": css})
        return next(iter(value.values()))

    def click(self, element: str):
        self.cmd("POST", f"/element/{element}/click", {})

    def window_rect(self) -> dict:
        return self.cmd("GET", "/window/rect")

    def screenshot(self, path: Path):
        import base64

        path.write_bytes(base64.b64decode(self.cmd("GET", "/screenshot")))

    def invoke(self, op: str, args: dict | None = None, timeout_ms: int = 10000) -> dict:
        """Calls a bridge operation from the page the way the UI does; returns {ok, value}."""
        return self.execute_async(INVOKE_SCRIPT, op, args or {}, timeout_ms)

    def wait_for_document(self):
        wait_for(lambda: self.execute("return document.readyState") == "complete", message="document")

    def close(self):
        try:
            self._request("DELETE", f"/session/{self.id}", timeout=15)
        except Exception:
            pass
        self.driver.terminate()
        try:
            self.driver.wait(10)
        except subprocess.TimeoutExpired:
            self.driver.kill()
        self._log.close()

    def log_text(self) -> str:
        return self.log_path.read_text(errors="replace")


INVOKE_SCRIPT = """
const [op, args, timeoutMs, done] = arguments;
const id = Math.floor(Math.random() * 1e9);
const timer = setTimeout(() => done({ ok: false, value: "no reply" }), timeoutMs);
window.addEventListener("norvex:reply", function onReply(event) {
  const reply = JSON.parse(event.detail);
  if (reply.id !== id) return;
  window.removeEventListener("norvex:reply", onReply);
  clearTimeout(timer);
  done({ ok: reply.ok, value: reply.value });
});
window.dispatchEvent(new CustomEvent("norvex:invoke", { detail: JSON.stringify({ id, op, args }) }));
"""


class RecordingServer:
    """A plain HTTP server on loopback (no CORS headers) that records request paths."""

    def __init__(self, routes: dict[str, tuple[str, bytes]] | None = None):
        self.paths: list[str] = []
        outer = self
        routes = routes or {}

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802
                outer.paths.append(self.path)
                content_type, body = routes.get(self.path.split("?")[0], ("text/plain", b"hello from loopback"))
                self.send_response(200)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.url = f"http://127.0.0.1:{self.port}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class ShellTestCase(unittest.TestCase):
    """Starts one session of the real executable per test."""

    extra_env: dict[str, str] = {}

    def setUp(self):
        if not NORVEX.exists():
            self.fail(f"{NORVEX} is not built")
        self.home = FakeHome()
        self.session = Session(self.home, self.extra_env)
        self.session.navigate("app://localhost/")
        self.session.wait_for_document()

    def tearDown(self):
        self.session.close()
        if os.environ.get("NORVEX_E2E_KEEP"):
            print("kept", self.home.root)
        else:
            self.home.cleanup()


def leaked_secrets(text: str, secrets) -> list[str]:
    """The secrets (tokens, codes) that appear in `text`; empty secrets are ignored."""
    return [secret for secret in secrets if secret and secret in text]


def assert_no_secrets(test: unittest.TestCase, text: str, secrets, where: str = "the logs"):
    """Fails when any of the secrets issued in a run shows up in what the run printed."""
    leaked = leaked_secrets(text, secrets)
    if leaked:
        line = next(l for l in text.splitlines() if any(s in l for s in leaked))
        test.fail(f"{len(leaked)} secret(s) found in {where}, e.g. in: {line[:200]!r}")


def norvex_pids(home: FakeHome) -> list[int]:
    """Pids of norvex processes started for this home (its XDG data home in their environment)."""
    marker = f"XDG_DATA_HOME={home.data}".encode()
    pids = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if Path(os.readlink(entry / "exe")).resolve() != NORVEX.resolve():
                continue
            if marker in (entry / "environ").read_bytes().split(b"\0"):
                pids.append(int(entry.name))
        except OSError:
            continue
    return pids
