"""End-to-end sign-in: the real executable against norvex-devserver, with a system browser that
approves the authorization page and follows the redirect to the loopback listener over HTTP."""

import os
import unittest

from harness import NORVEX, FakeHome, wait_for
from signin_support import (
    ACCOUNT_NAME,
    DEVSERVER,
    DevServer,
    approving_browser,
    start_client,
)


class SignInTestCase(unittest.TestCase):
    devserver_args: tuple[str, ...] = ()

    def setUp(self):
        for binary in (NORVEX, DEVSERVER):
            if not binary.exists():
                self.fail(f"{binary} is not built")
        self.server = DevServer(*self.devserver_args)
        self.addCleanup(self.server.stop)
        self.home = FakeHome()
        self.home.bin.joinpath("fake-browser.sh").write_text(approving_browser(self.home.root))
        self.addCleanup(self.cleanup_home)
        self.logs: list[str] = []

    def cleanup_home(self):
        if os.environ.get("NORVEX_E2E_KEEP"):
            print("kept", self.home.root)
        else:
            self.home.cleanup()

    def start(self):
        """Starts the client; the caller closes it with `stop`."""
        session, page = start_client(self.home)
        self.session = session
        return page

    def stop(self):
        self.session.close()
        self.logs.append(self.session.log_text())

    def sign_in(self, page):
        page.wait_for_screen("signin-screen")
        page.type_address(self.server.url)
        page.press("signin-submit")
        page.wait_for_screen("signed-in-frame")
        page.wait_for_user(ACCOUNT_NAME)

    def signed_in_client_restarted(self):
        """Signs in, stops the client and answers the tokens the vault held."""
        page = self.start()
        self.sign_in(page)
        tokens = page.vault_tokens()
        self.stop()
        return tokens


class SignInRestartSignOut(SignInTestCase):
    def test_signs_in_through_the_browser_restores_after_restart_and_signs_out(self):
        page = self.start()
        self.sign_in(page)
        self.assertEqual(len(self.home.opened_urls()), 1)
        authorize = self.home.opened_urls()[0]
        self.assertTrue(authorize.startswith(self.server.url + "/oauth/authorize?client_id="), authorize)

        tokens = page.vault_tokens()
        self.assertIsNotNone(tokens)
        secrets = (tokens["accessToken"], tokens["refreshToken"])
        stored = page.local_storage()
        self.assertEqual(stored.get("norvex:norvex_instance_url"), self.server.url)
        for secret in secrets:
            self.assertFalse(any(secret in value for value in stored.values()), "token in local storage")
        self.stop()

        # Restart: the session comes back without the browser.
        page = self.start()
        page.wait_for_screen("signed-in-frame")
        page.wait_for_user(ACCOUNT_NAME)
        self.assertEqual(len(self.home.opened_urls()), 1)
        for secret in secrets:
            self.assertFalse(any(secret in value for value in page.local_storage().values()))

        # Sign out: the sign-in screen returns with the address kept, the vault forgets the tokens.
        page.sign_out()
        page.wait_for_screen("signin-screen")
        self.assertEqual(page.field_value(), self.server.url)
        wait_for(lambda: page.vault_tokens() is None, message="the tokens to leave the vault")
        self.stop()

        page = self.start()
        page.wait_for_screen("signin-screen")
        self.assertIsNone(page.vault_tokens())
        self.assertEqual(page.chips(), [self.server.url.removeprefix("http://")])
        self.stop()

        console = "\n".join(self.logs)
        self.assertIn("[init] stored url:", console, "the console log is not captured")
        for secret in secrets:
            self.assertNotIn(secret, console, "token in the console log")


class RestoreNearExpiry(SignInTestCase):
    # Tokens live 30 s, so a restart always finds the stored one within 60 s of expiry.
    devserver_args = ("--token-lifetime", "30")

    def test_a_token_within_60_seconds_of_expiry_is_refreshed_at_start(self):
        before = self.signed_in_client_restarted()
        page = self.start()
        page.wait_for_screen("signed-in-frame")
        page.wait_for_user(ACCOUNT_NAME)
        after = page.vault_tokens()
        self.assertNotEqual(after["accessToken"], before["accessToken"])
        self.assertGreater(after["expiresAt"], before["expiresAt"] - 30)
        self.stop()


class RestoreFailures(SignInTestCase):
    def test_a_profile_answered_500_shows_sign_in_and_keeps_the_stored_tokens(self):
        before = self.signed_in_client_restarted()
        self.server.fail("/norvex/api/v1/me", 500)
        page = self.start()
        page.wait_for_screen("signin-screen")
        self.assertEqual(page.vault_tokens(), before)
        self.stop()
        # The next start, with the server well again, restores the session.
        page = self.start()
        page.wait_for_screen("signed-in-frame")
        self.stop()

    def test_a_profile_answered_401_shows_sign_in_and_erases_the_stored_tokens(self):
        self.signed_in_client_restarted()
        self.server.fail("/norvex/api/v1/me", 401)
        page = self.start()
        page.wait_for_screen("signin-screen")
        wait_for(lambda: page.vault_tokens() is None, message="the tokens to leave the vault")
        self.stop()


class Screens(SignInTestCase):
    """Drives each screen into view and keeps a screenshot of it (with NORVEX_E2E_SHOTS set)."""

    def test_loading_sign_in_with_history_and_error_and_waiting_screens(self):
        self.signed_in_client_restarted()

        # Loading: the profile answers only after a while.
        self.server.delay("/norvex/api/v1/me", 4000)
        page = self.start()
        page.wait_for_screen("loading-screen")
        self.assertEqual(page.text("loading-screen"), "Chargement...")
        page.screenshot("loading")
        page.wait_for_screen("signed-in-frame")
        page.screenshot("signed-in")

        # Sign-in with history chips and an error.
        page.sign_out()
        page.wait_for_screen("signin-screen")
        page.type_address("127.0.0.1:1")
        page.press("signin-submit")
        wait_for(lambda: page.text("signin-error"), timeout=20, message="the error line")
        self.assertIn("Serveur injoignable", page.text("signin-error"))
        self.assertEqual(page.chips(), [self.server.url.removeprefix("http://")])
        page.screenshot("signin-error")

        # Waiting: a browser that never comes back.
        self.home.bin.joinpath("fake-browser.sh").write_text("#!/bin/sh\nexit 0\n")
        page.type_address(self.server.url)
        page.press("signin-submit")
        wait_for(lambda: page.text("signin-hint"), timeout=20, message="the waiting hint")
        self.assertEqual(page.text("signin-hint"), "Autorisez l'application dans votre navigateur, puis revenez ici.")
        page.screenshot("waiting")
        page.press("signin-cancel")
        wait_for(lambda: page.text("signin-submit") == "Se connecter", message="the sign-in button")
        self.stop()


if __name__ == "__main__":
    unittest.main()
