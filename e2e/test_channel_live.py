"""The live path of an open channel in the real executable: rows that arrive or grow while the
reader is at the bottom stay whole in view, the view follows the end through a burst, and a reader
who scrolled up, even at the moment the channel opens, is never moved."""

import threading
import time
import unittest

from harness import wait_for
from signin_support import DevServer, SignedInCase
from workspace_client import Member

ME = "camille.martin@norvex.demo"
OTHER = "lucas.bernard@norvex.demo"

# After every painted frame, how far the newest row reaches below the list's visible box. A new
# watch ends the one before it: that one's next frame may come only after the new watch started,
# and two watches would record each frame twice (one cut frame read as two).
WATCH_CUT_JS = """
const view = document.querySelector('[data-virtuoso-scroller]');
const watch = window.__cutWatch = (window.__cutWatch || 0) + 1;
window.__cuts = [];
window.__watchCuts = true;
const tick = () => requestAnimationFrame(() => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    if (window.__cutWatch !== watch) return;
    let newest = null;
    for (const row of view.querySelectorAll('[data-message-id]')) {
      if (!newest || row.getBoundingClientRect().bottom > newest.getBoundingClientRect().bottom) newest = row;
    }
    if (newest) window.__cuts.push([newest.dataset.messageId,
      newest.getBoundingClientRect().bottom - view.getBoundingClientRect().bottom]);
    if (window.__watchCuts) tick();
  };
  channel.port2.postMessage(null);
});
tick();
"""

# Once the list of the channel holding `arguments[0]` stands at its end, the reader scrolls up at
# once (the wheel event, then the scroll it makes); then, for two seconds, each painted frame
# records how far the view is from the end.
EARLY_SCROLL_JS = """
const lastId = arguments[0];
const early = window.__early = { done: false, moved: 0, fromEnd: [], waitedMs: 0 };
const armed = performance.now();
const wait = () => requestAnimationFrame(() => {
  const view = document.querySelector('[data-virtuoso-scroller]');
  const fromEnd = view ? view.scrollHeight - view.scrollTop - view.clientHeight : -1;
  if (!view || !view.querySelector(`[data-message-id="${lastId}"]`) || fromEnd > 2 || view.scrollTop < 1) {
    if (performance.now() - armed < 25000) wait(); else early.done = true;
    return;
  }
  early.waitedMs = performance.now() - armed;
  view.dispatchEvent(new WheelEvent('wheel', { deltaY: -1500, bubbles: true }));
  const before = view.scrollTop;
  view.scrollBy(0, -1500);
  early.moved = before - view.scrollTop;
  const started = performance.now();
  const watch = () => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      early.fromEnd.push(view.scrollHeight - view.scrollTop - view.clientHeight);
      if (performance.now() - started < 2000) watch(); else early.done = true;
    };
    channel.port2.postMessage(null);
  });
  watch();
});
wait();
"""

# As soon as the rows of the channel holding `arguments[0]` show (the list is still placing them:
# it scrolls there once more a few frames later), the reader turns the wheel up; two seconds
# later, the message rows that show inside the list's visible box.
WHEEL_AT_OPENING_JS = """
const marker = arguments[0];
const state = window.__opening = { done: false, wheeled: false, shown: -1 };
const armed = performance.now();
const wait = () => requestAnimationFrame(() => {
  const view = document.querySelector('[data-virtuoso-scroller]');
  const opened = view && [...view.querySelectorAll('[data-message-id]')]
    .some((row) => row.textContent.includes(marker) && getComputedStyle(row).visibility !== 'hidden');
  if (!opened) {
    if (performance.now() - armed < 25000) wait(); else state.done = true;
    return;
  }
  state.wheeled = true;
  state.divider = !!document.querySelector('[data-testid=new-messages-divider]');
  view.dispatchEvent(new WheelEvent('wheel', { deltaY: -400, bubbles: true }));
  view.scrollTop -= 400;
  setTimeout(() => {
    const box = view.getBoundingClientRect();
    state.shown = [...view.querySelectorAll('[data-message-id]')].filter((row) => {
      const r = row.getBoundingClientRect();
      return getComputedStyle(row).visibility !== 'hidden' && r.bottom > box.top && r.top < box.bottom;
    }).length;
    state.scrollHeight = view.scrollHeight;
    state.done = true;
  }, 2000);
});
wait();
"""

# Every 100 ms, the time and how far the view is from the end (a timer, not frames: a busy
# engine paints few frames during a burst).
WATCH_FOLLOW_JS = """
const view = document.querySelector('[data-virtuoso-scroller]');
const started = performance.now();
window.__follow = [];
window.__watchFollow = setInterval(() => {
  window.__follow.push([performance.now() - started, view.scrollHeight - view.scrollTop - view.clientHeight]);
}, 100);
"""

# Where the rows stand inside the list's visible box (coordinates relative to its top).
VIEW_JS = """
const view = document.querySelector('[data-virtuoso-scroller]');
if (!view) return { rows: [], height: 0, scrollTop: 0, fromEnd: -1, newcomers: null, missing: true };
const box = view.getBoundingClientRect();
const rows = [...view.querySelectorAll('[data-message-id]')].map((el) => {
  const r = el.getBoundingClientRect();
  return { id: el.dataset.messageId, top: r.top - box.top, bottom: r.bottom - box.top,
           text: el.textContent };
}).sort((a, b) => a.top - b.top);
const button = [...document.querySelectorAll('[data-testid=message-list] button')]
  .find((b) => b.textContent.includes('nouveaux messages'));
return { missing: false, rows, height: view.clientHeight, scrollTop: view.scrollTop,
         fromEnd: view.scrollHeight - view.scrollTop - view.clientHeight,
         newcomers: button ? button.textContent : null };
"""


class LiveChannel(SignedInCase):
    def setUp(self):
        self.dev = DevServer("--seed", "demo")
        self.sign_in(self.dev, ME)
        self.other = Member(self.dev.url, OTHER)
        channels = self.me.api("GET", "/channels")["channels"]
        self.general = next(c for c in channels if c["name"] == "général")["id"]
        self.open_channel(self.general)
        self.list_stands()

    # --- helpers -------------------------------------------------------------------------------

    def shared_channel(self) -> dict:
        """A public channel of both members besides #général (the one opened first)."""
        mine = {c["id"]: c for c in self.me.api("GET", "/channels")["channels"]}
        theirs = {c["id"] for c in self.other.api("GET", "/channels")["channels"]}
        return next(c for cid, c in mine.items() if cid in theirs and cid != self.general)

    def post_burst(self, channel_id: str, rate: float, seconds: float, label: str) -> tuple[list[str], float]:
        """The other member posts `rate` messages a second for `seconds`, paced on a clock; returns
        the ids in the order posted and the rate reached."""
        ids, count, start = [], int(rate * seconds), time.monotonic()
        for n in range(count):
            delay = start + n / rate - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            ids.append(self.other.post_message(channel_id, f"{label} {n + 1} : le lot {n % 17} est **à relire**.")["id"])
        return ids, count / max(time.monotonic() - start, 1e-6)

    def read_history(self, count: int, label: str) -> tuple[dict, str]:
        """A shared channel given `count` messages by the other member, all read: it opens at its
        end, not at a divider. Returns the channel and its newest message's id."""
        channel = self.shared_channel()
        last = None
        for n in range(1, count + 1):
            last = self.other.post_message(channel["id"], f"{label} {n}\n\nDeuxième ligne.")["id"]
        self.me.api("POST", f"/channels/{channel['id']}/mark_read", {"message_id": last})
        return channel, last

    def click_sidebar_row(self, channel_id: str):
        row = f'[data-testid="channel-row-{channel_id}"]'
        wait_for(lambda: self.js(f"return !!document.querySelector('{row}')"), timeout=20, message="the sidebar row")
        self.session.click(self.session.find(row))

    def list_stands(self):
        """The same list element for a whole second. Right after sign-in the frame's first
        navigation can land after the sidebar click and draw the channel anew, and an element
        found just before that is gone when it is used."""
        def same_for_a_second():
            self.js("window.__standingList = document.querySelector('[data-virtuoso-scroller]');")
            time.sleep(1.0)
            return self.js("const l = document.querySelector('[data-virtuoso-scroller]');"
                           "return !!l && l === window.__standingList;")
        wait_for(same_for_a_second, timeout=20, interval=0.1, message="the list to stay the same element")

    def view(self) -> dict:
        return self.js(VIEW_JS)

    def open_channel(self, channel_id: str):
        self.click_sidebar_row(channel_id)
        wait_for(lambda: self.js("return !!document.querySelector('[data-virtuoso-scroller] [data-message-id]')"),
                 timeout=20, message="the channel's messages")
        wait_for(lambda: 0 <= self.view()["fromEnd"] < 2, timeout=10, message="the channel opened at its end")

    def wheel(self, delta_y: int):
        """The reader's wheel over the list, through the driver's input (real wheel events)."""
        view = self.session.cmd("POST", "/element", {"using": "css selector", "value": "[data-virtuoso-scroller]"})
        self.session.cmd("POST", "/actions", {"actions": [{
            "type": "wheel", "id": "wheel",
            "actions": [{"type": "scroll", "x": 0, "y": 0, "deltaX": 0, "deltaY": delta_y, "origin": view, "duration": 0}],
        }]})

    def row_of(self, message_id: str) -> dict | None:
        return next((r for r in self.view()["rows"] if r["id"] == message_id), None)

    def settled(self):
        """Two views 300 ms apart that agree: smooth scrolling and late layout have finished."""
        def same():
            first = self.view()
            time.sleep(0.3)
            second = self.view()
            return abs(first["scrollTop"] - second["scrollTop"]) < 0.5 and first["rows"] == second["rows"]
        wait_for(same, timeout=10, interval=0.1, message="the list to stand still")

    def assert_never_cut(self, message_id: str, what: str):
        """No two painted frames in a row showed the newest row cut off (one may be a frame in
        which the row changed after layout and before the list caught up)."""
        self.js("window.__watchCuts = false;")
        cuts = [cut for newest, cut in self.js("return window.__cuts") if newest == message_id]
        self.assertTrue(cuts, f"{what}: no frame watched")
        lasting = [a for a, b in zip(cuts, cuts[1:]) if a > 1 and b > 1]
        self.assertFalse(lasting, f"{what}: the newest row stayed cut off by {max(lasting or [0]):.1f} px "
                                  f"over {len(lasting) + 1} painted frames")

    def assert_newest_whole(self, message_id: str, what: str):
        self.settled()
        state = self.view()
        self.assertFalse(state["missing"], f"{what}: the message list is gone")
        newest = state["rows"][-1]
        self.assertEqual(newest["id"], message_id, f"{what}: the newest row is another one")
        self.assertLessEqual(newest["bottom"], state["height"] + 0.5,
                             f"{what}: the newest row is cut off ({newest['bottom']:.1f} px > {state['height']} px)")
        self.assertLess(state["fromEnd"], 2, f"{what}: the list is no longer at its end")

    # --- tests ---------------------------------------------------------------------------------

    def test_the_newest_row_stays_whole_as_it_grows(self):
        # Sent from the composer: the optimistic row, then the server's copy in its place.
        text = "Une ligne courte qui va grandir"
        scope = "[data-testid=channel-view] .ProseMirror"
        wait_for(lambda: self.js(f"return !!document.querySelector('{scope}')"), timeout=10, message="the composer")
        self.session.click(self.session.find(scope))
        self.session.cmd("POST", f"/element/{self.session.find(scope)}/value", {"text": text})
        self.session.cmd("POST", f"/element/{self.session.find(scope)}/value", {"text": "\ue007"})

        def stored():
            rows = [r for r in self.view()["rows"] if text in r["text"]]
            return rows[0] if len(rows) == 1 and not rows[0]["id"].startswith("temp-") else None
        posted = {"id": wait_for(stored, timeout=15, message="the server copy")["id"]}
        self.assert_newest_whole(posted["id"], "after arrival")

        # A reaction added through the hover toolbar and the picker.
        row = f'[data-message-id="{posted["id"]}"]'
        element = self.session.cmd("POST", "/element", {"using": "css selector", "value": row})
        self.session.cmd("POST", "/actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "duration": 0, "origin": element, "x": 0, "y": 0}],
        }]})
        self.session.click(self.session.find(f'{row} [title="React"]'))
        self.js(WATCH_CUT_JS)
        wait_for(lambda: self.js("return !!document.querySelector('[data-testid=emoji-picker]')"), message="the picker")
        self.session.click(self.session.find('[data-testid=emoji-picker] [aria-label="rocket"]'))
        wait_for(lambda: self.js(f"return document.querySelectorAll('{row} [data-testid=reaction-pill]').length") == 1,
                 timeout=10, message="the reaction pill")
        # The pointer leaves the row, so the hover toolbar does not count in what is measured.
        self.session.cmd("POST", "/actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "duration": 0, "origin": "viewport", "x": 5, "y": 5}],
        }]})
        self.assert_newest_whole(posted["id"], "after the user's reaction")
        self.assert_never_cut(posted["id"], "the user's reaction")
        self.page.screenshot("channel-live-reaction")

        # Another member's reaction arrives live.
        self.js(WATCH_CUT_JS)
        self.other.api("POST", f"/channels/{self.general}/messages/{posted['id']}/reactions", {"emoji": "🎉"})
        wait_for(lambda: self.js(f"return document.querySelectorAll('{row} [data-testid=reaction-pill]').length") == 2,
                 timeout=10, message="the live reaction")
        self.assert_newest_whole(posted["id"], "after a live reaction")
        self.assert_never_cut(posted["id"], "a live reaction")

        # An edit made elsewhere makes it several lines longer.
        self.js(WATCH_CUT_JS)
        longer = "Une ligne courte qui a bien grandi.\n\n" + "\n\n".join(f"Paragraphe {i} ajouté." for i in range(1, 7))
        self.me.api("PATCH", f"/channels/{self.general}/messages/{posted['id']}", {"content": longer})
        wait_for(lambda: "Paragraphe 6" in (self.row_of(posted["id"]) or {}).get("text", ""), timeout=10,
                 message="the longer text")
        self.assert_newest_whole(posted["id"], "after a longer edit")
        self.assert_never_cut(posted["id"], "a longer edit")

    def test_another_members_messages_arrive_once_in_order_without_any_action(self):
        texts = [f"Message en direct {n} de Lucas" for n in range(1, 4)]
        ids = [self.other.post_message(self.general, text)["id"] for text in texts]
        wait_for(lambda: all(self.row_of(i) for i in ids), timeout=15, message="the live messages")
        self.settled()
        time.sleep(1.0)  # a catch-up or reload meanwhile must not add them again
        state = self.view()
        shown = [r["id"] for r in state["rows"] if r["id"] in ids]
        self.assertEqual(shown, ids, "each live message once, in the order sent")
        for text in texts:
            self.assertEqual(sum(text in r["text"] for r in state["rows"]), 1, text)
        self.assertEqual(state["rows"][-1]["id"], ids[-1])
        self.assertLessEqual(state["rows"][-1]["bottom"], state["height"] + 0.5, "the newest row is cut off")
        self.assertIsNone(state["newcomers"], "no newcomer button while following the end")

    def test_a_reader_who_scrolls_up_as_the_channel_opens_stays_up(self):
        channel, last = self.read_history(60, "Historique pour la lecture")
        self.js(EARLY_SCROLL_JS, last)
        self.click_sidebar_row(channel["id"])
        watch = wait_for(lambda: self.js("return window.__early.done ? window.__early : null"), timeout=30,
                         interval=0.2, message="the reader's early scroll and two seconds of frames after it")
        self.assertGreater(watch["moved"], 1000, f"the reader could not scroll up: {watch}")
        frames = watch["fromEnd"]
        self.assertGreater(len(frames), 10, "too few frames watched")
        back = [(i, d) for i, d in enumerate(frames) if d < 600]
        self.assertFalse(back, f"the view went back towards the end {watch['waitedMs']:.0f} ms after opening "
                               f"(frame, distance from the end): {back[:5]} of {len(frames)} frames")

    def test_a_wheel_while_the_list_places_its_rows_leaves_no_blank_list(self):
        # The list opens following its end, placed from estimated heights.
        channel, _ = self.read_history(300, "Lu avant ouverture")
        self.js(WHEEL_AT_OPENING_JS, "Lu avant ouverture")
        self.click_sidebar_row(channel["id"])
        state = wait_for(lambda: self.js("return window.__opening.done ? window.__opening : null"), timeout=30,
                         interval=0.2, message="the reader's wheel as the list opened")
        self.assertTrue(state["wheeled"], f"the list never appeared: {state}")
        self.assertGreater(state["shown"], 0, f"the list shows no message after the reader's early wheel: {state}")

    def test_a_scroll_the_reader_did_not_make_does_not_stop_following(self):
        self.settled()
        # As the list's own corrections do (rows measured shorter than guessed, a scroll to a
        # stale end offset): the view moves up with no wheel, key, touch or scrollbar behind it.
        self.js("document.querySelector('[data-virtuoso-scroller]').scrollBy(0, -400)")
        time.sleep(0.5)
        posted = self.other.post_message(self.general, "Arrivé après un déplacement de la liste")["id"]
        wait_for(lambda: self.row_of(posted), timeout=15, message="the live message")
        self.assert_newest_whole(posted, "after the list's own scroll")

    def test_the_view_follows_the_end_through_a_fast_burst(self):
        self.settled()
        # The reader has been up in the history and came back to the end, with the wheel.
        self.js("""const view = document.querySelector('[data-virtuoso-scroller]');
                   view.dispatchEvent(new WheelEvent('wheel', { deltaY: -1200, bubbles: true }));
                   view.scrollBy(0, -1200);""")
        self.settled()
        self.js("""const view = document.querySelector('[data-virtuoso-scroller]');
                   view.dispatchEvent(new WheelEvent('wheel', { deltaY: 1500, bubbles: true }));
                   view.scrollTop = view.scrollHeight;""")
        self.settled()
        self.assertLess(self.view()["fromEnd"], 2, "the reader is not back at the end")
        self.js(WATCH_FOLLOW_JS)
        ids, rate = self.post_burst(self.general, rate=50, seconds=15, label="Rafale")
        self.assertGreater(rate, 30, f"the burst reached only {rate:.0f} messages/s")
        print(f"\n[channel e2e] burst: {len(ids)} messages at {rate:.0f} messages/s")
        try:
            # A loaded machine draws fewer rows a second than arrive: give it time to catch up.
            wait_for(lambda: self.row_of(ids[-1]), timeout=60)
        except AssertionError:
            state = self.view()
            newest = (state["rows"] or [{"text": "nothing"}])[-1]["text"][:60]
            self.fail(f"the burst's last message never came into view: the view stands "
                      f"{state['fromEnd']:.0f} px above the end, its newest row reads {newest!r}")
        self.assert_newest_whole(ids[-1], "after the burst")
        self.shot("channel-after-burst")
        samples = self.js("clearInterval(window.__watchFollow); return window.__follow;")
        height = self.view()["height"]
        # Rows arrive between two looks, and a loaded machine lays them out late: the view may be
        # seen short of the end for a moment, never left behind by a whole screen for a second.
        self.assertGreater(len(samples), 50, "too few looks at the view")
        run, longest = [], []
        for t, d in samples:
            run = run + [(round(t), round(d))] if d > height else []
            longest = max(longest, run, key=len)
        self.assertLess(len(longest), 10, f"the view stopped following during the burst (ms, px from the end): "
                                          f"{longest[:3]} … {longest[-2:]}")

    def test_a_reader_scrolled_up_is_not_moved_by_live_messages(self):
        # Right after the channel opened at its end, with the wheel.
        self.wheel(-1200)
        self.settled()
        before = self.view()
        self.assertGreater(before["fromEnd"], 600, before)
        anchor = next(r for r in before["rows"] if r["top"] >= 0)

        ids = [self.other.post_message(self.general, f"Pendant la lecture {n}")["id"] for n in range(1, 3)]
        wait_for(lambda: self.view()["newcomers"] == "↓ 2 nouveaux messages", timeout=15,
                 message="the newcomer button")
        self.settled()
        after = self.view()
        moved = next((r for r in after["rows"] if r["id"] == anchor["id"]), None)
        self.assertIsNotNone(moved, "the row being read left the view")
        self.assertLess(abs(moved["top"] - anchor["top"]), 1, f"the row being read moved: {anchor} → {moved}")
        self.assertFalse([r for r in after["rows"] if r["id"] in ids and r["top"] < after["height"]],
                         "the new messages were brought into view")

        # The button takes the reader to them.
        button = self.js("""return [...document.querySelectorAll('[data-testid=message-list] button')]
                              .findIndex((b) => b.textContent.includes('nouveaux messages'))""")
        self.assertGreaterEqual(button, 0)
        self.js("""[...document.querySelectorAll('[data-testid=message-list] button')]
                     .find((b) => b.textContent.includes('nouveaux messages')).click()""")
        wait_for(lambda: self.view()["newcomers"] is None and self.row_of(ids[-1]), timeout=10,
                 message="the end with the new messages")
        self.assert_newest_whole(ids[-1], "after following the button")

    def test_the_channel_being_read_shows_no_unread_badge_as_messages_arrive(self):
        # Every painted frame: the open channel's sidebar row and the unread shortcut's text.
        self.js("""
          const row = document.querySelector(arguments[0]);
          const shortcut = document.querySelector('[data-testid=shortcut-unread]');
          const seen = window.__rowTexts = new Set();
          window.__watchRow = true;
          const look = () => requestAnimationFrame(() => {
            seen.add(row.innerText.replace(/\\s+/g, ' ').trim() + ' | ' + (shortcut ? shortcut.innerText.replace(/\\s+/g, ' ').trim() : ''));
            if (window.__watchRow) look();
          });
          look();
        """, f'[data-testid="channel-row-{self.general}"]')
        wait_for(lambda: self.js("return window.__rowTexts.size") > 0, timeout=5, message="a painted frame")
        before = self.js("return [...window.__rowTexts]")
        ids = []
        for n in range(1, 9):
            ids.append(self.other.post_message(self.general, f"Lu en direct {n}")["id"])
            time.sleep(0.3)
        wait_for(lambda: self.row_of(ids[-1]), timeout=15, message="the last live message")
        time.sleep(1.5)  # the server's read state comes back after the spaced mark-read
        seen = self.js("window.__watchRow = false; return [...window.__rowTexts]")
        self.assertEqual(len(before), 1, before)
        self.assertEqual(seen, before, "the open channel's row or the unread total changed while it was being read")

    def test_an_older_page_above_the_users_own_messages_brings_no_newcomers(self):
        # The newest page holds only the reader's own messages; the other member's are older.
        channel = self.shared_channel()
        theirs = [self.other.post_message(channel["id"], f"Plus ancien de Lucas {n}")["id"] for n in range(1, 21)]
        last = None
        for n in range(1, 71):
            last = self.me.post_message(channel["id"], f"Mon message {n}")["id"]
        self.me.api("POST", f"/channels/{channel['id']}/mark_read", {"message_id": last})
        self.open_channel(channel["id"])
        self.assertFalse([r for r in self.view()["rows"] if r["id"] in theirs], "the first page reaches Lucas's")

        # The reader goes up until the older page with the other member's messages shows.
        def reached():
            self.wheel(-2500)
            return any(r["id"] in theirs for r in self.view()["rows"])
        wait_for(reached, timeout=30, interval=0.3, message="the other member's older messages")
        self.settled()
        self.assertIsNone(self.view()["newcomers"], "older messages counted as new ones")

        # Something really new still counts.
        self.other.post_message(channel["id"], "Vraiment nouveau")
        wait_for(lambda: self.view()["newcomers"] == "↓ 1 nouveaux messages", timeout=15,
                 message="the newcomer button for one new message")


if __name__ == "__main__":
    unittest.main()
