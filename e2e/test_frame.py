"""End-to-end tests of the signed-in window against the demo workspace of norvex-devserver."""

import unittest

from harness import FakeHome, wait_for
from signin_support import DevServer, signed_in_client
from test_services import BusMonitor, NotificationServer
from workspace_client import Member

ME = "camille.martin@norvex.demo"  # the demo workspace's own persona
OTHER = "lucas.bernard@norvex.demo"


class SignedInFrame(unittest.TestCase):
    def setUp(self):
        self.dev = DevServer("--seed", "demo")
        self.home = FakeHome()
        # A desktop that can show notifications: permission follows a real notification server.
        self.notifications = NotificationServer()
        self.addCleanup(self.notifications.stop)
        self.session, self.page = signed_in_client(self.home, self.dev.url, ME)
        self.me = Member(self.dev.url, ME)

    def tearDown(self):
        self.session.close()
        self.dev.stop()
        self.home.cleanup()

    def rows(self) -> dict[str, str]:
        return self.session.execute(
            """const rows = {};
            for (const el of document.querySelectorAll('[data-testid^="channel-row-"]'))
              rows[el.dataset.testid.slice('channel-row-'.length)] = el.textContent;
            return rows;"""
        )

    def badge(self, channel_id: str):
        return self.session.execute(
            "const b = document.querySelector(`[data-testid=\"unread-badge-${arguments[0]}\"]`); return b && b.textContent;",
            channel_id,
        )

    def test_lists_the_workspace_and_raises_counters_live(self):
        s = self.session
        channels = self.me.api("GET", "/channels")["channels"]
        directs = self.me.api("GET", "/directs")["channels"]
        visible = [c for c in channels + directs if not c.get("hidden")]
        wait_for(lambda: len(self.rows()) > 0, timeout=20, message="sidebar rows")
        rows = self.rows()
        for c in visible:
            self.assertIn(c["id"], rows, c["name"])
        types = {c["channelType"] for c in visible}
        self.assertTrue({"direct", "project", "mission"} <= types, types)
        self.assertTrue(s.execute("return location.pathname").startswith("/channels/"))

        # Another member posts in a channel that is not open: its counter rises live, and the
        # window badge follows the total over D-Bus.
        target = next(c for c in reversed(channels) if c["channelType"] == "public")
        before = int(self.badge(target["id"]) or 0)
        total_before = sum(self.me.api("GET", "/unread_counts")["unreadCounts"].values())
        monitor = BusMonitor("type='signal',interface='com.canonical.Unity.LauncherEntry'")
        notify = BusMonitor("interface='org.freedesktop.Notifications'")
        self.addCleanup(notify.stop)
        try:
            Member(self.dev.url, OTHER).post_message(target["id"], "Point d'étape à 16 h ?")
            expected = before + 1
            wait_for(lambda: self.badge(target["id"]) == (str(expected) if expected <= 9 else "9+"),
                     timeout=15, message="the channel's unread badge")
            wait_for(lambda: f"int64 {total_before + 1}" in monitor.text(), timeout=15, message="badge signal")
        finally:
            monitor.stop()
        # The message also becomes a desktop notification naming its sender.
        wait_for(lambda: "Point d'étape à 16 h ?" in notify.text(), timeout=15, message="desktop notification")
        self.assertIn("Lucas Bernard", notify.text())

    def test_starts_a_direct_conversation_from_the_directory(self):
        s = self.session
        wait_for(lambda: len(self.rows()) > 0, timeout=20, message="sidebar rows")
        s.click(s.find('[data-testid="shortcut-directory"]'))
        field = s.find('[data-testid="direct-search"]')
        s.cmd("POST", f"/element/{field}/value", {"text": "Inès"})
        hit = wait_for(
            lambda: s.execute("return document.querySelector('[data-testid^=\"direct-hit-\"]')?.dataset.testid"),
            timeout=15,
            message="a search hit",
        )
        s.click(s.find(f'[data-testid="{hit}"]'))
        s.click(s.find('[data-testid="direct-start"]'))
        wait_for(lambda: s.execute("return !document.querySelector('[role=dialog]')"), message="dialog closed")
        path = s.execute("return location.pathname")
        self.assertTrue(path.startswith("/channels/"), path)
        channel_id = path.split("/")[2]
        directs = self.me.api("GET", "/directs")["channels"]
        self.assertIn(channel_id, [c["id"] for c in directs])
        wait_for(lambda: channel_id in self.rows(), message="the conversation in the sidebar")

    def test_reconnects_and_reloads_after_the_server_drops_the_cable(self):
        wait_for(lambda: "[NORVEX-RT] state connected" in self.session.log_text(), timeout=20, message="cable")
        self.dev.control("POST", "/__test__/drop_connections")
        wait_for(
            lambda: "connection reestablished -> refetching channels + counts" in self.session.log_text(),
            timeout=30,
            message="reconnection and full reload",
        )
        # The list is still there after the reload.
        self.assertTrue(self.rows())


if __name__ == "__main__":
    unittest.main()
