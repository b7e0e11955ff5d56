"""A session that never strands the user, in the real executable against norvex-devserver: one
running copy, sign-in stored before it counts, slow and absent servers at start, a refusal in the
browser, and no secret in anything the app prints."""

import os
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

from harness import NORVEX, assert_no_secrets, free_port, norvex_pids, wait_for
from signin_support import ACCOUNT_NAME, DevServer
from test_signin import SignInTestCase


def refusing_browser(home_root: Path) -> str:
    """A system browser whose user presses "Refuser" on the authorization page; it keeps the page
    the loopback listener answers with."""
    return f"""#!{sys.executable}
import re, sys, urllib.error, urllib.parse, urllib.request
url = sys.argv[1]
with open({str(home_root / 'opened.log')!r}, "a") as log:
    log.write(url + "\\n")
if "/oauth/authorize?" not in url:
    sys.exit(0)
page = urllib.request.urlopen(url, timeout=10).read().decode()
consent = re.search(r'name="consent" value="([^"]+)"', page).group(1)
class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None
opener = urllib.request.build_opener(NoRedirect)
form = urllib.parse.urlencode({{"consent": consent, "decision": "deny"}}).encode()
try:
    opener.open(url.split("?")[0], data=form, timeout=10)
    sys.exit(1)
except urllib.error.HTTPError as redirect:
    location = redirect.headers["Location"]
answer = urllib.request.urlopen(location, timeout=10).read().decode()
with open({str(home_root / 'loopback-page.html')!r}, "w") as out:
    out.write(answer)
"""


class SessionTestCase(SignInTestCase):
    """Sign-in tests that also check that nothing the app printed carries an issued token."""

    def setUp(self):
        super().setUp()
        self.secrets: set[str] = set()
        self.session = None

    def tearDown(self):
        if self.session:
            self.stop()
        # Whatever this run printed carries none of the tokens it was issued.
        assert_no_secrets(self, "\n".join(self.logs), self.secrets, "the app's output")

    def stop(self):
        super().stop()
        self.session = None

    def remember_tokens(self, page):
        tokens = page.vault_tokens()
        if tokens:
            self.secrets.update((tokens["accessToken"], tokens["refreshToken"]))
        return tokens

    def sign_in(self, page):
        super().sign_in(page)
        self.remember_tokens(page)


class A1_OneRunningCopy(SessionTestCase):
    # Runs first in the module: no other copy may hold the application name on this bus.
    def test_a_second_start_hands_its_link_to_the_running_window_and_never_writes_the_vault(self):
        page = self.start()
        self.sign_in(page)
        vault = self.home.data / "net.fernwick.norvex" / "vault.hold"
        before = (vault.read_bytes(), vault.stat().st_mtime_ns)
        events = "window.__linkEvents = []; window.addEventListener('norvex:event', e => window.__linkEvents.push(e.detail));"
        page.s.execute(events)

        link = "norvex://channels/0b7d2a52-4a8e-4c53-9a3f-6a1f2f4f8e10"
        started = time.monotonic()
        second = subprocess.run([str(NORVEX), link], env=self.home.env(), capture_output=True, timeout=30)
        self.assertEqual(second.returncode, 0, second.stderr.decode(errors="replace"))
        self.assertLess(time.monotonic() - started, 15, "the second start must hand over and end at once")

        wait_for(lambda: page.s.execute("return window.__linkEvents.length") > 0, message="the link event")
        self.assertIn(link, page.s.execute("return window.__linkEvents.join('\\n')"))
        self.assertEqual(page.s.invoke("deepLink.getCurrent")["value"], [link])
        self.assertEqual(len(norvex_pids(self.home)), 1, "only the first copy runs")
        self.assertEqual(page.screen(), "signed-in-frame")
        self.assertEqual((vault.read_bytes(), vault.stat().st_mtime_ns), before, "the second start wrote the vault")
        self.stop()
        self.assertIn("another start handed over a link; window raised", self.logs[-1])

        # A plain second start (no link) just raises the window.
        page = self.start()
        page.wait_for_screen("signed-in-frame")
        second = subprocess.run([str(NORVEX)], env=self.home.env(), capture_output=True, timeout=30)
        self.assertEqual(second.returncode, 0)
        wait_for(lambda: "window raised" in self.session.log_text(), message="the raise")


class SignInStoredFirst(SessionTestCase):
    def test_a_copy_killed_as_soon_as_the_frame_shows_restores_the_session(self):
        page = self.start()
        page.wait_for_screen("signin-screen")
        page.type_address(self.server.url)
        page.press("signin-submit")
        page.wait_for_screen("signed-in-frame", timeout=30)
        for pid in norvex_pids(self.home):
            os.kill(pid, signal.SIGKILL)
        self.stop()

        page = self.start()
        page.wait_for_screen("signed-in-frame")
        page.wait_for_user(ACCOUNT_NAME)
        self.remember_tokens(page)
        self.assertEqual(len(self.home.opened_urls()), 1, "no second trip through the browser")


class SlowAndAbsentServers(SessionTestCase):
    def signed_in_then_stopped(self):
        page = self.start()
        self.sign_in(page)
        tokens = page.vault_tokens()
        self.stop()
        return tokens

    def test_a_hanging_profile_at_start_shows_sign_in_after_the_limit_then_resumes(self):
        tokens = self.signed_in_then_stopped()
        # The first restore and its first retry both hang past the start-up limit.
        self.server.delay("/norvex/api/v1/me", 14_000, count=2)
        page = self.start()
        started = time.monotonic()
        seen = set()

        def settled():
            seen.add(page.screen())
            return page.screen() == "signin-screen"

        wait_for(settled, timeout=20, interval=0.1, message="the sign-in screen after the start-up limit")
        self.assertIn("injoignable", page.text("signin-unreachable"))
        self.assertGreater(time.monotonic() - started, 7)
        self.assertNotIn("signed-in-frame", seen, "a frame without a user showed")
        self.assertEqual(page.field_value(), self.server.url)
        self.assertEqual(page.vault_tokens(), tokens, "the stored tokens are kept for the next try")
        # The retry finds the server answering again.
        page.wait_for_screen("signed-in-frame", timeout=40)
        page.wait_for_user(ACCOUNT_NAME)

    def test_a_server_down_at_start_is_said_and_the_session_resumes_when_it_is_back(self):
        self.server.stop()
        data = str(self.home.root / "devserver.sqlite")
        port = free_port()
        self.server = DevServer(port=port, data=data)
        self.addCleanup(lambda: self.server.stop())
        self.signed_in_then_stopped()
        self.server.stop()

        page = self.start()
        page.wait_for_screen("signin-screen", timeout=30)
        wait_for(lambda: page.text("signin-unreachable"), message="the unreachable notice")
        self.assertIn(f"127.0.0.1:{port} est injoignable", page.text("signin-unreachable"))
        page.screenshot("session-server-away")

        self.server = DevServer(port=port, data=data)
        page.wait_for_screen("signed-in-frame", timeout=45)
        page.wait_for_user(ACCOUNT_NAME)
        self.remember_tokens(page)
        # The cable's own failures while the server was away were printed with the token hidden.
        self.stop()
        for line in self.logs[-1].splitlines():
            if "cable?token=" in line:
                self.assertIn("cable?token=[redacted]", line)


class RefusedInTheBrowser(SessionTestCase):
    def test_refuser_ends_the_attempt_with_a_message_and_the_browser_page_says_refused(self):
        self.home.bin.joinpath("fake-browser.sh").write_text(refusing_browser(self.home.root))
        page = self.start()
        page.wait_for_screen("signin-screen")
        page.type_address(self.server.url)
        page.press("signin-submit")
        wait_for(lambda: page.text("signin-error"), timeout=30, message="the refusal message")
        self.assertIn("refusée dans le navigateur", page.text("signin-error"))
        self.assertEqual(page.text("signin-submit"), "Se connecter")
        self.assertIsNone(page.text("signin-hint"))
        answer = (self.home.root / "loopback-page.html").read_text()
        self.assertIn("Connexion refusée", answer)
        self.assertNotIn("Connexion réussie", answer)
        page.screenshot("session-refused")


class DamagedVault(SessionTestCase):
    def test_a_damaged_vault_is_set_aside_said_once_and_a_new_sign_in_is_kept(self):
        data_dir = self.home.data / "net.fernwick.norvex"
        data_dir.mkdir(parents=True)
        damaged = b"\0" * 96
        (data_dir / "vault.hold").write_bytes(damaged)
        (data_dir / ".vault.hold.AbC123").write_bytes(b"left by a killed save")
        page = self.start()
        page.wait_for_screen("signin-screen")
        wait_for(lambda: page.text("session-notice"), message="the notice")
        self.assertIn("vault.hold.damaged-", page.text("session-notice"))
        aside = list(data_dir.glob("vault.hold.damaged-*"))
        self.assertEqual(len(aside), 1)
        self.assertEqual(aside[0].read_bytes(), damaged, "the damaged file is kept as it was")
        self.assertEqual(list(data_dir.glob(".vault.hold.*")), [])
        page.screenshot("session-vault-set-aside")
        self.sign_in(page)
        self.stop()

        page = self.start()
        page.wait_for_screen("signed-in-frame")
        page.wait_for_user(ACCOUNT_NAME)
        self.assertIsNone(page.text("session-notice"), "said once")


if __name__ == "__main__":
    unittest.main()
