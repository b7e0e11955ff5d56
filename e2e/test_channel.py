"""End-to-end tests of the open channel in the real executable against the demo workspace."""

import json
import shutil
import sys
import tempfile
import time
import unittest
import urllib.request
from pathlib import Path

from harness import WebDriverError, free_port, wait_for
from signin_support import DevServer, SignedInCase
from workspace_client import Member

ME = "camille.martin@norvex.demo"
OTHER = "lucas.bernard@norvex.demo"

# The reader's wheel, before a scroll made by script: the list follows the end until the reader
# moves the view, and takes a scroll without any input for one of its own.
WHEEL_JS = """document.querySelector('[data-virtuoso-scroller]')
  .dispatchEvent(new WheelEvent('wheel', { deltaY: %d, bubbles: true }));"""

ROWS_JS = """
const view = document.querySelector('[data-virtuoso-scroller]');
const box = view.getBoundingClientRect();
const rows = [...view.querySelectorAll('[data-message-id]')]
  .map((el) => ({ id: el.dataset.messageId, top: el.getBoundingClientRect().top - box.top,
                  bottom: el.getBoundingClientRect().bottom - box.top }));
return { rows, scrollTop: view.scrollTop, height: view.clientHeight, scrollHeight: view.scrollHeight,
         topRow: (() => { const top = document.querySelector('[data-testid=list-top-row]');
                          return !!top && top.getBoundingClientRect().bottom > box.top; })(),
         start: document.body.textContent.includes('Début du canal'),
         loading: !!view.querySelector('[data-testid=list-top-row] [role=status]') };
"""

# Watches, from now on, every row of the message list that holds a text: on each DOM change and
# each frame it records how many such rows there are, whether the row vanished after it had
# shown, and how transparent it ever was once it had been fully shown (a row that is replaced
# by a new one fading in again flickers), and whether the first element shown for it is still the
# one on screen at the end (the server copy drawn into the optimistic row's element).
WATCH_JS = """
const text = arguments[0];
const w = { max: 0, seen: false, gone: false, fullyShown: false, minOpacity: 1, ids: [], keptAs: null };
let first = null;
const rows = () => [...document.querySelectorAll('[data-virtuoso-scroller] [data-message-id]')]
  .filter((el) => el.textContent.includes(text));
const check = () => {
  const found = rows();
  w.max = Math.max(w.max, found.length);
  if (found.length > 0) w.seen = true; else if (w.seen) w.gone = true;
  first ??= found[0] ?? null;
  for (const row of found) {
    if (!w.ids.includes(row.dataset.messageId)) w.ids.push(row.dataset.messageId);
    const opacity = Number(getComputedStyle(row).opacity);
    if (w.fullyShown) w.minOpacity = Math.min(w.minOpacity, opacity);
    else if (opacity >= 0.99) w.fullyShown = true;
  }
};
const observer = new MutationObserver(check);
observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
const frame = () => { check(); if (!w.stopped) requestAnimationFrame(frame); };
requestAnimationFrame(frame);
w.stop = () => {
  w.stopped = true;
  observer.disconnect();
  w.keptAs = first && first.isConnected ? first.dataset.messageId : null;
};
window.__rowWatch = w;
"""

# What the page saw around a click on a sidebar row: where the row stood, which element got the
# pointer, and every change of address after it (a click that does not open its channel is
# reported with this).
CLICK_TRACE_JS = """
const selector = arguments[0];
const t0 = performance.now();
const box = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round); };
const row = document.querySelector(selector);
const trace = { path: location.pathname, row: row ? box(row) : null, events: [], addresses: [] };
for (const type of ['pointerdown', 'click']) {
  document.addEventListener(type, (e) => {
    const el = e.target instanceof Element ? e.target : null;
    trace.events.push({ type, at: Math.round(performance.now() - t0), x: e.clientX, y: e.clientY,
      target: el ? (el.closest('[data-testid]')?.dataset.testid ?? el.tagName) : null,
      row: (() => { const r = document.querySelector(selector); return r ? box(r) : null; })(),
      sameRow: !!el && el.closest(selector) === document.querySelector(selector), path: location.pathname });
  }, { capture: true });
}
for (const name of ['pushState', 'replaceState']) {
  const original = history[name].bind(history);
  history[name] = (state, title, url) => {
    trace.addresses.push({ name, url: String(url), at: Math.round(performance.now() - t0) });
    return original(state, title, url);
  };
}
window.__clickTrace = trace;
"""


class ChannelSession(SignedInCase):
    """A signed-in window on a dev server that keeps its data across a restart (file database)."""

    def setUp(self):
        self.data_dir = Path(tempfile.mkdtemp(prefix="norvex-e2e-db-"))
        self.port = free_port()
        self.sign_in(self.start_server(), ME)

    def start_server(self) -> DevServer:
        return DevServer("--seed", "demo", "--port", str(self.port), "--data", str(self.data_dir / "ws.sqlite3"))

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.data_dir, ignore_errors=True)

    # --- helpers -------------------------------------------------------------------------------

    def reader_scrolls(self, script: str, *args, up: bool = True):
        """Runs a script that scrolls the list, after the wheel event a reader's scroll starts with."""
        return self.js((WHEEL_JS % (-100 if up else 100)) + script, *args)

    def channel_named(self, name: str) -> dict:
        channels = self.me.api("GET", "/channels")["channels"] + self.me.api("GET", "/directs")["channels"]
        return next(c for c in channels if c["name"] == name)

    def open_channel(self, channel_id: str):
        wait_for(lambda: self.js(f"return !!document.querySelector('[data-testid=\"channel-row-{channel_id}\"]')"),
                 timeout=20, message="the sidebar row")
        row = f'[data-testid="channel-row-{channel_id}"]'
        self.js(CLICK_TRACE_JS, row)
        self.session.click(self.session.find(row))
        opened = lambda: f"/channels/{channel_id}" in self.js("return location.href")  # noqa: E731
        try:
            wait_for(opened, timeout=10, message="the channel's address")
        except AssertionError:
            # Still seen once in a clean run after the landing view's fix: a click on a sidebar row
            # that leaves the app elsewhere. Said aloud with what the page saw, then clicked again.
            trace = self.js("return JSON.stringify(window.__clickTrace)")
            print(f"[channel e2e] the click on the sidebar row did not open {channel_id}; clicking again; "
                  f"trace: {trace}", file=sys.stderr, flush=True)
            self.session.click(self.session.find(row))
            wait_for(opened, timeout=15, message="the channel's address")
        wait_for(lambda: self.js("return !!document.querySelector('[data-virtuoso-scroller] [data-message-id]')"),
                 timeout=20, message="the channel's messages")
        # Live events are heard once the channel's stream is subscribed.
        wait_for(lambda: "[NORVEX-RT] state connected" in self.session.log_text(), timeout=20, message="the cable")
        self.wait_list_settled()

    def wait_list_settled(self, quiet_s: float = 1.0, timeout: float = 15.0):
        """Waits until the freshly opened list stops placing itself (its rows measured, the end reached)."""
        probe = ("const v = document.querySelector('[data-virtuoso-scroller]');"
                 "return v ? [v.scrollTop, v.scrollHeight] : null;")
        last, since = None, time.monotonic()
        deadline = since + timeout
        while time.monotonic() < deadline:
            now = self.js(probe)
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet_s:
                return
            time.sleep(0.1)
        self.fail("the opened list kept moving")

    def rows(self) -> dict:
        return self.js(ROWS_JS)

    def row_with_text(self, text: str):
        return self.js(
            """return [...document.querySelectorAll('[data-virtuoso-scroller] [data-message-id]')]
                 .filter((el) => el.textContent.includes(arguments[0]))
                 .map((el) => ({ id: el.dataset.messageId, status: el.dataset.sendStatus || null }));""",
            text,
        )

    def row_text(self, message_id: str, scope: str = "") -> str:
        return self.js(
            "return document.querySelector(`${arguments[1]} [data-message-id='${arguments[0]}']`)?.textContent ?? ''",
            message_id, scope)

    def element(self, css: str) -> str:
        return self.session.find(css)

    def hover(self, css: str):
        # A row the list draws again between finding it and moving to it is found again.
        for attempt in range(3):
            try:
                return self._hover_once(css)
            except WebDriverError as error:
                if attempt == 2 or "no such element" not in str(error) and "stale" not in str(error):
                    raise
                time.sleep(0.3)

    def _hover_once(self, css: str):
        # The web element reference exactly as the driver gave it (its key is the W3C one).
        element = self.session.cmd("POST", "/element", {"using": "css selector", "value": css})
        self.session.cmd("POST", "/actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            # From a corner first: the driver sends nothing for a move to where it last left the
            # pointer, even when a click elsewhere has moved it since.
            "actions": [{"type": "pointerMove", "duration": 0, "origin": "viewport", "x": 1, "y": 1},
                        {"type": "pointerMove", "duration": 0, "origin": element, "x": 0, "y": 0}],
        }]})

    def toolbar_click(self, message_id: str, title: str):
        """Hovers the row and presses one of its toolbar buttons, as a pointer would."""
        row = f'[data-virtuoso-scroller] [data-message-id="{message_id}"]'
        self.hover(row)
        button = f'{row} [data-testid=message-toolbar] [title="{title}"]'
        wait_for(lambda: self.js("const b = document.querySelector(arguments[0]); return !!b && b.offsetParent !== null;", button),
                 timeout=5, message=f"the toolbar's {title!r} button")
        self.session.click(self.element(button))

    def type_in_composer(self, text: str, scope: str = "[data-testid=channel-view]"):
        editor_css = f"{scope} .ProseMirror"
        wait_for(lambda: self.js("return !!document.querySelector(arguments[0])", editor_css), timeout=10,
                 message="the composer")
        self.session.click(self.element(editor_css))
        self.session.cmd("POST", f"/element/{self.element(editor_css)}/value", {"text": text})
        # The editor may redraw its node while it takes the text: find it again for Enter.
        self.session.cmd("POST", f"/element/{self.element(editor_css)}/value", {"text": "\ue007"})

    def scroll_to_bottom(self):
        self.reader_scrolls("const v = document.querySelector('[data-virtuoso-scroller]'); v.scrollTop = v.scrollHeight;",
                            up=False)
        time.sleep(0.3)

    def send_and_wait_stored(self, text: str) -> str:
        self.type_in_composer(text)
        wait_for(lambda: (lambda rows: len(rows) == 1 and not rows[0]["id"].startswith("temp-") and rows[0]["status"] is None)(
            self.row_with_text(text)), timeout=15, message=f"the stored copy of {text!r}")
        return self.row_with_text(text)[0]["id"]

    def stored_messages(self, channel_id: str, limit: int = 50) -> list:
        return self.me.api("GET", f"/channels/{channel_id}/messages?limit={limit}")["messages"]

    def open_cables(self) -> int:
        with urllib.request.urlopen(self.dev.url + "/__test__/state", timeout=10) as resp:
            return json.loads(resp.read())["connections"]

    def pill(self, message_id: str, emoji: str):
        """The reaction pill of `emoji` in a row: pressed and count, or None."""
        return self.js(
            """const pill = [...document.querySelectorAll(`[data-virtuoso-scroller] [data-message-id='${arguments[0]}'] [data-testid=reaction-pill]`)]
                 .find((p) => p.textContent.trim().startsWith(arguments[1]));
               return pill ? { pressed: pill.getAttribute('aria-pressed') === 'true',
                               count: Number(pill.textContent.trim().split(' ').pop()) } : null;""",
            message_id, emoji)

    def click_pill(self, message_id: str, emoji: str):
        index = self.js(
            """return [...document.querySelectorAll(`[data-virtuoso-scroller] [data-message-id='${arguments[0]}'] [data-testid=reaction-pill]`)]
                 .findIndex((p) => p.textContent.trim().startsWith(arguments[1])) + 1;""",
            message_id, emoji)
        self.assertGreater(index, 0, f"no {emoji} pill")
        css = f'[data-virtuoso-scroller] [data-message-id="{message_id}"] [data-testid=reaction-pill]:nth-of-type({index})'
        # As a reader would, bring the pill into sight first (whether a grown newest row stays
        # whole in view is checked on its own).
        self.reader_scrolls("document.querySelector(arguments[0]).scrollIntoView({ block: 'nearest' })", css)
        time.sleep(0.2)
        self.session.click(self.element(css))


class OpenChannel(ChannelSession):
    def test_long_history_keeps_the_reading_place_up_to_the_start(self):
        general = self.channel_named("général")
        self.open_channel(general["id"])
        messages_path = f"/norvex/api/v1/channels/{general['id']}/messages"
        pages, checked, dom_rows = 0, 0, []
        for _ in range(400):
            if self.rows()["start"]:
                break
            # Older pages answer slowly, so that each one lands while the reader looks at a row.
            self.dev.delay(messages_path, 700, count=1)
            self.reader_scrolls("document.querySelector('[data-virtuoso-scroller]').scrollBy(0, -400)")
            time.sleep(0.1)
            before = self.rows()
            shown = [r for r in before["rows"] if r["top"] >= 0 and r["bottom"] <= before["height"]]
            self.assertTrue(shown, before)
            anchor = shown[0]
            time.sleep(1.2)
            after = self.rows()
            if after["scrollHeight"] - before["scrollHeight"] < 300:
                self.dev.control("DELETE", "/__test__/faults")
                continue
            # A page landed while the reader looked at `anchor`: it has not moved.
            pages += 1
            moved = next((r for r in after["rows"] if r["id"] == anchor["id"]), None)
            self.assertIsNotNone(moved, f"the row being read left the view after page {pages}")
            self.assertLess(abs(moved["top"] - anchor["top"]), 4,
                            f"page {pages}: the row moved from {anchor['top']} to {moved['top']}")
            checked += 1
            dom_rows.append(len(after["rows"]))
            # One page per approach: without more scrolling, nothing more is loaded.
            time.sleep(1.0)
            self.assertLess(abs(self.rows()["scrollHeight"] - after["scrollHeight"]), 300, "a second page without scrolling")
        self.assertTrue(self.rows()["start"], "never reached the start of the channel")
        self.assertGreaterEqual(checked, 3, "#général should span several pages")
        # Virtualised: the DOM holds a bounded window, not the whole history.
        self.assertLess(max(dom_rows), 80, dom_rows)
        print(f"\n[channel e2e] {pages} older pages, message rows in the DOM after each: {dom_rows}")

        # Back at the bottom and resized to the minimum window: still at the bottom, last row whole.
        self.scroll_to_bottom()
        self.session.cmd("POST", "/window/rect", {"width": 800, "height": 600})
        time.sleep(1.0)
        state = self.rows()
        self.assertLess(state["scrollHeight"] - state["scrollTop"] - state["height"], 50, state)
        last = max(state["rows"], key=lambda r: r["bottom"])
        self.assertLessEqual(last["bottom"], state["height"] + 1, "the newest row is cut off")

    def test_a_reader_dragging_the_scrollbar_up_is_not_pulled_back_by_live_messages(self):
        general = self.channel_named("général")
        self.open_channel(general["id"])
        lucas = Member(self.dev.url, OTHER)
        # The scroller's thumb, from its geometry (the engine draws it over the right edge).
        thumb = self.js("""const v = document.querySelector('[data-virtuoso-scroller]');
            const r = v.getBoundingClientRect();
            return { x: Math.round(r.right - 4), y: Math.round(r.top + v.clientHeight * (v.scrollTop + v.clientHeight / 2) / v.scrollHeight),
                     scrollTop: v.scrollTop, scrollHeight: v.scrollHeight, width: v.offsetWidth - v.clientWidth };""")
        newcomers = lambda: self.js(  # noqa: E731
            "return document.querySelector('[data-testid=message-list] > button')?.textContent ?? ''")
        pointer = lambda actions: self.session.cmd("POST", "/actions", {"actions": [{  # noqa: E731
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": actions}]})
        # The pointer arrives from a corner (the driver sends nothing for a move to where it already is).
        pointer([{"type": "pointerMove", "duration": 0, "origin": "viewport", "x": 1, "y": 1},
                 {"type": "pointerMove", "duration": 100, "origin": "viewport", "x": thumb["x"], "y": thumb["y"]},
                 {"type": "pointerDown", "button": 0},
                 {"type": "pointerMove", "duration": 300, "origin": "viewport", "x": thumb["x"], "y": thumb["y"] - 120}])
        try:
            dragged = self.js("return document.querySelector('[data-virtuoso-scroller]').scrollTop")
            self.assertLess(dragged, thumb["scrollTop"] - 500, f"the drag did not move the view: {thumb}, now {dragged}")
            # Messages arrive while the thumb is still held, then after it is let go: each is
            # counted for the reader instead of moving the view.
            for n in range(3):
                lucas.post_message(general["id"], f"Pendant la lecture {n}")
            wait_for(lambda: "3 nouveaux messages" in newcomers(), timeout=15, message="three arrivals counted")
            time.sleep(0.5)
        finally:
            pointer([{"type": "pointerUp", "button": 0}])
            self.session.cmd("DELETE", "/actions")
        lucas.post_message(general["id"], "Après avoir lâché la barre")
        wait_for(lambda: "4 nouveaux messages" in newcomers(), timeout=15, message="the fourth arrival counted")
        time.sleep(0.5)
        state = self.rows()
        self.assertGreater(state["scrollHeight"] - state["scrollTop"] - state["height"], 400,
                           f"the view was brought back to the end: {state['scrollTop']} of {state['scrollHeight']}")
        self.assertLess(abs(state["scrollTop"] - dragged), 50, f"the view moved from {dragged} to {state['scrollTop']}")

    def test_a_sent_message_shows_at_once_and_its_server_copy_replaces_it_without_flicker(self):
        general = self.channel_named("général")
        self.open_channel(general["id"])
        text = f"Bonjour depuis le test de bout en bout {time.monotonic_ns()}"
        self.js(WATCH_JS, text)
        self.type_in_composer(text)
        # The optimistic copy shows before the server has answered.
        wait_for(lambda: self.row_with_text(text), timeout=5, message="the optimistic copy")
        wait_for(lambda: (lambda rows: len(rows) == 1 and not rows[0]["id"].startswith("temp-") and rows[0]["status"] is None)(
            self.row_with_text(text)), timeout=15, message="the server copy")
        time.sleep(1.0)
        watch = self.js("const w = window.__rowWatch; w.stop(); return w;")
        self.assertTrue(watch["ids"][0].startswith("temp-"), f"first shown as {watch['ids']}")
        self.assertEqual(watch["max"], 1, "the message showed as two rows at once")
        self.assertFalse(watch["gone"], "the row vanished before the server copy showed")
        self.assertGreaterEqual(watch["minOpacity"], 0.99, "the row faded out and in again when replaced")
        self.assertEqual(watch["keptAs"], watch["ids"][-1], "the server copy was drawn in a new element, not in the row shown")
        stored = [m for m in self.stored_messages(general["id"]) if m["content"] == text]
        self.assertEqual(len(stored), 1)
        self.assertEqual(self.row_with_text(text)[0]["id"], stored[0]["id"])

    def test_react_with_the_picker_and_with_a_pill_on_a_message_that_arrived_live(self):
        general = self.channel_named("général")
        self.open_channel(general["id"])
        lucas = Member(self.dev.url, OTHER)
        text = f"Message en direct de Lucas {time.monotonic_ns()}"
        posted = lucas.post_message(general["id"], text)
        posted = posted.get("message", posted)
        # Another member's message arrives live, with no action of the user.
        wait_for(lambda: self.row_with_text(text), timeout=15, message="the live message")
        message_id = self.row_with_text(text)[0]["id"]
        self.assertEqual(message_id, posted["id"])

        # The picker: its reaction shows as a pressed pill once the server has it.
        self.toolbar_click(message_id, "React")
        wait_for(lambda: self.js("return !!document.querySelector('[data-testid=emoji-picker]')"), message="picker")
        self.shot("channel-emoji-picker")
        self.session.click(self.element('[data-testid=emoji-picker] [aria-label="rocket"]'))
        wait_for(lambda: self.pill(message_id, "🚀") == {"pressed": True, "count": 1}, timeout=10, message="the 🚀 pill")
        self.assertFalse(self.js("return !!document.querySelector('[data-testid=emoji-picker]')"), "the picker stayed open")

        # Lucas reacts: his pill arrives live, not pressed; pressing it adds the user's reaction.
        lucas.api("POST", f"/channels/{general['id']}/messages/{message_id}/reactions", {"emoji": "👍"})
        wait_for(lambda: self.pill(message_id, "👍") == {"pressed": False, "count": 1}, timeout=10, message="Lucas's 👍")
        self.click_pill(message_id, "👍")
        wait_for(lambda: self.pill(message_id, "👍") == {"pressed": True, "count": 2}, timeout=10, message="👍 pressed")
        # And pressing again takes it back; the user's own 🚀 goes the same way.
        self.click_pill(message_id, "👍")
        wait_for(lambda: self.pill(message_id, "👍") == {"pressed": False, "count": 1}, timeout=10, message="👍 released")
        self.click_pill(message_id, "🚀")
        wait_for(lambda: self.pill(message_id, "🚀") is None, timeout=10, message="the 🚀 pill removed")
        stored = next(m for m in self.stored_messages(general["id"]) if m["id"] == message_id)
        self.assertEqual([(r["emoji"], r["count"]) for r in stored["reactions"]], [("👍", 1)])

    def test_the_newest_row_grown_by_a_reaction_stays_whole_in_view(self):
        general = self.channel_named("général")
        self.open_channel(general["id"])
        message_id = self.send_and_wait_stored(f"Réaction sur le dernier {time.monotonic_ns()}")
        self.toolbar_click(message_id, "React")
        wait_for(lambda: self.js("return !!document.querySelector('[data-testid=emoji-picker]')"), message="picker")
        self.session.click(self.element('[data-testid=emoji-picker] [aria-label="rocket"]'))
        wait_for(lambda: self.pill(message_id, "🚀") == {"pressed": True, "count": 1}, timeout=10, message="the 🚀 pill")
        time.sleep(1.0)
        pill_bottom, view_bottom = self.js(
            """const p = document.querySelector(`[data-message-id='${arguments[0]}'] [data-testid=reaction-pill]`).getBoundingClientRect();
               const v = document.querySelector('[data-virtuoso-scroller]').getBoundingClientRect();
               return [p.bottom, v.bottom];""", message_id)
        self.assertLessEqual(pill_bottom, view_bottom, "the newest row is cut off after its reaction")

    def test_pin_edit_and_delete_an_own_message(self):
        general = self.channel_named("général")
        self.open_channel(general["id"])
        text = f"À épingler puis corriger {time.monotonic_ns()}"
        message_id = self.send_and_wait_stored(text)
        # A reaction through the picker first: the same row's bar must come back for the pin.
        self.toolbar_click(message_id, "React")
        wait_for(lambda: self.js("return !!document.querySelector('[data-testid=emoji-picker]')"), message="picker")
        self.session.click(self.element('[data-testid=emoji-picker] [aria-label="party"]'))
        wait_for(lambda: self.pill(message_id, "🎉") == {"pressed": True, "count": 1}, timeout=10, message="the 🎉 pill")
        self.hover("[data-testid=channel-header]")

        # Pin: the row says so at once, the server has it, and the pins panel lists it.
        self.toolbar_click(message_id, "Épingler le message")
        wait_for(lambda: "a épinglé un message" in self.row_text(message_id), timeout=5, message="the pinned line")
        wait_for(lambda: any(p["message"]["id"] == message_id for p in self.me.api("GET", f"/channels/{general['id']}/pins")["pins"]),
                 timeout=10, message="the pin on the server")
        self.hover(f'[data-virtuoso-scroller] [data-message-id="{message_id}"]')
        self.shot("channel-hover-toolbar")
        self.session.click(self.element("[data-testid=header-pins]"))
        wait_for(lambda: self.js("return [...document.querySelectorAll('[data-testid=pin-card]')].some(c => c.textContent.includes(arguments[0]))", text),
                 timeout=10, message="the pin in the panel")
        self.shot("channel-pins-panel")
        self.session.click(self.element("[data-testid=header-pins]"))
        # Unpin from the same toolbar button.
        self.toolbar_click(message_id, "Désépingler le message")
        wait_for(lambda: "a épinglé un message" not in self.row_text(message_id), timeout=5, message="the pin removed")
        wait_for(lambda: not any(p["message"]["id"] == message_id for p in self.me.api("GET", f"/channels/{general['id']}/pins")["pins"]),
                 timeout=10, message="the unpin on the server")

        # Edit inline: Enter saves, the row and the server have the new text, marked as edited.
        self.toolbar_click(message_id, "Edit")
        editor = f'[data-virtuoso-scroller] [data-message-id="{message_id}"] .ProseMirror'
        wait_for(lambda: self.js("return !!document.querySelector(arguments[0])", editor), timeout=5, message="the inline editor")
        self.session.cmd("POST", f"/element/{self.element(editor)}/value", {"text": " (corrigé)"})
        self.session.cmd("POST", f"/element/{self.element(editor)}/value", {"text": "\ue007"})
        wait_for(lambda: "(corrigé)" in self.row_text(message_id) and "modifié" in self.row_text(message_id),
                 timeout=10, message="the edited text")
        wait_for(lambda: next(m for m in self.stored_messages(general["id"]) if m["id"] == message_id)["content"].endswith("(corrigé)"),
                 timeout=10, message="the edit on the server")

        # Delete: at once, without confirmation, and on the server.
        self.toolbar_click(message_id, "Delete")
        wait_for(lambda: "Ce message a été supprimé." in self.row_text(message_id), timeout=10, message="the deleted message")
        self.assertFalse(self.js(
            "return !!document.querySelector(`[data-message-id='${arguments[0]}'] [data-testid=message-toolbar]`)", message_id),
            "a deleted message keeps its toolbar")
        wait_for(lambda: all(m["id"] != message_id or m.get("deletedAt") for m in self.stored_messages(general["id"])),
                 timeout=10, message="the deletion on the server")

    def test_a_thread_shows_its_replies_and_takes_a_reply_from_its_own_box(self):
        general = self.channel_named("général")
        self.open_channel(general["id"])
        page = self.stored_messages(general["id"])
        parent = next((m for m in reversed(page) if m.get("threadRepliesCount", 0) > 0), None)
        self.assertIsNotNone(parent, "a message with replies among the newest 50")
        replies = self.me.api("GET", f"/channels/{general['id']}/messages?parent_id={parent['id']}")["messages"]
        self.assertEqual(len(replies), parent["threadRepliesCount"])
        button = f'[data-virtuoso-scroller] [data-message-id="{parent["id"]}"] [data-testid=replies-button]'
        wait_for(lambda: self.js("return !!document.querySelector(arguments[0])", button) or
                 self.reader_scrolls("document.querySelector('[data-virtuoso-scroller]').scrollBy(0, -300); return false;"),
                 timeout=20, message="the thread parent in view")
        # Held in the DOM is not yet on screen: bring it to the middle as a reader would.
        wait_for(lambda: self.reader_scrolls("""const b = document.querySelector(arguments[0]); if (!b) return false;
                   const v = document.querySelector('[data-virtuoso-scroller]').getBoundingClientRect();
                   const r = b.getBoundingClientRect();
                   if (r.top >= v.top && r.bottom <= v.bottom) return true;
                   b.scrollIntoView({ block: 'center' }); return false;""", button),
                 timeout=10, interval=0.5, message="the replies button on screen")
        self.session.click(self.element(button))
        panel = "[data-testid=thread-panel]"
        # The parent, then each reply in order.
        wait_for(lambda: self.js(f"return document.querySelectorAll('{panel} [data-message-id]').length") == len(replies) + 1,
                 timeout=15, message="the thread's replies")
        shown = self.js(f"return [...document.querySelectorAll('{panel} [data-message-id]')].map(e => e.dataset.messageId)")
        self.assertEqual(shown, [parent["id"]] + [r["id"] for r in replies])
        self.shot("channel-thread-panel")

        # A reply from the thread's own box: shown in the panel once, stored under its parent.
        text = f"Réponse dans le fil {time.monotonic_ns()}"
        self.type_in_composer(text, scope=panel)
        wait_for(lambda: self.js(
            f"""const rows = [...document.querySelectorAll('{panel} [data-message-id]')].filter(e => e.textContent.includes(arguments[0]));
                return rows.length === 1 && !rows[0].dataset.messageId.startsWith('temp-') && !rows[0].dataset.sendStatus;""", text),
            timeout=15, message="the stored reply in the panel")
        stored = self.me.api("GET", f"/channels/{general['id']}/messages?parent_id={parent['id']}")["messages"]
        self.assertEqual([m["content"] for m in stored if m["content"] == text], [text])
        # Not in the channel's main list, and the parent counts it.
        self.assertEqual(self.row_with_text(text), [])
        count = len(replies) + 1
        wait_for(lambda: f"{count} réponses" in self.row_text(parent["id"], "[data-virtuoso-scroller]"), timeout=10,
                 message="the parent's reply count")

    def test_agent_form_is_answered(self):
        s = self.session
        aria = next(c for c in self.me.api("GET", "/directs")["channels"] if "Aria" in c["name"])
        self.open_channel(aria["id"])
        self.type_in_composer("Peux-tu me préparer un formulaire ?")
        form = wait_for(lambda: self.js("return document.querySelector('[data-message-id] form') ? true : false"),
                        timeout=60, message="the agent's form")
        self.assertTrue(form)
        self.scroll_to_bottom()
        holder = self.js("return document.querySelector('[data-message-id] form').closest('[data-message-id]').dataset.messageId")
        # Fill every field the form shows, then send.
        self.js("""
            const form = document.querySelector(`[data-message-id='${arguments[0]}'] form`);
            const setter = (el, v) => {
              const proto = el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype :
                            el.tagName === 'SELECT' ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
              Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, v);
              el.dispatchEvent(new Event(el.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
            };
            for (const el of form.querySelectorAll('input, textarea, select')) {
              if (el.type === 'checkbox') { if (!el.checked) el.click(); continue; }
              if (el.tagName === 'SELECT') { const o = [...el.options].find((o) => o.value); if (o) setter(el, o.value); continue; }
              setter(el, el.type === 'date' ? '2026-12-20' : 'Réponse du test');
            }""", holder)
        submit = self.in_row(holder, "form button[type=submit]")
        self.assertTrue(s.cmd("GET", f"/element/{submit}/enabled"))
        s.click(submit)
        wait_for(lambda: not self.js("return !!document.querySelector(`[data-message-id='${arguments[0]}'] form`)", holder),
                 timeout=15, message="the answered form goes")
        # The server has the answer: the agent's acknowledgement quotes it.
        wait_for(lambda: any("Réponse du test" in m["content"] for m in self.stored_messages(aria["id"], 10)),
                 timeout=30, message="the answer on the server")

    def in_row(self, message_id: str, css: str) -> str:
        return self.element(f'[data-message-id="{message_id}"] {css}')


class ChannelViews(ChannelSession):
    """What a busy channel and its panels look like, checked and kept as screenshots."""

    def test_a_busy_channel_shows_every_kind_of_row(self):
        tech = self.channel_named("tech")
        lucas = Member(self.dev.url, OTHER)
        # A mention of someone outside the channel brings the user a prompt with buttons (blocks).
        members = {m["id"] for m in self.me.api("GET", f"/channels/{tech['id']}/members")["members"]}
        outsider = next(a for a in self.me.api("GET", "/actors/agents") if a["id"] not in members)
        self.me.post_message(tech["id"], f"@[{outsider['displayName']}]({outsider['id']}) peux-tu relire la note d'architecture ?")
        # Held before the channel opens, so that it stands after the user's read place.
        wait_for(lambda: any(m.get("blocks") for m in self.stored_messages(tech["id"], 3)), timeout=10, message="the prompt")
        # Two messages from Lucas the user has not read yet: grouped, under the divider.
        lucas.post_message(tech["id"], "Je regarde ça dans l'après-midi.")
        lucas.post_message(tech["id"], "La note est dans le wiki, section **Architecture**.")
        self.open_channel(tech["id"])
        # Opened at the user's read place: the divider is in view.
        wait_for(lambda: self.js("return !!document.querySelector('[data-testid=new-messages-divider]')"),
                 timeout=10, message="the new-messages divider")
        self.scroll_to_bottom()
        wait_for(lambda: self.js("return !!document.querySelector('[data-virtuoso-scroller] [data-testid=bot-card]')"),
                 timeout=15, message="the invitation prompt")
        # One send that the server refuses, one that it holds for a while.
        messages_path = f"/norvex/api/v1/channels/{tech['id']}/messages"
        self.dev.fail(messages_path, 500, count=1)
        self.type_in_composer("Ce message n'est pas parti")
        wait_for(lambda: (lambda r: r and r[0]["status"] == "failed")(self.row_with_text("Ce message n'est pas parti")),
                 timeout=10, message="the failed row")
        # A second send goes through (the server's copy replaces the optimistic one at once here).
        self.type_in_composer("Ce message est bien parti")
        wait_for(lambda: (lambda r: r and r[0]["status"] is None)(self.row_with_text("Ce message est bien parti")),
                 timeout=10, message="the second send stored")
        # Lucas is typing.
        self.dev.control("POST", "/__test__/inject", {"channel_id": tech["id"], "transient": True, "event": {
            "type": "typing", "userId": lucas.api("GET", "/me")["id"], "userName": "Lucas Bernard"}})
        wait_for(lambda: "Lucas Bernard est en train d'écrire" in self.js(
            "return document.querySelector('[data-testid=channel-view]').textContent"), timeout=5, message="the typing bar")
        self.scroll_to_bottom()
        self.shot("channel-busy")
        text = self.js("return document.querySelector('[data-testid=channel-view]').textContent")
        for part in ("Échec de l'envoi", "Réessayer", "Supprimer", "Aujourd'hui", "Aria"):
            self.assertIn(part, text)
        # Above: reactions and attachment tiles among the day's rows.
        wait_for(lambda: self.js("""return !!document.querySelector('[data-virtuoso-scroller] [data-testid=reaction-pill]') &&
                                           !!document.querySelector('[data-virtuoso-scroller] [data-testid=attachment-tile]')""") or
                 self.reader_scrolls("document.querySelector('[data-virtuoso-scroller]').scrollBy(0, -250); return false;"),
                 timeout=15, message="reactions and attachments")
        # Bring a tile to the middle of the view (the list may re-lay its rows meanwhile).
        wait_for(lambda: self.reader_scrolls("""const view = document.querySelector('[data-virtuoso-scroller]').getBoundingClientRect();
                   const tiles = [...document.querySelectorAll('[data-virtuoso-scroller] [data-testid=attachment-tile]')];
                   const seen = tiles.some((t) => { const r = t.getBoundingClientRect(); return r.top >= view.top && r.bottom <= view.bottom; });
                   if (!seen && tiles.length) tiles[tiles.length - 1].scrollIntoView({ block: 'center' });
                   return seen;"""), timeout=10, interval=0.5, message="an attachment tile in view")
        self.shot("channel-busy-history")

    def test_members_panel_and_each_tab_of_the_details_dialog(self):
        general = self.channel_named("général")
        self.open_channel(general["id"])
        self.session.click(self.element("[data-testid=header-members]"))
        wait_for(lambda: self.js("return document.querySelectorAll('[data-testid=members-panel] [data-testid=member-row]').length") == general["membershipsCount"],
                 timeout=10, message="every member in the panel")
        self.shot("channel-members-panel")
        self.session.click(self.element("[data-testid=header-members]"))
        wait_for(lambda: not self.js("return !!document.querySelector('[data-testid=members-panel]')"), message="panel closed")

        self.session.click(self.element("[data-testid=header-settings]"))
        wait_for(lambda: self.js("return !!document.querySelector('[data-testid=channel-details]')"), message="details")
        dialog = lambda: self.js("return document.querySelector('[data-testid=channel-details]').textContent")  # noqa: E731
        self.assertIn("# général", dialog())
        self.assertIn(f"ID du canal : {general['id'][:10].upper()}", dialog())
        self.shot("channel-details-about")
        self.session.click(self.element("[data-testid=details-tab-members]"))
        wait_for(lambda: self.js("return document.querySelectorAll('[data-testid=channel-details] [data-testid=member-row]').length") == general["membershipsCount"],
                 timeout=10, message="details members")
        self.shot("channel-details-members")
        self.session.click(self.element("[data-testid=details-tab-settings]"))
        wait_for(lambda: "Nom du canal" in dialog(), message="settings tab")
        self.shot("channel-details-settings")


class ConnectionLoss(ChannelSession):
    def test_a_send_while_the_server_is_down_fails_then_retry_succeeds_once_and_missed_messages_appear(self):
        general = self.channel_named("général")
        lucas = Member(self.dev.url, OTHER)
        self.open_channel(general["id"])
        self.dev.stop()
        self.type_in_composer("Envoyé pendant la coupure")
        wait_for(lambda: (lambda rows: rows and rows[0]["status"] == "failed")(self.row_with_text("Envoyé pendant la coupure")),
                 timeout=45, message="the failed row")
        failed = self.row_with_text("Envoyé pendant la coupure")[0]["id"]
        self.assertIn("Réessayer", self.row_text(failed))
        self.assertIn("Supprimer", self.row_text(failed))
        wait_for(lambda: self.js("return !!document.querySelector('[data-testid=connection-banner]')"),
                 timeout=30, message="the connection banner")
        self.shot("channel-connection-banner")
        # A second failed send is discarded: it goes at once and for good.
        self.type_in_composer("À jeter")
        wait_for(lambda: (lambda rows: rows and rows[0]["status"] == "failed")(self.row_with_text("À jeter")),
                 timeout=45, message="the second failed row")
        discarded = self.row_with_text("À jeter")[0]["id"]
        self.session.click(self.element(f'[data-message-id="{discarded}"] [data-testid=send-failed] button:last-of-type'))
        wait_for(lambda: not self.row_with_text("À jeter"), timeout=5, message="the discarded row gone")

        # The server comes back; Lucas posts while the client's cable is still down.
        self.dev = self.start_server()
        missed = f"Posté pendant la coupure {time.monotonic_ns()}"
        self.dev.control("POST", "/__test__/drop_connections")
        lucas.post_message(general["id"], missed)
        self.assertEqual(self.open_cables(), 0, "the cable was back before the message was posted")
        wait_for(lambda: not self.js("return !!document.querySelector('[data-testid=connection-banner]')"),
                 timeout=60, message="the banner to go")
        wait_for(lambda: self.row_with_text(missed), timeout=30, message="the message posted while the cable was down")

        # Retry: stored once, shown once.
        self.session.click(self.element(f'[data-message-id="{failed}"] [data-testid=send-failed] button'))
        wait_for(lambda: (lambda rows: len(rows) == 1 and rows[0]["status"] is None and not rows[0]["id"].startswith("temp-"))(
            self.row_with_text("Envoyé pendant la coupure")), timeout=20, message="the retried message stored")
        time.sleep(1.0)
        self.assertEqual(len(self.row_with_text("Envoyé pendant la coupure")), 1)
        stored = [m for m in self.stored_messages(general["id"], 20) if m["content"] == "Envoyé pendant la coupure"]
        self.assertEqual(len(stored), 1)
        self.assertFalse([m for m in self.stored_messages(general["id"], 20) if m["content"] == "À jeter"])


if __name__ == "__main__":
    unittest.main()
