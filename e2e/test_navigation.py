"""End-to-end: creating channels and conversations, browsing, global search and the frame's
accessibility, all driven from the keyboard in the real window against the demo workspace; the
frame's first navigation against an early click, the user's own presence while the server is
away, and pictures under a message."""

import json
import shutil
import struct
import tempfile
import time
import unittest
import urllib.request
import zlib
from pathlib import Path

from harness import FakeHome, Session, free_port, wait_for
from signin_support import DevServer, SignedInCase, SignInPage, signed_in_client
from workspace_client import Member

ME = "camille.martin@norvex.demo"
OTHER = "lucas.bernard@norvex.demo"
AXE = Path(__file__).resolve().parent.parent / "ui" / "node_modules" / "axe-core" / "axe.min.js"
# Read once: the UI's dependencies may be reinstalled while a long run goes on.
AXE_SOURCE = AXE.read_text()

KEY = {
    "Tab": "\ue004",
    "Enter": "\ue007",
    "Escape": "\ue00c",
    "Backspace": "\ue003",
    "ArrowUp": "\ue013",
    "ArrowDown": "\ue015",
    "ArrowRight": "\ue014",
    "Shift": "\ue008",
    "Control": "\ue009",
}


class Keyboard:
    """Keys sent to whatever holds the focus, as a person at the keyboard would."""

    def __init__(self, session):
        self.s = session

    def _send(self, actions):
        self.s.cmd("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})
        self.s.cmd("DELETE", "/actions")

    def press(self, *names: str, times: int = 1):
        for _ in range(times):
            for name in names:
                key = KEY.get(name, name)
                self._send([{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}])

    def chord(self, modifier: str, key: str):
        m = KEY[modifier]
        self._send(
            [
                {"type": "keyDown", "value": m},
                {"type": "keyDown", "value": key},
                {"type": "keyUp", "value": key},
                {"type": "keyUp", "value": m},
            ]
        )

    def type(self, text: str):
        actions = []
        for ch in text:
            actions += [{"type": "keyDown", "value": ch}, {"type": "keyUp", "value": ch}]
        self._send(actions)


class Navigation(unittest.TestCase):
    def setUp(self):
        self.dev = DevServer("--seed", "demo")
        self.home = FakeHome()
        self.session, self.page = signed_in_client(self.home, self.dev.url, ME)
        self.me = Member(self.dev.url, ME)
        self.kb = Keyboard(self.session)
        wait_for(lambda: self.count('[data-testid^="channel-row-"]') > 0, timeout=20, message="sidebar rows")
        self.wait_path("/channels/")

    def tearDown(self):
        self.session.close()
        self.dev.stop()
        self.home.cleanup()

    # -- page helpers -------------------------------------------------------------------------

    def js(self, script: str, *args):
        return self.session.execute(script, *args)

    def count(self, css: str) -> int:
        return self.js("return document.querySelectorAll(arguments[0]).length", css)

    def active(self) -> str:
        """What holds the focus: its test id, else its tag and text."""
        return self.js(
            "const a = document.activeElement; return a ? (a.dataset.testid || a.getAttribute('role') ||"
            " a.tagName) + ':' + (a.textContent || a.value || '').trim().slice(0, 40) : ''"
        )

    def active_matches(self, css: str) -> bool:
        return self.js("return !!document.activeElement?.matches(arguments[0])", css)

    def tab_to(self, css: str, limit: int = 80, backwards: bool = False):
        """Tabs through the page until the element matching `css` holds the focus."""
        for _ in range(limit):
            if self.active_matches(css):
                return
            if backwards:
                self.kb._send(
                    [
                        {"type": "keyDown", "value": KEY["Shift"]},
                        {"type": "keyDown", "value": KEY["Tab"]},
                        {"type": "keyUp", "value": KEY["Tab"]},
                        {"type": "keyUp", "value": KEY["Shift"]},
                    ]
                )
            else:
                self.kb.press("Tab")
        self.fail(f"Tab never reached {css}; focus on {self.active()}")

    def path(self) -> str:
        return self.js("return location.pathname + location.search")

    def wait_path(self, prefix: str, timeout=15, leaving: str | None = None) -> str:
        try:
            wait_for(lambda: self.path().startswith(prefix) and self.path() != leaving, timeout=timeout,
                     message=f"path {prefix}")
        except AssertionError as failure:
            raise AssertionError(f"{failure} (the address is {self.path()})") from None
        if prefix.startswith("/channels/"):
            self.settle()
        return self.path()

    def settle(self):
        """An opened channel hands the focus to its composer once it has loaded: let it, so the
        keys that follow go where the test sends them."""
        try:
            wait_for(lambda: self.js("return !!document.activeElement?.isContentEditable"), timeout=5,
                     message="composer focused")
        except AssertionError:
            pass
        time.sleep(0.3)

    def shot(self, name: str):
        self.page.screenshot(name)

    def serious_violations(self, include: str, exclude: list[str] | None = None) -> list[str]:
        """axe-core run in the page on `include`: serious and critical violations only."""
        if not self.js("return !!window.axe"):
            self.js(AXE_SOURCE)
        result = self.session.execute_async(
            """const [include, exclude, done] = arguments;
            const context = { include: [include], exclude: exclude.map((s) => [s]) };
            axe.run(context, { resultTypes: ['violations'] }).then(
              (r) => done(r.violations
                .filter((v) => v.impact === 'serious' || v.impact === 'critical')
                .map((v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' ') + ' ' + (n.failureSummary || '')).join(' | '))),
              (e) => done(['axe failed: ' + e]))""",
            include,
            exclude or [],
            timeout=60,
        )
        return result

    def open_new_item_menu(self):
        self.tab_to('[data-testid="rail-create"], [data-new-item-toggle]')
        self.kb.press("Enter")
        wait_for(lambda: self.count('[data-testid="new-item-menu"]') == 1, message="new-item menu")

    def members_of(self, channel_id: str) -> set[str]:
        return {m.get("displayName") or m.get("name") for m in self.me.api("GET", f"/channels/{channel_id}/members")["members"]}

    def wait_hit(self, prefix: str):
        wait_for(lambda: self.count(f'[data-testid^="{prefix}"]') > 0, timeout=15, message=prefix)

    # -- tests --------------------------------------------------------------------------------

    def test_creates_channels_and_a_group_conversation_from_the_keyboard(self):
        # One portal for dialogs while the frame is shown.
        self.assertEqual(self.count("#modal-portal"), 1)

        # A public channel with two members: "+" menu, first item, the form by Tab and typing.
        self.open_new_item_menu()
        self.assertTrue(self.active_matches('[data-testid="new-item-channel"]'), self.active())
        self.kb.press("Enter")
        wait_for(lambda: self.active_matches('[data-testid="create-channel-name"]'), message="name field focused")
        self.kb.type("Lancement Orion")
        self.assertEqual(self.js("return document.querySelector('[data-testid=create-channel-preview]').textContent"),
                         "#lancement-orion")
        self.tab_to('[data-testid="create-channel-member-search"]')
        for picked, name in enumerate(("Inès", "Hugo"), start=1):
            self.kb.type(name)
            wait_for(lambda: name in (self.js("return document.querySelector('[data-testid^=create-channel-hit-]')"
                                              "?.textContent") or ""), timeout=15, message=f"{name} found")
            self.kb.press("Enter")
            wait_for(lambda: self.count('[data-testid^="create-channel-chip-"]') == picked, message=f"{name} picked")
        self.shot("navigation-create-channel")
        self.assertEqual(self.serious_violations('[role="dialog"]'), [])
        self.tab_to('[data-testid="create-channel-submit"]')
        here = self.path()
        self.kb.press("Enter")
        public_id = self.wait_path("/channels/", leaving=here).split("/")[2]
        record = next(c for c in self.me.api("GET", "/channels")["channels"] if c["id"] == public_id)
        self.assertEqual((record["name"], record["channelType"]), ("Lancement Orion", "public"))
        members = self.members_of(public_id)
        self.assertTrue(any(m.startswith("Inès") for m in members), members)
        self.assertTrue(any(m.startswith("Hugo") for m in members), members)
        wait_for(lambda: self.count(f'[data-testid="channel-row-{public_id}"]') == 1, message="new channel listed")

        # A private one: the type cards move with the arrows.
        self.open_new_item_menu()
        self.kb.press("Enter")
        wait_for(lambda: self.active_matches('[data-testid="create-channel-name"]'), message="name field focused")
        self.kb.type("Comité restreint")
        self.tab_to('[data-testid="create-channel-type-public"]')
        self.kb.press("ArrowRight")
        self.assertTrue(self.active_matches('[data-testid="create-channel-type-private"][aria-checked="true"]'))
        self.tab_to('[data-testid="create-channel-member-search"]')
        self.kb.type("Inès")
        self.wait_hit("create-channel-hit-")
        self.kb.press("Enter")
        self.tab_to('[data-testid="create-channel-submit"]')
        self.kb.press("Enter")
        private_id = self.wait_path("/channels/", leaving=f"/channels/{public_id}").split("/")[2]
        self.assertNotEqual(private_id, public_id)
        record = next(c for c in self.me.api("GET", "/channels")["channels"] if c["id"] == private_id)
        self.assertEqual(record["channelType"], "private")
        self.assertTrue(any(m.startswith("Inès") for m in self.members_of(private_id)))

        # A group conversation with two people: third item of the "+" menu.
        self.open_new_item_menu()
        self.kb.press("ArrowDown", "ArrowDown")
        self.assertTrue(self.active_matches('[data-testid="new-item-direct"]'), self.active())
        self.kb.press("Enter")
        wait_for(lambda: self.active_matches('[data-testid="direct-search"]'), message="people field focused")
        for name in ("Inès", "Hugo"):
            self.kb.type(name)
            self.wait_hit("direct-hit-")
            self.kb.press("Enter")
        self.shot("navigation-new-direct")
        self.assertEqual(self.serious_violations('[role="dialog"]'), [])
        self.tab_to('[data-testid="direct-start"]')
        here = self.path()
        self.kb.press("Enter")
        group_id = self.wait_path("/channels/", leaving=here).split("/")[2]
        group = next(c for c in self.me.api("GET", "/directs")["channels"] if c["id"] == group_id)
        self.assertIn("Inès", group["name"])
        self.assertIn("Hugo", group["name"])

    def test_browses_joins_and_searches_without_the_mouse(self):
        other = Member(self.dev.url, OTHER)
        fresh = other.api("POST", "/channels", {"name": "atelier-typographie", "channel_type": "public",
                                                  "description": "Polices et mise en page"})
        self.assertNotIn(fresh["id"], [c["id"] for c in self.me.api("GET", "/channels")["channels"]])

        # Browse from the "Canaux" section menu.
        self.tab_to('[data-testid="section-menu-button-channels"]')
        self.kb.press("Enter")
        wait_for(lambda: self.count('[data-testid="section-menu-channels"]') == 1, message="section menu")
        self.kb.press("Enter")
        self.wait_path("/browse")
        wait_for(lambda: self.count(f'[data-testid="browse-entry-{fresh["id"]}"]') == 1, timeout=20,
                 message="the other member's public channel listed")
        self.shot("navigation-browse")
        self.assertEqual(self.serious_violations("main"), [])
        self.assertTrue(self.active_matches('[data-testid="browse-filter"]'), self.active())
        self.kb.type("typo")
        wait_for(lambda: self.count('[data-testid^="browse-entry-"]') == 1, message="filtered list")
        self.tab_to(f'[data-testid="browse-join-{fresh["id"]}"]')
        self.kb.press("Enter")
        self.wait_path(f"/channels/{fresh['id']}")
        self.assertIn("Camille Martin", self.members_of(fresh["id"]))
        wait_for(lambda: self.count(f'[data-testid="channel-row-{fresh["id"]}"]') == 1, message="joined channel listed")

        # Search a person with Ctrl+K: the direct conversation opens.
        self.kb.chord("Control", "k")
        wait_for(lambda: self.active_matches('[data-testid="global-search-field"]'), message="search field focused")
        self.kb.type("Inès")
        self.wait_hit("search-result-person-")
        rows = self.js("return [...document.querySelectorAll('[role=option]')].map(r => r.dataset.testid)")
        index = next(i for i, r in enumerate(rows) if r.startswith("search-result-person-"))
        self.kb.press("ArrowDown", times=index)
        here = self.path()
        self.kb.press("Enter")
        direct_id = self.wait_path("/channels/", leaving=here).split("/")[2]
        self.assertIn(direct_id, [c["id"] for c in self.me.api("GET", "/directs")["channels"]])

        # Search a document: it opens in the system browser.
        documents = self.me.api("GET", "/documents/search?q=a")
        self.assertTrue(documents, "the demo workspace has documents")
        doc = documents[0]
        self.kb.chord("Control", "k")
        wait_for(lambda: self.active_matches('[data-testid="global-search-field"]'), message="search field focused")
        self.kb.type(doc["name"][:12])
        self.wait_hit(f"search-result-document-{doc['id']}")
        rows = self.js("return [...document.querySelectorAll('[role=option]')].map(r => r.dataset.testid)")
        self.kb.press("ArrowDown", times=rows.index(f"search-result-document-{doc['id']}"))
        self.kb.press("Enter")
        wait_for(lambda: any(f"/documents/files/{doc['id']}" in u for u in self.home.opened_urls()),
                 message="document opened in the browser")

        # Search a message: its channel opens at that message.
        target = next(c for c in self.me.api("GET", "/channels")["channels"] if c["channelType"] == "public"
                      and c["id"] != fresh["id"])
        posted = other.post_message(target["id"], "Le prototype zéphyrine est prêt pour relecture")
        self.kb.chord("Control", "k")
        wait_for(lambda: self.active_matches('[data-testid="global-search-field"]'), message="search field focused")
        self.kb.type("zéphyrine")
        self.wait_hit(f"search-result-message-{posted['id']}")
        self.shot("navigation-search")
        self.assertEqual(self.serious_violations('[role="dialog"]'), [])
        rows = self.js("return [...document.querySelectorAll('[role=option]')].map(r => r.dataset.testid)")
        self.kb.press("ArrowDown", times=rows.index(f"search-result-message-{posted['id']}"))
        self.assertTrue(self.active_matches('[data-testid="global-search-field"]'), self.active())
        self.kb.press("Enter")
        # The channel opens at that message, highlighted for a few seconds; the address then drops
        # "?message=".
        wait_for(lambda: self.path().startswith(f"/channels/{target['id']}"), message="the message's channel")
        wait_for(lambda: self.js(
            "const h = document.querySelector('[data-testid=highlighted-message]');"
            " return !!h && !!h.querySelector(`[data-message-id='${arguments[0]}']`)", posted["id"]),
            timeout=15, message="the chosen message highlighted")
        wait_for(lambda: "message=" not in self.path(), timeout=10, message="the address without the message")
        self.settle()
        # The search is remembered for next time.
        recent = json.loads(self.js("return localStorage.getItem('norvex_recent_searches')"))
        self.assertEqual(recent[0], "zéphyrine")

    def test_frame_keyboard_accessibility(self):
        s = self.session
        # The first Tab reaches the skip link, which moves the focus to the messages.
        self.js("document.activeElement && document.activeElement.blur()")
        self.kb.press("Tab")
        self.assertTrue(self.active_matches('[data-testid="skip-to-messages"]'), self.active())
        self.kb.press("Enter")
        wait_for(lambda: self.js("return !!document.activeElement?.closest('main')"), message="focus in main")

        # The history menu opens, moves and closes with Escape, giving the focus back.
        self.tab_to('[data-testid="history-button"]', backwards=True)
        self.kb.press("Enter")
        wait_for(lambda: self.count('[data-testid="history-menu"]') == 1, message="history menu")
        self.assertTrue(self.active_matches('[data-testid="history-menu"] [role=menuitem]'), self.active())
        self.shot("frame-history-menu")
        self.kb.press("Escape")
        wait_for(lambda: self.count('[data-testid="history-menu"]') == 0, message="history menu closed")
        self.assertTrue(self.active_matches('[data-testid="history-button"]'), self.active())

        # Accessible names of counters are French.
        labels = self.js("return [...document.querySelectorAll('[aria-label]')].map(e => e.getAttribute('aria-label'))")
        self.assertFalse([l for l in labels if l.endswith(" unread") or l.endswith(" drafts")], labels)

        # No serious accessibility violation in the frame (rail, sidebar, header).
        self.shot("frame-keyboard")
        self.assertEqual(self.serious_violations("body", ["main", "#modal-portal"]), [])

        # A mission's window title has no "#".
        mission = next(c for c in self.me.api("GET", "/channels")["channels"] if c["channelType"] == "mission")
        self.js("history.pushState({}, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate'))",
                f"/channels/{mission['id']}")
        wait_for(lambda: s.title() == f"{mission['name']} — Norvex", message="mission title")

        # Activity entries show the action and the channel, not only the actor's name.
        self.tab_to('[data-testid="rail-section-activity"]')
        self.kb.press("Enter")
        wait_for(lambda: self.count('[data-testid^="activity-item-"]') > 0, timeout=15, message="activity")
        self.shot("navigation-activity")
        clipped = self.js(
            """return [...document.querySelectorAll('[data-testid^="activity-item-"] span span:first-child')]
                 .filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.textContent)"""
        )
        self.assertEqual(clipped, [])

        # The files section lists the workspace's documents by folder.
        self.tab_to('[data-testid="rail-section-files"]')
        self.kb.press("Enter")
        wait_for(lambda: self.count('[data-testid^="files-entry-"]') > 0, timeout=15, message="workspaces")
        self.tab_to('[data-testid^="files-entry-"]')
        self.kb.press("Enter")
        wait_for(lambda: self.count('[data-testid^="files-crumb-"]') > 1, timeout=15, message="breadcrumb")
        self.shot("navigation-files")

        # Direct conversations: every avatar's initials readable on its colour.
        self.tab_to('[data-testid="rail-section-dms"]', backwards=True)
        self.kb.press("Enter")
        wait_for(lambda: self.count('[data-testid="sidebar-dms"] [data-testid^="channel-row-"]') > 0, message="directs")
        self.shot("navigation-directs")
        self.assertEqual(self.serious_violations('[data-testid="sidebar-dms"]'), [])


class ReopensTheLastPage(unittest.TestCase):
    """The app closed and started again on the same home, as a user quits and comes back."""

    def setUp(self):
        self.dev = DevServer("--seed", "demo")
        self.home = FakeHome()
        self.session, self.page = signed_in_client(self.home, self.dev.url, ME)
        self.me = Member(self.dev.url, ME)
        wait_for(lambda: self.path().startswith("/channels/"), timeout=20, message="a first channel open")

    def tearDown(self):
        self.session.close()
        self.dev.stop()
        self.home.cleanup()

    def path(self) -> str:
        return self.session.execute("return location.pathname")

    def go(self, path: str):
        """Where the user goes, through the app's own router."""
        self.session.execute("history.pushState({}, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate'))",
                             path)
        wait_for(lambda: self.path() == path, message=path)
        time.sleep(0.5)

    def restart(self, before_start=None) -> str:
        """Quits, then starts the app on the shell's own start document; the path it settles on."""
        self.session.close()
        if before_start:
            before_start()
        self.session = Session(self.home)
        self.session.navigate("app://localhost/index.html")
        self.session.wait_for_document()
        self.page = SignInPage(self.session)
        self.page.wait_for_screen("signed-in-frame", timeout=40)
        wait_for(lambda: self.path() not in ("/", "/index.html"), timeout=20, message="a page opened")
        # The landing view decides once; give a wrong second decision the time to show.
        time.sleep(1.5)
        return self.path()

    def first_channel_id(self) -> str:
        listed = self.me.api("GET", "/directs")["channels"] + self.me.api("GET", "/channels")["channels"]
        return listed[0]["id"]

    def test_restart_reopens_the_page_that_was_open(self):
        channels = self.me.api("GET", "/channels")["channels"]
        first = self.first_channel_id()

        # A page that is not a channel.
        self.go("/browse")
        self.assertEqual(self.restart(), "/browse")
        self.assertEqual(self.session.execute("return document.querySelectorAll('[data-testid=browse-page]').length"), 1)

        # A mission, which is not the first channel of the list.
        mission = next(c for c in channels if c["channelType"] == "mission" and c["id"] != first)
        self.go(f"/channels/{mission['id']}")
        self.assertEqual(self.restart(), f"/channels/{mission['id']}")
        wait_for(lambda: self.session.title() == f"{mission['name']} — Norvex", message="the mission's title")

        # A channel left while the app was closed: the first channel opens instead.
        gone = next(c for c in channels if c["channelType"] == "public" and c["id"] != first)
        self.go(f"/channels/{gone['id']}")
        self.assertEqual(self.restart(lambda: self.me.api("DELETE", f"/channels/{gone['id']}/leave")),
                         f"/channels/{first}")


# Records, in the page, every address change the router makes and every click that reaches the
# document, so a failure shows who moved the user.
NAVIGATION_LOG = """
if (!window.__navigationLog) {
  const log = (window.__navigationLog = []);
  const at = () => Math.round(performance.now());
  for (const name of ["pushState", "replaceState"]) {
    const original = history[name].bind(history);
    history[name] = (state, title, url) => {
      log.push([at(), name, String(url)]);
      return original(state, title, url);
    };
  }
  document.addEventListener("click", (event) => {
    const row = event.target.closest?.("[data-testid^=channel-row-]");
    log.push([at(), "click", row ? row.dataset.testid : event.target.tagName]);
  }, true);
}
"""


class FirstNavigation(unittest.TestCase):
    """The frame opens a page by itself at start; a user's click must never be undone by it."""

    def setUp(self):
        self.dev = DevServer("--seed", "demo")
        self.home = FakeHome()
        self.me = Member(self.dev.url, ME)
        self.session = None

    def tearDown(self):
        if self.session:
            self.session.close()
        self.dev.stop()
        self.home.cleanup()

    def js(self, script: str, *args):
        return self.session.execute(script, *args)

    def click_as_soon_as_listed(self, channel_id: str):
        """Clicks the channel's sidebar row the moment it exists, then watches the address for 2 s."""
        self.js(NAVIGATION_LOG)
        row = wait_for(
            lambda: self.js("return document.querySelector(arguments[0])", f'[data-testid="channel-row-{channel_id}"]'),
            timeout=30,
            interval=0.01,
            message="the sidebar row",
        )
        self.session.click(next(iter(row.values())))
        expected = f"/channels/{channel_id}"
        try:
            wait_for(lambda: self.js("return location.pathname") == expected, timeout=5, message=expected)
        except AssertionError:
            self.fail(f"clicked {expected}, never went there; {self.where_and_why()}")
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            if self.js("return location.pathname") != expected:
                self.fail(f"clicked {expected}, then moved; {self.where_and_why()}")
            time.sleep(0.05)

    def where_and_why(self) -> str:
        return f"now at {self.js('return location.pathname')}; navigation log: {self.js('return window.__navigationLog')}"

    def test_a_click_right_after_start_stays_where_the_user_went(self):
        listed = self.me.api("GET", "/directs")["channels"] + self.me.api("GET", "/channels")["channels"]
        # Neither the first channel (where the frame goes by itself) nor the one it reopens. The race
        # is narrow (about one start in twenty before it was mended): several starts in a row.
        targets = [c["id"] for c in listed[3:11]]
        self.session, self.page = signed_in_client(self.home, self.dev.url, ME)
        self.click_as_soon_as_listed(targets[0])
        # Already signed in: the app started again on its start document, several times.
        for target in targets[1:]:
            self.session.navigate("app://localhost/index.html")
            self.click_as_soon_as_listed(target)


class OwnPresence(SignedInCase):
    """The user's own dot while the workspace goes away and comes back (same port, same data)."""

    def setUp(self):
        self.data_dir = Path(tempfile.mkdtemp(prefix="norvex-e2e-presence-"))
        self.addCleanup(shutil.rmtree, self.data_dir, ignore_errors=True)
        self.port = free_port()
        self.sign_in(self.start_server(), ME)

    def start_server(self) -> DevServer:
        return DevServer("--seed", "demo", "--port", str(self.port), "--data", str(self.data_dir / "ws.sqlite3"))

    def rail_dot(self) -> str | None:
        return self.session.execute(
            "return document.querySelector('[data-testid=rail-user] [data-presence]')?.getAttribute('aria-label')"
        )

    def menu_status(self, shot: str | None = None) -> str:
        self.session.click(self.session.find("[data-testid=rail-user]"))
        wait_for(lambda: self.session.execute("return !!document.querySelector('[data-testid=my-status]')"),
                 message="the status menu")
        text = self.session.execute("return document.querySelector('[data-testid=my-status]').textContent")
        if shot:
            self.shot(shot)
        self.session.click(self.session.find("[data-testid=rail-user]"))
        return text

    def member_dot(self, name: str) -> str | None:
        """The dot of a row of the open members panel."""
        return self.session.execute(
            """return [...document.querySelectorAll('[data-testid=members-panel] [data-testid=member-row]')]
                 .find((row) => row.textContent.includes(arguments[0]))
                 ?.querySelector('[data-presence]')?.getAttribute('aria-label') ?? null""", name)

    def test_the_own_dot_follows_the_connection(self):
        wait_for(lambda: self.rail_dot() == "online", timeout=30, message="online once connected")
        self.assertEqual(self.menu_status(), "Disponible")
        # The members panel of the open channel shows the user's own row too.
        wait_for(lambda: self.session.execute("return !!document.querySelector('[data-testid=header-members]')"),
                 timeout=20, message="the channel header")
        self.session.click(self.session.find("[data-testid=header-members]"))
        wait_for(lambda: self.member_dot("Camille Martin") == "online", timeout=15, message="the own row online")

        self.dev.stop()
        wait_for(lambda: self.rail_dot() in ("offline", "connecting"), timeout=45,
                 message=f"the own dot to leave online (it reads {self.rail_dot()})")
        self.assertIn(self.member_dot("Camille Martin"), ("offline", "connecting"))
        self.assertIn(self.menu_status(shot="navigation-own-presence-offline"), ("Hors ligne", "Connexion…"))
        # It stays so while the server is away: no green dot by a stale timer.
        time.sleep(2)
        self.assertIn(self.rail_dot(), ("offline", "connecting"))

        self.dev = self.start_server()
        wait_for(lambda: self.rail_dot() == "online", timeout=60, message="online again once the server is back")
        self.assertEqual(self.member_dot("Camille Martin"), "online")
        self.assertEqual(self.menu_status(), "Disponible")


def png(width: int, height: int) -> bytes:
    """A picture of the given size: a soft diagonal gradient, as a capture would have real content."""
    rows = b"".join(
        b"\0" + bytes(v for x in range(width) for v in (40 + 150 * x // width, 90 + 120 * y // height, 200))
        for y in range(height)
    )

    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def upload(member: Member, name: str, data: bytes) -> str:
    """Uploads a file as `member` the way the composer does (multipart, field "file"); its id."""
    boundary = "norvex-e2e-boundary"
    body = (
        f'--{boundary}\r\nContent-Disposition: form-data; name="file"; filename="{name}"\r\n'
        f"Content-Type: image/png\r\n\r\n"
    ).encode() + data + f"\r\n--{boundary}--\r\n".encode()
    request = urllib.request.Request(f"{member.base}/norvex/api/v1/uploads", data=body, method="POST")
    request.add_header("Content-Type", f"multipart/form-data; boundary={boundary}")
    request.add_header("Authorization", f"Bearer {member.token}")
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.loads(answer.read())["id"]


class ImageAttachment(SignedInCase):
    """Pictures under a message: drawn whole, in proportion, in a box whose height is kept from the start."""

    def setUp(self):
        self.sign_in(DevServer("--seed", "demo"), ME)

    def test_pictures_are_drawn_whole_in_a_box_kept_from_the_start(self):
        general = next(c for c in self.me.api("GET", "/channels")["channels"] if c["name"] == "général")
        row = f'[data-testid="channel-row-{general["id"]}"]'
        wait_for(lambda: self.js("return !!document.querySelector(arguments[0])", row), timeout=20, message="général")
        self.session.click(self.session.find(row))
        wait_for(lambda: self.js("return location.pathname") == f"/channels/{general['id']}", message="général open")
        wait_for(lambda: self.js("return !!document.querySelector('[data-virtuoso-scroller] [data-message-id]')"),
                 timeout=20, message="the channel's messages")
        wait_for(lambda: "[NORVEX-RT] state connected" in self.session.log_text(), timeout=20, message="the cable")
        time.sleep(1.5)

        # Another member shares a capture the size of the seeded ones (16 px) and a real-sized one.
        lucas = Member(self.dev.url, OTHER)
        files = [upload(lucas, "capture-icone.png", png(16, 16)), upload(lucas, "capture-ecran.png", png(1280, 720))]
        posted = lucas.api("POST", f"/channels/{general['id']}/messages",
                           {"content": "Les deux captures du tableau de bord", "attachment_ids": files})
        tiles = f'[data-message-id="{posted["id"]}"] [data-testid=attachment-tile]'
        wait_for(lambda: self.js("return document.querySelectorAll(arguments[0]).length", tiles) == 2, timeout=20,
                 message="the two pictures' tiles")
        heights_before = self.js("return [...document.querySelectorAll(arguments[0])].map(t => t.getBoundingClientRect().height)",
                                 tiles)
        wait_for(lambda: self.js("return [...document.querySelectorAll(arguments[0] + ' img')]"
                                 ".every(i => i.complete && i.naturalWidth > 0 && i.style.opacity !== '0')", tiles),
                 timeout=20, message="the pictures loaded")
        drawn = self.js(
            """return [...document.querySelectorAll(arguments[0])].map((tile) => {
                 const img = tile.querySelector('img').getBoundingClientRect();
                 const frame = tile.querySelector('[data-testid=attachment-picture-frame]').getBoundingClientRect();
                 return { tile: tile.getBoundingClientRect().height, img: [img.width, img.height],
                          frame: [frame.width, frame.height] };
               });""",
            tiles,
        )
        # No row grew or shrank when the pictures arrived.
        self.assertEqual([d["tile"] for d in drawn], heights_before)
        # The 16 px square fills the 12 rem frame; the 1280 x 720 capture is drawn whole, 20 rem wide.
        self.assertEqual(drawn[0]["frame"], [192, 192])
        self.assertEqual(drawn[0]["img"], [192, 192])
        self.assertEqual(drawn[1]["frame"], [320, 192])
        self.assertEqual(drawn[1]["img"], [320, 180])
        # Looked at in docs/screenshots/channel-image-attachment.png.
        time.sleep(0.5)
        self.shot("channel-image-attachment")

        # Opened, the small picture is shown large enough to look at, whole.
        self.session.click(self.session.find(tiles))
        preview = "[data-testid=attachment-preview] img"
        wait_for(lambda: self.js("const i = document.querySelector(arguments[0]);"
                                 "return !!i && i.complete && i.getBoundingClientRect().width >= 320", preview),
                 timeout=10, message="the small picture enlarged in the preview")
        self.assertEqual(self.js("const r = document.querySelector(arguments[0]).getBoundingClientRect();"
                                 "return [r.width, r.height]", preview), [320, 320])
        self.shot("channel-image-attachment-preview")


if __name__ == "__main__":
    unittest.main()
