"""Hostile message content in the real executable: a link as long as a message may be, an
attempt to cover the window, texts nested deeper than the web view lays out, and texts that make
thousands of elements, all posted by another member through the dev server."""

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
# Texts that would make thousands of elements, each ending with words to find on screen.
TABLE_END = "derniers mots du tableau"
MANY_ROWS = "|a|b|\n|-|-|\n" + "|1|2|\n" * 4_000 + TABLE_END
LINES_END = "derniers mots des lignes"
MANY_LINES = "a\n" * 19_980 + LINES_END

# The list follows its end until the reader moves: a scroll made by script goes with a wheel event,
# as the reader's own would.
READER_SCROLL_JS = """
const [delta] = arguments;
const view = document.querySelector('[data-virtuoso-scroller]');
if (!view) return false;
view.dispatchEvent(new WheelEvent('wheel', { deltaY: delta === null ? 1 : delta, bubbles: true }));
if (delta === null) view.scrollTop = view.scrollHeight; else view.scrollBy(0, delta);
return true;
"""

# Every painted frame notes the time since the one before: a long gap is a blocked window.
FRAME_GAPS_JS = """
const watch = window.__frameGaps = { longest: 0, frames: 0, last: performance.now() };
const tick = (now) => {
  watch.longest = Math.max(watch.longest, now - watch.last);
  watch.last = now;
  watch.frames += 1;
  if (window.__frameGaps === watch) requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
"""

# Counts the boxes of capped messages put into and taken out of the page: a message past its element
# budget costs a whole display each time its content is built.
CAPPED_BUILDS_JS = """
const builds = window.__cappedBuilds = { added: 0, removed: 0 };
const capped = (node) => node.nodeType === 1 && (node.matches('.message-capped') || !!node.querySelector('.message-capped'));
builds.observer = new MutationObserver((records) => {
  for (const record of records) {
    for (const node of record.addedNodes) if (capped(node)) builds.added += 1;
    for (const node of record.removedNodes) if (capped(node)) builds.removed += 1;
  }
});
builds.observer.observe(document.body, { childList: true, subtree: true });
"""

# Where the last occurrence of some words of a message is drawn: a range over them (the row may
# have been drawn again, so it is found anew each time), its box against the list's view, and
# what the engine finds at its centre.
WORDS_BOX_JS = """
const [messageId, words, bring] = arguments;
const row = document.querySelector(`[data-message-id="${messageId}"]`);
const view = document.querySelector('[data-virtuoso-scroller]');
if (!row || !view) return null;
let found = null;
const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
for (let n = walker.nextNode(); n; n = walker.nextNode()) if (n.nodeValue.includes(words)) found = n;
if (!found) return { inDom: false };
const range = document.createRange();
const at = found.nodeValue.lastIndexOf(words);
range.setStart(found, at);
range.setEnd(found, at + words.length);
// A message past its element budget scrolls in a box of its own: the words must show in it too.
const restBox = found.parentElement.closest('.message-capped');
if (bring) {
  if (restBox) restBox.scrollTop = restBox.scrollHeight;
  const box = range.getBoundingClientRect();
  const viewBox = view.getBoundingClientRect();
  const delta = box.top - viewBox.top - viewBox.height / 2;
  view.dispatchEvent(new WheelEvent('wheel', { deltaY: delta, bubbles: true }));
  view.scrollBy(0, delta);
  return { inDom: true };
}
const box = range.getBoundingClientRect();
const within = (outer) => box.top >= outer.top && box.bottom <= outer.bottom;
const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
return {
  inDom: true,
  width: box.width, height: box.height,
  inView: within(view.getBoundingClientRect()) && (!restBox || within(restBox.getBoundingClientRect())),
  hitInRow: !!(hit && hit.closest(`[data-message-id="${messageId}"]`)),
  plain: !!found.parentElement.closest('.message-rest-text'),
  rowHeight: row.getBoundingClientRect().height,
  elements: row.querySelectorAll('.message-content *').length,
};
"""

# Where each hostile row's elements sit, whether its words are laid out, and what the engine
# finds over the sidebar and the header while the row is in view.
INSPECT_JS = """
const [messageId, words] = arguments;
const row = document.querySelector(`[data-message-id="${messageId}"]`);
if (!row) return null;
const view = document.querySelector('[data-virtuoso-scroller]');
view.dispatchEvent(new WheelEvent('wheel', { deltaY: -1, bubbles: true }));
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

    def wait_for_row(self, message_id: str, what: str | None = None):
        """Waits for a message on screen, bringing the list to its end as the reader would: once
        the reader has moved up, the list no longer follows the newest row by itself."""
        def shown():
            self.js(READER_SCROLL_JS, None)
            return self.js(f"return !!document.querySelector('[data-message-id=\"{message_id}\"] .message-content')")

        wait_for(shown, timeout=20, message=what or f"message {message_id} on screen")

    def test_a_link_as_long_as_a_message_opens_in_the_system_browser_and_the_client_lives(self):
        channel_id = self.open_shared_channel()
        posted = self.other.post_message(channel_id, LONG_LINK)
        self.assertEqual(len(posted["content"]), MAX_MESSAGE_CHARS)
        self.wait_for_row(posted["id"])
        selector = f'[data-message-id="{posted["id"]}"] .message-content a'

        # The virtualised list may re-render the row while it settles: find and click it again then.
        def click_link() -> bool:
            try:
                self.js(READER_SCROLL_JS, -1)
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

        self.wait_for_row(second["id"], "the next message on screen")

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
                # The list may draw the row again between two calls: it is looked for until found.
                found = wait_for(lambda: self.js(INSPECT_JS, posted["id"], words), timeout=10,
                                 message=f"{name}: the row in the page")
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

        self.wait_for_row(after["id"], "the next message on screen")
        self.shot("hostile-many-mentions")

    def test_texts_of_thousands_of_elements_arrive_live_whole_without_blocking_the_window(self):
        channel_id = self.open_shared_channel()
        for name, content, last_words in (("4,000 table rows", MANY_ROWS, TABLE_END),
                                          ("20,000 line feeds", MANY_LINES, LINES_END)):
            with self.subTest(name):
                self.assertLessEqual(len(content), MAX_MESSAGE_CHARS)
                self.js(READER_SCROLL_JS, None)
                # The frames of a quiet second first: what this machine does without the text.
                self.js(FRAME_GAPS_JS)
                time.sleep(1)
                quiet = self.js("return window.__frameGaps;")
                self.js(FRAME_GAPS_JS)
                self.js(CAPPED_BUILDS_JS)
                posted = self.other.post_message(channel_id, content)
                started = time.monotonic()
                self.wait_for_row(posted["id"])
                arrived = time.monotonic() - started
                # A second of frames after it is shown, then what the frame loop saw.
                time.sleep(1)
                gaps = self.js("const w = window.__frameGaps; window.__frameGaps = null; return w;")
                print(f"{name}: shown live after {arrived:.2f} s, longest frame gap {gaps['longest']:.0f} ms "
                      f"over {gaps['frames']} frames (a quiet second before: {quiet['longest']:.0f} ms, "
                      f"{quiet['frames']} frames)")
                builds = self.js("const b = window.__cappedBuilds; b.observer.disconnect(); return { added: b.added, removed: b.removed };")
                self.assertGreater(gaps["frames"], 1, "the frame loop did not run")
                # The longest frame is that one display: the list neither builds the row twice nor
                # throws it away and builds it again while it stays in view.
                self.assertEqual(builds, {"added": 1, "removed": 0}, f"{name}: the capped message was built again")
                # Before the element budget the window stood still for 9 s and more; a frame every
                # two seconds at worst leaves room for a loaded machine.
                self.assertLess(gaps["longest"], 2_000, f"{name}: the window was blocked")
                # The last words are laid out, on screen, inside the row, as plain text.
                wait_for(lambda: (self.js(WORDS_BOX_JS, posted["id"], last_words, True) or {}).get("inDom"),
                         timeout=10, message=f"{name}: the last words in the row")

                seen = []

                def last_words_on_screen():
                    box = self.js(WORDS_BOX_JS, posted["id"], last_words, False)
                    seen.append(box)
                    if not (box or {}).get("inView"):
                        self.js(WORDS_BOX_JS, posted["id"], last_words, True)
                    return box if box and box.get("inView") and box.get("hitInRow") else None

                try:
                    box = wait_for(last_words_on_screen, timeout=15, message=f"{name}: the last words on screen")
                except AssertionError as error:
                    state = self.js("""const v = document.querySelector('[data-virtuoso-scroller]');
                        return { top: v && v.scrollTop, height: v && v.scrollHeight,
                                 rows: [...document.querySelectorAll('[data-message-id]')].map(r => r.dataset.messageId.slice(0, 8) + ':' + Math.round(r.getBoundingClientRect().top) + '/' + Math.round(r.getBoundingClientRect().height)) };""")
                    raise AssertionError(f"{error}: seen {seen[-3:]}, list {state}, message {posted['id'][:8]}") from None
                self.assertGreater(box["width"], 0)
                self.assertGreater(box["height"], 0)
                self.assertTrue(box["plain"], "the last words are not in the plain-text rest")
                self.assertLess(box["elements"], 2_500)
                print(f"{name}: {box['elements']} elements in the row, {box['rowHeight']:.0f} px high")
                if name == "4,000 table rows":
                    self.show_where_formatting_ends(posted["id"])
        # The window still answers and shows what comes next.
        after = self.other.post_message(channel_id, "et après ?")

        self.wait_for_row(after["id"], "the next message on screen")

    def show_where_formatting_ends(self, message_id: str):
        """A screenshot of the formatted rows, the notice and the start of the plain rest."""
        place_js = """const [id] = arguments;
            const box = document.querySelector(`[data-message-id="${id}"] .message-capped`);
            const notice = box.querySelector('.message-rest-notice');
            box.scrollTop += notice.getBoundingClientRect().top - box.getBoundingClientRect().top - 180;
            const view = document.querySelector('[data-virtuoso-scroller]');
            const delta = box.getBoundingClientRect().top - view.getBoundingClientRect().top - 40;
            view.dispatchEvent(new WheelEvent('wheel', { deltaY: delta, bubbles: true }));
            view.scrollBy(0, delta);"""
        self.js(place_js, message_id)
        time.sleep(0.5)
        self.shot("hostile-element-cap")


if __name__ == "__main__":
    unittest.main()
