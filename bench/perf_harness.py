#!/usr/bin/env python3
"""Start, memory and idle figures of the real executable, signed in to the demo workspace.

Prints, for one run: start -> sign-in screen painted, PSS of the whole process tree (shell, web and
network processes) before and after a channel of N messages is opened and scrolled back through,
DOM nodes, and CPU used by the tree while nothing happens. Loopback only (the dev server is local).
Run under Xvfb and a private bus, from the repository root:

  xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- python3 bench/perf_harness.py --messages 2000

`--env NAME=VALUE` passes an environment variable to the app (e.g. WEBKIT_DISABLE_DMABUF_RENDERER=1)
to compare engine choices without a rebuild.
"""

from __future__ import annotations

import argparse
import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))

from harness import FakeHome, wait_for  # noqa: E402
from signin_support import DevServer, approving_browser, start_client  # noqa: E402
from test_idle import app_pid, cpu_seconds, process_tree  # noqa: E402
from workspace_client import Member  # noqa: E402

ME = "camille.martin@norvex.demo"
OTHER = "lucas.bernard@norvex.demo"


def pss_mib(pids: list[int]) -> float:
    total_kib = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total_kib += int(line.split()[1])
        except OSError:
            pass
    return total_kib / 1024


def started_at_epoch(pid: int) -> float:
    """The process's start as wall-clock time (10 ms resolution)."""
    with open(f"/proc/{pid}/stat") as f:
        start_ticks = int(f.read().rsplit(")", 1)[1].split()[19])
    with open("/proc/uptime") as f:
        uptime = float(f.read().split()[0])
    return time.time() - uptime + start_ticks / os.sysconf("SC_CLK_TCK")

# Scrolls the message list up by 150 px per frame and times the frames (the reader's cost).
SCROLL_FRAMES = """
const done = arguments[0];
const v = document.querySelector('[data-virtuoso-scroller]');
const gaps = [];
let last = 0, n = 0;
function step(t) {
  if (last) gaps.push(t - last);
  last = t;
  if (v) v.scrollTop = Math.max(0, v.scrollTop - 150);
  if (++n <= 120) requestAnimationFrame(step);
  else done({ mean: gaps.reduce((a, b) => a + b, 0) / gaps.length, max: Math.max(...gaps) });
}
requestAnimationFrame(step);
"""


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--messages", type=int, default=2000, help="messages posted to the measured channel")
    parser.add_argument("--idle", type=float, default=60, help="seconds of idle CPU measurement")
    parser.add_argument("--scroll", type=float, default=60, help="seconds spent scrolling back to load history")
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE for the app")
    parser.add_argument("--shot", help="screenshot of the loaded channel to this path")
    args = parser.parse_args()
    extra = dict(item.split("=", 1) for item in args.env)

    dev = DevServer("--seed", "demo")
    home = FakeHome()
    (home.bin / "fake-browser.sh").write_text(approving_browser(home.root, ME))
    os.environ.update(extra)  # FakeHome.env() copies the environment for the app
    session, page = start_client(home)
    try:
        page.wait_for_screen("signin-screen")
        pid = app_pid(session.driver.pid)
        paint = session.execute(
            "const p = performance.getEntriesByType('paint').find(e => e.name === 'first-contentful-paint');"
            "return performance.timeOrigin + (p ? p.startTime : performance.now());"
        )
        start_ms = paint - started_at_epoch(pid) * 1000

        me = Member(dev.url, ME)
        channel = me.api("POST", "/channels", {"name": f"bench-{int(time.time())}", "channel_type": "public"})
        channel = channel.get("channel", channel)
        other = Member(dev.url, OTHER)
        try:
            other.api("POST", f"/channels/{channel['id']}/join", {})
        except Exception:
            other = me
        for i in range(args.messages):
            (other if i % 3 else me).post_message(channel["id"], f"Message {i} : point d'étape sur le lot {i % 17}, **à relire**.")

        page.type_address(dev.url)
        page.press("signin-submit")
        page.wait_for_screen("signed-in-frame", timeout=60)
        wait_for(lambda: "[NORVEX-RT] state connected" in session.log_text(), timeout=30, message="cable")
        time.sleep(3)
        tree = process_tree(pid)
        pss_signed_in = pss_mib(tree)

        row = f'[data-testid="channel-row-{channel["id"]}"]'
        wait_for(lambda: session.execute(f"return !!document.querySelector('{row}')"), timeout=20, message="channel row")
        session.click(session.find(row))
        wait_for(lambda: session.execute("return document.querySelectorAll('[data-message-id]').length") > 0,
                 timeout=30, message="messages")
        # Scroll back through the history so that it is loaded (as a reader going up would).
        seen: set[str] = set()
        deadline = time.monotonic() + args.scroll
        while time.monotonic() < deadline and len(seen) < args.messages:
            ids = session.execute(
                "const v = document.querySelector('[data-virtuoso-scroller]'); if (v) v.scrollTop = 0;"
                "return [...document.querySelectorAll('[data-message-id]')].map(e => e.dataset.messageId);"
            )
            seen.update(ids)
            time.sleep(0.4)
        session.execute("const v = document.querySelector('[data-virtuoso-scroller]'); if (v) v.scrollTop = v.scrollHeight;")
        time.sleep(3)
        scroll = session.execute_async(SCROLL_FRAMES, timeout=60)
        time.sleep(3)
        if args.shot:
            session.execute_async("const d = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => d(1)))")
            session.screenshot(Path(args.shot))

        tree = process_tree(pid)
        dom = session.execute("return document.getElementsByTagName('*').length")
        pss_loaded = pss_mib(tree)
        before = cpu_seconds(tree)
        time.sleep(args.idle)
        idle_cpu = cpu_seconds(process_tree(pid)) - before
        load = os.getloadavg()[0]
        label = " ".join(args.env) or "as built"
        print(f"[perf] {label}: start -> first paint (sign-in screen) {start_ms:.0f} ms | PSS signed in {pss_signed_in:.0f} MiB, "
              f"with channel ({len(seen)} of {args.messages} messages scrolled through) {pss_loaded:.0f} MiB "
              f"over {len(tree)} processes | DOM nodes {dom} | idle CPU {idle_cpu:.2f} s over {args.idle:.0f} s "
              f"| scrolling 120 frames of 150 px: mean frame {scroll['mean']:.1f} ms, longest {scroll['max']:.0f} ms "
              f"| load average {load:.2f}")
    finally:
        session.close()
        dev.stop()
        home.cleanup()


if __name__ == "__main__":
    main()
