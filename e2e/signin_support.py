"""Support for the sign-in end-to-end tests: the development instance and the sign-in pages."""

from __future__ import annotations

import json
import os
import subprocess
import threading
import unittest
import urllib.request
from pathlib import Path
from typing import Callable

from harness import BUILD_DIR, FakeHome, Session, wait_for

DEVSERVER = Path(os.environ.get("NORVEX_DEVSERVER_BIN", BUILD_DIR / "devserver" / "norvex-devserver"))
ACCOUNT = "camille@norvex.test"  # of the minimal seed
ACCOUNT_NAME = "Camille Martin"
# Screenshots are kept only when asked for, in this directory.
SHOTS = os.environ.get("NORVEX_E2E_SHOTS")


class DevServer:
    """norvex-devserver on a free loopback port with an in-memory database and its test controls."""

    def __init__(self, *extra_args: str, port: int = 0, data: str = ":memory:"):
        self.proc = subprocess.Popen(
            [str(DEVSERVER), "--port", str(port), "--data", data, "--seed", "minimal", "--test-controls", *extra_args],
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
            text=True,
        )
        # "norvex-devserver ready at http://127.0.0.1:PORT"
        line = self.proc.stdout.readline().strip()
        urls = [word for word in line.split() if word.startswith("http://")]
        if not urls:
            self.stop()
            raise RuntimeError(f"norvex-devserver did not announce its URL: {line!r}")
        self.url = urls[-1].rstrip("/")
        # Keep reading what it prints: a full pipe would block the server mid-request.
        threading.Thread(target=self.proc.stdout.read, daemon=True).start()

    def control(self, method: str, path: str, body: dict | None = None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.url + path, data=data, method=method)
        req.add_header("Content-Type", "application/json")
        with urllib.request.urlopen(req, timeout=10) as resp:
            return resp.status

    def fail(self, path: str, status: int, count: int = 1):
        self.control("POST", "/__test__/faults", {"path": path, "status": status, "count": count})

    def delay(self, path: str, delay_ms: int, count: int = 1):
        self.control("POST", "/__test__/faults", {"path": path, "delay_ms": delay_ms, "count": count})

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()


def approving_browser(home_root: Path, account: str = ACCOUNT) -> str:
    """A system browser that approves the authorization page at once and follows the redirect."""
    opened = home_root / "opened.log"
    curl_log = home_root / "curl.log"
    return (
        "#!/bin/sh\n"
        f'printf "%s\\n" "$1" >> "{opened}"\n'
        'case "$1" in\n'
        f'  */oauth/authorize\\?*) curl -sS -L --max-redirs 2 -o /dev/null "$1&test_auto_approve={account}" >> "{curl_log}" 2>&1 ;;\n'
        "esac\n"
        "exit 0\n"
    )


class SignInPage:
    """The session screens of one running client, seen through WebDriver."""

    def __init__(self, session: Session):
        self.s = session

    def screen(self) -> str | None:
        return self.s.execute(
            """for (const id of ['loading-screen', 'signin-screen', 'signed-in-frame'])
                 if (document.querySelector(`[data-testid="${id}"]`)) return id;
               return null;"""
        )

    def wait_for_screen(self, name: str, timeout: float = 20):
        wait_for(lambda: self.screen() == name, timeout=timeout, message=f"the {name}")

    def text(self, testid: str) -> str | None:
        return self.s.execute(
            "const e = document.querySelector(`[data-testid=\"${arguments[0]}\"]`); return e && e.textContent;",
            testid,
        )

    def field_value(self) -> str:
        return self.s.execute("return document.querySelector('[data-testid=\"signin-url\"]').value")

    def chips(self) -> list[str]:
        return self.s.execute(
            "return [...document.querySelectorAll('[data-testid=\"signin-chip\"]')].map(e => e.textContent)"
        )

    def type_address(self, text: str):
        field = self.s.find('[data-testid="signin-url"]')
        self.s.cmd("POST", f"/element/{field}/clear", {})
        self.s.cmd("POST", f"/element/{field}/value", {"text": text})

    def press(self, testid: str):
        self.s.click(self.s.find(f'[data-testid="{testid}"]'))

    def open_user_menu(self):
        """In the application frame the user's name and the sign-out action are in the user menu."""
        if self.text("signed-in-user") is None and self.text("rail-user") is not None:
            self.press("rail-user")

    def signed_in_user(self) -> str | None:
        self.open_user_menu()
        return self.text("signed-in-user")

    def wait_for_user(self, name: str, timeout: float = 20):
        wait_for(lambda: self.signed_in_user() == name, timeout=timeout, message=f"{name} signed in")

    def sign_out(self):
        self.open_user_menu()
        self.press("sign-out")

    def local_storage(self) -> dict[str, str]:
        return self.s.execute(
            "const o = {}; for (let i = 0; i < localStorage.length; i++) {"
            " const k = localStorage.key(i); o[k] = localStorage.getItem(k); } return o;"
        )

    def vault_tokens(self) -> dict | None:
        """The tokens in the vault, read through the shell's own vault service."""
        data_dir = self.s.invoke("path.appDataDir")["value"]
        reply = self.s.invoke(
            "vault.readRecord", {"path": data_dir + "/vault.hold", "client": "norvex", "key": "norvex_tokens"}
        )
        if not reply["ok"]:
            raise AssertionError(f"vault read failed: {reply['value']}")
        return json.loads(bytes(reply["value"]).decode()) if reply["value"] else None

    def screenshot(self, name: str):
        if SHOTS:
            Path(SHOTS).mkdir(parents=True, exist_ok=True)
            # Without a rendering update in between, a session's first screenshot comes out blank.
            self.s.execute_async(
                "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)))"
            )
            self.s.screenshot(Path(SHOTS) / f"{name}.png")


def start_client(home: FakeHome) -> tuple[Session, SignInPage]:
    session = Session(home)
    session.navigate("app://localhost/")
    session.wait_for_document()
    return session, SignInPage(session)


def signed_in_client(home: FakeHome, server_url: str, persona: str,
                     before_sign_in: Callable[[Session], object] | None = None) -> tuple[Session, SignInPage]:
    """The real app signed in to `server_url` as `persona` through the (fake) system browser.
    `before_sign_in` runs on the sign-in screen (signing in keeps the document, so what it installs
    sees the signed-in frame from its first moment)."""
    (home.bin / "fake-browser.sh").write_text(approving_browser(home.root, persona))
    session, page = start_client(home)
    page.wait_for_screen("signin-screen")
    if before_sign_in:
        before_sign_in(session)
    page.type_address(server_url)
    page.press("signin-submit")
    page.wait_for_screen("signed-in-frame", timeout=40)
    return session, page


class SignedInCase(unittest.TestCase):
    """A test with the real app signed in, as `persona`, to a dev server of its own."""

    def sign_in(self, dev: DevServer, persona: str):
        from workspace_client import Member

        self.dev = dev
        self.home = FakeHome()
        self.session, self.page = signed_in_client(self.home, dev.url, persona)
        self.me = Member(dev.url, persona)

    def tearDown(self):
        self.session.close()
        self.dev.stop()
        self.home.cleanup()

    def js(self, script, *args):
        return self.session.execute(script, *args)

    def shot(self, name: str):
        self.page.screenshot(name)
