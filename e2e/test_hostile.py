"""Hostile message content in the real executable: a link as long as a message may be, an
attempt to cover the window, and texts nested deeper than the web view lays out, all posted by
another member through the dev server."""

import time
import unittest

from harness import WebDriverError, wait_for
from signin_support import DevServer, SignedInCase
from workspace_client import Member

ME = "camille.martin@norvex.demo"
OTHER = "lucas.bernard@norvex.demo"
MAX_MESSAGE_CHARS = 40_000

LONG_LINK = "https://example.com/" + "a" * (MAX_MESSAGE_CHARS - len("https://example.com/"))
OVERLAY = '<a class="fixed inset-0 z-50 block" href="https://cover.example/">couverture</a> mot'
DEEP_DIVS = "<div>" * 500 + "mots profonds div"
DEEP_QUOTES = ">" * 2_000 + " mots profonds citation"
# 3,000 mention tokens within the server's limit (13 characters each).
MANY_MENTIONS = "@[A](3f2a-7) " * 3_000

# Where each hostile row's elements sit, whether its words are laid out, and what the engine
# finds over the sidebar and the header while the row is in view.
INSPECT_JS = """
const [messageId, words] = arguments;
const row = document.querySelector(`[data-message-id="${messageId}"]`);
if (!row) return null;
row.scrollIntoView({ block: 'center' });
const rowBox = row.getBoundingClientRect();
const inside = (b) => b.left >= rowBox.left - 1 && b.top >= rowBox.top - 1 &&
  b.right <= rowBox.right + 1 && b.bottom <= rowBox.bottom + 1;
const escapes = [];
for (const el of row.querySelectorAll('.message-content *')) {
  const b = el.getBoundingClientRect();
  if ((b.width || b.height) && !inside(b)) escapes.push(el.localName + ' ' + JSON.stringify(b));
}
let wordsVisible = false;
const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
for (let n = walker.nextNode(); n; n = walker.nextNode()) {
  if (!words || !n.nodeValue.includes(words)) continue;
  const r = document.createRange(); r.selectNodeContents(n);
  const b = r.getBoundingClientRect();
  if (b.width > 0 && b.height > 0 && inside(b)) wordsVisible = true;
}
const hits = [];
for (const [area, selector] of [['sidebar', '[data-testid=channel-sidebar]'], ['header', '[data-testid=channel-header]']]) {
  const box = document.querySelector(selector).getBoundingClientRect();
  for (const [x, y] of [[box.left + 12, box.top + box.height / 2], [box.right - 12, box.top + 8]]) {
    const found = document.elementFromPoint(x, y);
    hits.push({ area, ok: !!(found && found.closest(selector)), what: found ? found.outerHTML.slice(0, 80) : null });
  }
}
const links = [...row.querySelectorAll('.message-content a')].map((a) =>
  [a.getAttribute('target'), a.getAttribute('rel')]);
return { escapes, wordsVisible, hits, links };
"""


class HostileMessages(SignedInCase):
    def setUp(self):
        self.dev = DevServer("--seed", "demo")
        self.sign_in(self.dev, ME)
        self.other = Member(self.dev.url, OTHER)


    def open_shared_channel(self) -> str:
        mine = {c["id"] for c in self.me.api("GET", "/channels")["channels"]}
        theirs = self.other.api("GET", "/channels")["channels"]
        channel = next(c for c in theirs if c["id"] in mine and c["channelType"] == "public")
        wait_for(lambda: self.js(f"return !!document.querySelector('[data-testid=\"channel-row-{channel['id']}\"]')"),
                 timeout=20, message="the sidebar row")
        self.session.click(self.session.find(f'[data-testid="channel-row-{channel["id"]}"]'))
        wait_for(lambda: self.js("return !!document.querySelector('[data-message-id]')"),
                 timeout=20, message="the channel's messages")
        return channel["id"]

    def wait_for_row(self, message_id: str):
        wait_for(lambda: self.js(f"return !!document.querySelector('[data-message-id=\"{message_id}\"] .message-content')"),
                 timeout=20, message=f"message {message_id} on screen")

    def test_a_link_as_long_as_a_message_opens_in_the_system_browser_and_the_client_lives(self):
        channel_id = self.open_shared_channel()
        posted = self.other.post_message(channel_id, LONG_LINK)
        self.assertEqual(len(posted["content"]), MAX_MESSAGE_CHARS)
        self.wait_for_row(posted["id"])
        selector = f'[data-message-id="{posted["id"]}"] .message-content a'

        # The virtualised list may re-render the row while it settles: find and click it again then.
        def click_link() -> bool:
            try:
                self.js("document.querySelector(arguments[0])?.scrollIntoView({ block: 'start' })", selector)
                self.session.click(self.session.find(selector))
                return True
            except WebDriverError:
                return False

        wait_for(click_link, timeout=15, message="the long link to be clicked")
        wait_for(lambda: LONG_LINK in self.home.opened_urls(), timeout=20, message="the link in the system browser")
        # The client is alive and still on its page.
        self.assertTrue(self.js("return location.href").startswith("app://localhost/channels/"))
        self.assertEqual(self.js("return document.querySelectorAll('[data-message-id]').length > 0"), True)
        # It still shows what arrives live (the list is scrolled back to its end to see it).
        second = self.other.post_message(channel_id, "toujours là ?")

        def shown():
            self.js("const v = document.querySelector('[data-virtuoso-scroller]'); if (v) v.scrollTop = v.scrollHeight;")
            return self.js(f"return !!document.querySelector('[data-message-id=\"{second['id']}\"] .message-content')")

        wait_for(shown, timeout=20, message="the next message on screen")

    def test_hostile_texts_stay_in_their_rows_and_show_their_words(self):
        channel_id = self.open_shared_channel()
        cases = [
            ("overlay", OVERLAY, "mot"),
            ("500 div", DEEP_DIVS, "mots profonds div"),
            ("2000 >", DEEP_QUOTES, "mots profonds citation"),
        ]
        for name, content, words in cases:
            with self.subTest(name):
                posted = self.other.post_message(channel_id, content)
                self.wait_for_row(posted["id"])
                found = self.js(INSPECT_JS, posted["id"], words)
                self.assertIsNotNone(found)
                self.assertEqual(found["escapes"], [])
                self.assertTrue(found["wordsVisible"], f"{name}: words not laid out")
                self.assertEqual([hit for hit in found["hits"] if not hit["ok"]], [])
                for target, rel in found["links"]:
                    self.assertEqual((target, rel), ("_blank", "noopener noreferrer"))
                self.shot(f"hostile-{name.replace(' ', '-').replace('>', 'quote')}")
        # A click over the header lands on the header, not on the sender's link.
        header = self.session.find("[data-testid=channel-header]")
        before = list(self.home.opened_urls())
        self.session.click(header)
        self.assertEqual(self.home.opened_urls(), before)

    def test_thousands_of_mentions_arriving_live_leave_the_app_responsive(self):
        channel_id = self.open_shared_channel()
        self.assertLessEqual(len(MANY_MENTIONS), MAX_MESSAGE_CHARS)
        # Real figures come from the markup benchmark; this only reports what this run saw, next
        # to an ordinary message's delay on the same machine.
        for name, content in (("an ordinary message", "bonjour"), ("3,000 mention tokens", MANY_MENTIONS)):
            posted = self.other.post_message(channel_id, content)
            started = time.monotonic()
            self.wait_for_row(posted["id"])
            print(f"{name} shown live after {time.monotonic() - started:.2f} s")
        shown = self.js(
            """const row = document.querySelector(`[data-message-id="${arguments[0]}"] .message-content`);
               return { chips: row.querySelectorAll('[data-mention-chip]').length,
                        text: row.textContent.length };""",
            posted["id"],
        )
        # Up to the per-message cap as chips, every other token as its label: nothing is lost.
        self.assertGreater(shown["chips"], 0)
        self.assertGreaterEqual(shown["text"], 3_000 * len("@A"))
        # The page answers at once, and the next message still arrives.
        started = time.monotonic()
        self.assertEqual(self.js("return 1 + 1"), 2)
        self.assertLess(time.monotonic() - started, 5)
        after = self.other.post_message(channel_id, "et après ?")

        def after_shown():
            self.js("const v = document.querySelector('[data-virtuoso-scroller]'); if (v) v.scrollTop = v.scrollHeight;")
            return self.js(f"return !!document.querySelector('[data-message-id=\"{after['id']}\"] .message-content')")

        wait_for(after_shown, timeout=20, message="the next message on screen")
        self.shot("hostile-many-mentions")


if __name__ == "__main__":
    unittest.main()
