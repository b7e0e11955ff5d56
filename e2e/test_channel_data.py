"""End-to-end: an open channel keeps up with the server through cable drops and expired tokens,
without any action from the user (the real executable against norvex-devserver)."""

import json
import time
import unittest
import urllib.request

from harness import wait_for
from signin_support import ACCOUNT, DevServer, SignedInCase
from workspace_client import Member

OTHER = "lucas@norvex.test"  # another member of the minimal seed


class OpenChannelData(SignedInCase):
    def setUp(self):
        self.sign_in(DevServer(), ACCOUNT)
        general = next(c for c in self.me.api("GET", "/channels")["channels"] if c["name"] == "général")
        self.channel_id = general["id"]
        if not self._testMethodName.startswith("test_opened_while"):
            self.open_channel()

    # --- helpers ---

    def open_channel(self):
        s = self.session
        row = wait_for(
            lambda: s.execute(
                "return document.querySelector(`[data-testid=\"channel-row-${arguments[0]}\"]`) ? true : null",
                self.channel_id,
            ),
            timeout=20,
            message="the channel's sidebar row",
        )
        self.assertTrue(row)
        s.click(s.find(f'[data-testid="channel-row-{self.channel_id}"]'))
        wait_for(lambda: s.execute("return !!document.querySelector('[data-testid=\"channel-view\"]')"),
                 timeout=20, message="the channel view")
        wait_for(lambda: "[NORVEX-RT] state connected" in s.log_text(), timeout=20, message="cable connected")

    def shown(self, text: str) -> bool:
        return bool(self.session.execute(
            "const v = document.querySelector('[data-testid=\"channel-view\"]');"
            "return !!v && v.textContent.includes(arguments[0]);",
            text,
        ))

    def open_cables(self) -> int:
        with urllib.request.urlopen(self.dev.url + "/__test__/state", timeout=10) as resp:
            return json.loads(resp.read())["connections"]

    def post_while_cable_down(self, other: Member, texts: list[str]):
        """Drops every cable and posts before the client's reconnection (at least 500 ms later);
        checks that no cable was open when the posts were done, else tries again."""
        for _ in range(5):
            self.dev.control("POST", "/__test__/drop_connections")
            wait_for(lambda: self.open_cables() == 0, timeout=5, message="cables closed")
            for text in texts:
                other.post_message(self.channel_id, text)
            if self.open_cables() == 0:
                return
            time.sleep(2)
            texts[:] = [t + " (bis)" for t in texts]
        self.fail("the client reconnected before the messages could be posted")

    # --- tests ---

    def test_messages_posted_while_the_cable_was_down_appear_without_user_action(self):
        other = Member(self.dev.url, OTHER)
        # The seeded channel's sequence is 0 and no live event has come yet: the catch-up must
        # not take 0 for "unknown".
        texts = [f"Pendant la coupure {i} — {time.monotonic_ns()}" for i in range(3)]
        self.post_while_cable_down(other, texts)
        for text in texts:
            wait_for(lambda: self.shown(text), timeout=30, message=f"missed message {text!r}")
        # Each shows once (the reload and the catch-up must not duplicate rows).
        counts = self.session.execute(
            "const v = document.querySelector('[data-testid=\"channel-view\"]').textContent;"
            "return arguments[0].map(t => v.split(t).length - 1);",
            texts,
        )
        self.assertEqual(counts, [1, 1, 1])
        # Live events flow again afterwards.
        after = f"Après le retour {time.monotonic_ns()}"
        other.post_message(self.channel_id, after)
        wait_for(lambda: self.shown(after), timeout=15, message="live message after recovery")

    def test_live_messages_resume_after_the_tokens_expire_and_the_cable_is_refused(self):
        s = self.session
        self.dev.control("POST", "/__test__/expire_tokens")
        wait_for(lambda: "cable refused the token -> refreshing it" in s.log_text(), timeout=15,
                 message="the token refresh after the refusal")
        wait_for(lambda: self.open_cables() >= 1, timeout=20, message="the cable open again")
        # A member signed in after the expiry posts: the message arrives live, no focus, no click.
        other = Member(self.dev.url, OTHER)
        text = f"Après expiration {time.monotonic_ns()}"
        deadline = time.monotonic() + 20
        # The channel stream is subscribed again once the new socket is welcomed; the message is
        # posted once the client's own subscription is back (a second post is not needed).
        wait_for(lambda: s.log_text().count("[NORVEX-RT] state connected") >= 2, timeout=20,
                 message="the cable proven alive again")
        other.post_message(self.channel_id, text)
        wait_for(lambda: self.shown(text), timeout=max(1.0, deadline - time.monotonic()),
                 message="live message after token expiry")
        self.assertEqual(self.page.screen(), "signed-in-frame")

    def test_opened_while_the_server_refuses_then_recovers_without_user_action(self):
        newest = self.me.api("GET", f"/channels/{self.channel_id}/messages?limit=1")["messages"][-1]["content"]
        # Every request about the channel fails for a while: the snapshot among them.
        self.dev.fail(f"/norvex/api/v1/channels/{self.channel_id}", 503, count=4)
        self.open_channel()
        wait_for(lambda: self.shown(newest), timeout=40, message="the channel's history after recovery")


if __name__ == "__main__":
    unittest.main()
