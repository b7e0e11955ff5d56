"""The signed-in window left alone does no work: no endless animation, no fast timer or frame loop.

Counting what is scheduled, rather than timing CPU, keeps the guard independent of machine load.
The probe is installed on the sign-in screen, before signing in, so every timer and frame request
of the signed-in frame goes through it (signing in does not reload the document).

Allowed: repeating timers of SLOW_TIMER_MS or more (the cable's liveness check every 3 s, the
typing sweep, heartbeats, update checks). Not allowed while idle: any infinite CSS animation
(running or paused), any repeating timer faster than that, and frame callbacks or short one-shot
timers that keep re-arming themselves (more than a handful over the observed window).
"""

from __future__ import annotations

import ctypes
import os
import random
import re
import subprocess
import sys
import time
import unittest

from harness import NORVEX, FakeHome, wait_for
from signin_support import DevServer, signed_in_client, start_client

ME = "camille.martin@norvex.demo"
SLOW_TIMER_MS = 1000
SETTLE_S = 8  # finite "live" pulses and post-load work end within this
WINDOW_S = 10
# A self-re-arming loop at even 5 per second gives 50 in the window; one-off settles give a few.
MAX_FRAME_CALLBACKS = 20
MAX_SHORT_TIMEOUTS = 20
CPU_SAMPLE_S = 20

PROBE = """
if (!window.__idleProbe) {
  const probe = { intervals: new Map(), nextId: 0, frames: 0, shortTimeouts: 0, counting: false };
  window.__idleProbe = probe;
  const setI = window.setInterval.bind(window), clearI = window.clearInterval.bind(window);
  const setT = window.setTimeout.bind(window), raf = window.requestAnimationFrame.bind(window);
  window.setInterval = (fn, ms, ...rest) => {
    const id = setI(fn, ms, ...rest);
    probe.intervals.set(id, { ms: Number(ms) || 0, stack: (new Error().stack || '').split('\\n').slice(1, 4).join(' | ') });
    return id;
  };
  window.clearInterval = (id) => { probe.intervals.delete(id); clearI(id); };
  window.setTimeout = (fn, ms, ...rest) => {
    const short = (Number(ms) || 0) < %d;
    if (typeof fn !== 'function') return setT(fn, ms, ...rest);
    return setT((...a) => { if (short && probe.counting) probe.shortTimeouts++; return fn(...a); }, ms, ...rest);
  };
  window.requestAnimationFrame = (fn) => raf((t) => { if (probe.counting) probe.frames++; return fn(t); });
}
return true;
""" % SLOW_TIMER_MS

INFINITE_ANIMATIONS = """
return document.getAnimations()
  .filter(a => a.effect && a.effect.getComputedTiming().iterations === Infinity && a.playState !== 'finished' && a.playState !== 'idle')
  .map(a => {
    const el = a.effect.target;
    const where = el ? (el.closest('[data-testid]')?.dataset.testid || el.tagName) + ' .' + (el.getAttribute('class') || '') : '?';
    return `${a.animationName || a.constructor.name} (${a.playState}) on ${where}`;
  });
"""


def process_tree(root: int) -> list[int]:
    children: dict[int, list[int]] = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def stat_cpu_seconds(stat_path: str) -> float:
    """User and system CPU seconds in a /proc stat file (of a process or of one of its threads);
    0 when it is gone or unreadable."""
    try:
        with open(stat_path) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime, stime
    except (OSError, IndexError, ValueError):
        return 0.0


def cpu_seconds(pids: list[int]) -> float:
    return sum(stat_cpu_seconds(f"/proc/{pid}/stat") for pid in pids)


def app_pid(driver_pid: int) -> int:
    for pid in process_tree(driver_pid):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() == NORVEX.name[:15]:  # the kernel keeps 15 characters
                    return pid
        except OSError:
            pass
    raise AssertionError("the norvex process is not under the WebDriver")


class IdleWindow(unittest.TestCase):
    def setUp(self):
        self.dev = DevServer("--seed", "demo")
        self.home = FakeHome()
        self.session, self.page = signed_in_client(self.home, self.dev.url, ME,
                                                   before_sign_in=lambda s: s.execute(PROBE))

    def tearDown(self):
        self.session.close()
        self.dev.stop()
        self.home.cleanup()

    def test_nothing_runs_while_the_signed_in_window_sits_idle(self):
        s = self.session
        self.assertTrue(s.execute("return !!window.__idleProbe"), "the document was replaced after sign-in")
        wait_for(lambda: s.execute("return document.querySelectorAll('[data-testid^=\"channel-row-\"]').length") > 0,
                 timeout=20, message="sidebar rows")
        wait_for(lambda: "[NORVEX-RT] state connected" in s.log_text(), timeout=20, message="cable")
        # The demo workspace has running missions and projects: their live markers are on screen.
        time.sleep(SETTLE_S)

        s.execute("window.__idleProbe.counting = true")
        time.sleep(WINDOW_S)
        seen = s.execute(
            """const p = window.__idleProbe; p.counting = false;
            return { frames: p.frames, shortTimeouts: p.shortTimeouts,
                     fastIntervals: [...p.intervals.values()].filter(i => i.ms < arguments[0]).map(i => `${i.ms} ms at ${i.stack}`),
                     intervals: [...p.intervals.values()].map(i => i.ms) };""",
            SLOW_TIMER_MS,
        )
        animations = s.execute(INFINITE_ANIMATIONS)
        paused = s.execute("return document.documentElement.hasAttribute('data-window-inactive')")
        print(f"\nidle {WINDOW_S} s: frame callbacks {seen['frames']}, short timeouts {seen['shortTimeouts']}, "
              f"repeating timers (ms) {sorted(seen['intervals'])}, infinite animations {len(animations)}, "
              f"window inactive (animations paused) {paused}")

        # For the record only: CPU of the whole process tree (shell, web and network processes).
        tree = process_tree(app_pid(s.driver.pid))
        start = cpu_seconds(tree)
        time.sleep(CPU_SAMPLE_S)
        used = cpu_seconds(tree) - start
        print(f"idle CPU over {CPU_SAMPLE_S} s: {used:.2f} s across {len(tree)} processes "
              f"(load average {os.getloadavg()[0]:.2f})")

        self.assertEqual(animations, [], "infinite CSS animations while idle")
        self.assertEqual(seen["fastIntervals"], [], f"repeating timers under {SLOW_TIMER_MS} ms while idle")
        self.assertLessEqual(seen["frames"], MAX_FRAME_CALLBACKS, "an animation-frame loop runs while idle")
        self.assertLessEqual(seen["shortTimeouts"], MAX_SHORT_TIMEOUTS, "a short timeout keeps re-arming while idle")


    def test_animations_pause_while_another_window_has_the_focus(self):
        s = self.session
        # A spinner of the app's own kind, as a loading view shows it.
        s.execute(
            "const e = document.createElement('div'); e.className = 'animate-spin h-4 w-4';"
            "e.dataset.testid = 'probe-spinner'; document.body.append(e);"
        )
        state = "return document.querySelector('[data-testid=probe-spinner]').getAnimations().map(a => a.playState)"
        self.assertEqual(s.execute(state), ["running"])
        self.assertFalse(s.execute("return document.documentElement.hasAttribute('data-window-inactive')"))

        # Another X client takes the keyboard focus: the app's window is no longer the active one.
        other = subprocess.Popen([sys.executable, "-c", FOCUS_THIEF], stdout=subprocess.PIPE, text=True)
        self.addCleanup(other.kill)
        self.assertEqual(other.stdout.readline().strip(), "focused")
        wait_for(lambda: s.execute(state) == ["paused"], timeout=10, message="the spinner to pause")
        self.assertTrue(s.execute("return document.documentElement.hasAttribute('data-window-inactive')"))

        # Back to the app's window: motion resumes.
        other.kill()
        other.wait()
        other.stdout.close()
        give_focus_to_app_window()
        wait_for(lambda: s.execute(state) == ["running"], timeout=10, message="the spinner to run again")


class CaretBlink(unittest.TestCase):
    """A caret blinks like a GTK text field's: it stops blinking, and stays on where it is, once the
    desktop's blink timeout has passed since the last key, and blinks again at the next key. Keys go
    through the X server (WebDriver's keys bypass the window's own key handling); the caret is read
    off the X display as the right-most dark column of the field's text row."""

    TIMEOUT_S = 5

    def setUp(self):
        self.dev = DevServer("--seed", "demo")
        self.home = FakeHome(caret_blink_timeout_s=self.TIMEOUT_S)

    def tearDown(self):
        self.session.close()
        self.dev.stop()
        self.home.cleanup()

    def test_the_caret_settles_after_the_timeout_and_blinks_again_at_the_next_key(self):
        # The sign-in screen's field first: signing in keeps the session for the next start.
        with self.subTest("a text field"):
            self.session, page = start_client(self.home)
            page.wait_for_screen("signin-screen")
            self.check_caret('[data-testid="signin-url"]')
        self.session.close()
        with self.subTest("the composer"):
            self.session, _ = signed_in_client(self.home, self.dev.url, ME)
            s = self.session
            row = '[data-testid^="channel-row-"]'
            wait_for(lambda: s.execute(f"return !!document.querySelector('{row}')"), timeout=20, message="sidebar rows")
            s.click(s.find(row))
            self.check_caret('[data-testid="composer"] [contenteditable="true"]')

    def check_caret(self, field: str):
        s = self.session
        text = f"const f = document.querySelector('{field}'); return f.value ?? f.textContent"
        wait_for(lambda: s.execute(f"return !!document.querySelector('{field}')"), timeout=20, message=field)
        s.click(s.find(field))
        give_focus_to_app_window()
        before = s.execute(text)
        type_on_x_keyboard("bonjour")
        wait_for(lambda: s.execute(text) == before + "bonjour", message="the typed text")
        typed_at = time.monotonic()

        blinking = self.caret_columns(field, 3)
        self.assertLess(time.monotonic() - typed_at, self.TIMEOUT_S, "sampled too slowly to see the blink")
        self.assertGreater(len(set(blinking)), 1, f"the caret did not blink after typing: {blinking}")
        shown = max(blinking)

        time.sleep(max(0.0, typed_at + self.TIMEOUT_S + 1 - time.monotonic()))
        settled = self.caret_columns(field, 3)
        self.assertEqual(settled, [shown] * len(settled), "the caret blinks, went out or moved after the timeout")
        self.assertTrue(s.execute(f"return document.activeElement === document.querySelector('{field}')"),
                        "the field lost the focus")

        type_on_x_keyboard("x")
        wait_for(lambda: s.execute(text) == before + "bonjourx", message="the key typed at the caret")
        again = self.caret_columns(field, 3)
        self.assertGreater(len(set(again)), 1, f"the caret did not blink again after a key: {again}")

    def caret_columns(self, field: str, seconds: float) -> list[int]:
        """The right-most dark column of the field's text row, read off the screen every 0.05–0.2 s
        (irregularly, so that slow captures cannot keep step with the blink)."""
        area = self.session.execute(
            """const f = document.querySelector(arguments[0]), box = f.getBoundingClientRect();
            const caret = f.isContentEditable ? getSelection().getRangeAt(0).getBoundingClientRect() : box;
            return {left: box.left, right: box.right, y: caret.top + caret.height / 2};""", field)
        window = self.session.window_rect()
        y = round(area["y"] + window["y"])
        columns = range(round(area["left"] + window["x"]) + 2, round(area["right"] + window["x"]) - 2)
        samples, end = [], time.monotonic() + seconds
        while time.monotonic() < end or len(samples) < 4:
            screen = X11Screen.capture()
            samples.append(max((x for x in columns if screen.is_dark(x, y)), default=-1))
            time.sleep(random.uniform(0.05, 0.2))
        return samples


class X11Screen:
    """The X display's pixels, as ImageMagick's import reads them (8-bit PPM)."""

    def __init__(self, ppm: bytes):
        magic, size, _maxval, self.pixels = ppm.split(b"\n", 3)
        assert magic == b"P6", magic
        self.width = int(size.split()[0])

    @classmethod
    def capture(cls) -> "X11Screen":
        return cls(subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                                  capture_output=True, check=True).stdout)

    def is_dark(self, x: int, y: int) -> bool:
        i = (y * self.width + x) * 3
        return sum(self.pixels[i:i + 3]) < 300


def type_on_x_keyboard(text: str):
    """Presses and releases the keys of `text` (lower-case letters) through the X server's test
    extension, as a keyboard would: the focused X window gets them."""
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    display = ctypes.c_void_p(x11.XOpenDisplay(None))
    try:
        for char in text:
            code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(char.encode()))
            for pressed in (1, 0):
                xtst.XTestFakeKeyEvent(display, ctypes.c_uint(code), pressed, ctypes.c_ulong(0))
            x11.XSync(display, 0)
            time.sleep(0.05)
    finally:
        x11.XCloseDisplay(display)


# A plain X window that grabs the input focus and stays until killed.
FOCUS_THIEF = """
import tkinter
root = tkinter.Tk()
root.geometry("200x100+0+0")
root.update()
root.focus_force()
root.update()
print("focused", flush=True)
root.mainloop()
"""


def give_focus_to_app_window():
    """Hands the X input focus to the app's top-level window (there is no window manager to do it)."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, check=True).stdout
    # GTK also keeps small unmapped helper windows of the same class: take the big one.
    windows = [
        (int(m.group(2)) * int(m.group(3)), int(m.group(1), 16))
        for m in re.finditer(r'^\s+(0x[0-9a-f]+) .*\("norvex" .*?\s(\d+)x(\d+)\+', tree, re.M)
    ]
    if not windows:
        raise AssertionError(f"no norvex window among the X clients:\n{tree}")
    window = max(windows)[1]
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    display = x11.XOpenDisplay(None)
    try:
        x11.XSetInputFocus(ctypes.c_void_p(display), ctypes.c_ulong(window), 1, 0)  # RevertToPointerRoot
        x11.XSync(ctypes.c_void_p(display), 0)
    finally:
        x11.XCloseDisplay(ctypes.c_void_p(display))


if __name__ == "__main__":
    unittest.main()
