#!/usr/bin/env python3
"""The whole app's figures, side by side: the real executable and a plain browser (Debian's Chromium)
showing the same built UI document against the same dev server workspace, signed in through the same
UI code.

For each client and round it prints: start -> sign-in screen painted, PSS of the whole process tree
(norvex: shell, web and network processes; Chromium: every process) and DOM nodes with a channel of
2,000 messages loaded, CPU used while nothing happens, scrolling frame times, live message -> row in
the DOM (p50/p99) with 100, 2,000 and 10,000 messages in the channel, 50 messages/s for a while (rows
shown afterwards, p50 lag, frame gaps > 50 ms), PSS and element count after a stream at 20 messages/s
and 20 s after leaving the channel. The clients run one after the other, never at once.

How the browser gets the document: a loopback server on 127.0.0.1:5173 (the origin the dev server
accepts for browser development) serves the build tree's dist. Two bench-only additions, both in what
is served, never in the build: an inline shim that answers the bridge's DOM-event protocol as the
shell's relay would (in-memory vault, the sign-in listener and "system browser" played by this
harness), and the document's one "am I in the shell" test widened to see that shim. Everything else is
the same bytes norvex embeds.

Loopback only: the dev server, the document server and both clients listen on 127.0.0.1; Chromium
runs with background networking, sync, component updates and QUIC off. For certainty, run it in a
network namespace that has only loopback (root):

  unshare -n bash -c 'ip link set lo up && exec xvfb-run -a -s "-screen 0 1280x900x24" \\
      dbus-run-session -- python3 bench/perf_harness.py --rounds 3'

`--quick` shortens every phase (a first look, not figures to compare); `--only norvex|chromium`
measures one side; `--env NAME=VALUE` passes an environment variable to norvex (e.g.
NORVEX_ACCELERATED_COMPOSITING=1) to compare engine choices without a rebuild.
"""

from __future__ import annotations

import argparse
import http.client
import http.server
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request
from dataclasses import dataclass, field
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))

from harness import BUILD_DIR, FakeHome, Session, free_port, wait_for  # noqa: E402
from signin_support import DevServer, SignInPage, approving_browser, start_client  # noqa: E402
from test_idle import app_pid, cpu_seconds, process_tree, stat_cpu_seconds  # noqa: E402
from workspace_client import Member  # noqa: E402

ME = "camille.martin@norvex.demo"
OTHER = "lucas.bernard@norvex.demo"
DIST = BUILD_DIR / "dist"
# The dev server answers CORS and opens its cable only for the shell's origin and this one.
DOCUMENT_ORIGIN_PORT = 5173
WINDOW = (1200, 800)
CHROMIUM = os.environ.get("NORVEX_BENCH_CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("NORVEX_BENCH_CHROMEDRIVER", "chromedriver")


@dataclass
class Phases:
    """Durations of each phase, in seconds."""

    idle: float = 60
    live_count: int = 60
    live_rate: float = 3
    burst_rate: float = 50
    burst: float = 60
    burst_settle: float = 30
    stream_rate: float = 20
    stream: float = 180
    after_leave: float = 20
    load_budget: float = 240
    history: int = 10000
    # Only what an engine setting changes: memory, DOM, scrolling and idle with 2,000 loaded.
    engine_only: bool = False
    # Only the burst into 2,000 loaded (to look at it closely); `record` names a perf profile of the
    # web process taken during it.
    burst_only: bool = False
    live_only: bool = False
    record: str | None = None

    @staticmethod
    def quick() -> "Phases":
        return Phases(idle=20, live_count=30, burst=15, burst_settle=10, stream=45, load_budget=60)


# ---- process figures ---------------------------------------------------------------------------


def rollup_mib(pids: list[int], *fields: str) -> float:
    """The sum of the given smaps_rollup fields over the processes, in MiB."""
    total_kib = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.split(":", 1)[0] in fields:
                        total_kib += int(line.split()[1])
        except OSError:
            pass
    return total_kib / 1024


def pss_mib(pids: list[int]) -> float:
    return rollup_mib(pids, "Pss")


def anonymous_mib(pids: list[int]) -> float:
    """Anonymous memory (heaps, JS, buffers): unlike PSS and private memory, untouched by other
    programs mapping the same libraries, so steadier on a shared machine."""
    return rollup_mib(pids, "Anonymous")


def process_kind(pid: int) -> str:
    """What a process of either client is: norvex's shell, web and network processes by name,
    Chromium's by its --type switch."""
    try:
        comm = Path(f"/proc/{pid}/comm").read_text().strip()
        argv = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
    except OSError:
        return "gone"
    if comm.startswith("WebKitWebProces"):
        return "web"
    if comm.startswith("WebKitNetworkPr"):
        return "network"
    # Chromium rewrites its processes' titles: the switches may all sit in one string.
    kind = re.search(rb"--type=([\w-]+)", b" ".join(argv))
    if kind:
        return kind.group(1).decode()
    return "shell" if comm == "norvex" else "browser" if comm.startswith("chrom") else comm


def by_process(pids: list[int], measure) -> dict[str, float]:
    """A figure (MiB) summed per process kind."""
    kinds: dict[str, float] = {}
    for pid in pids:
        kind = process_kind(pid)
        kinds[kind] = kinds.get(kind, 0.0) + measure([pid])
    return {k: round(v, 1) for k, v in sorted(kinds.items(), key=lambda kv: -kv[1])}


def mapping_kind(name: str, perms: str, program: str) -> str:
    """The kind of one mapping of /proc/<pid>/smaps, by what backs it."""
    if name == program:
        return "program and libraries"
    if not name and "x" in perms:
        return "JIT code"
    if name == "[heap]":
        return "brk heap (malloc)"
    if name.startswith("[stack"):
        return "stacks"
    if name.startswith("["):
        return "kernel ([vdso] …)"
    if not name:
        return "anonymous (malloc arenas, JS heap, engine pools)"
    if name.startswith("/memfd:") or name.startswith("/dev/shm") or "(deleted)" in name:
        return "shared buffers (memfd, shm)"
    if name.startswith("/dev/dri") or name.startswith("/dev/nvidia"):
        return "GPU"
    if re.search(r"\.(ttf|otf|ttc|pfb|woff2?)$", name) or "/fonts/" in name:
        return "fonts"
    if re.search(r"\.so(\.|$)", name):
        return "program and libraries"
    if name.endswith(".cache") or "icu" in name.lower() or name.endswith(".dat"):
        return "data files (caches, ICU)"
    return "other files"


def pss_by_mapping(pid: int) -> dict[str, float]:
    """PSS (MiB) of one process, per mapping kind."""
    kinds: dict[str, int] = {}
    name, perms = "", ""
    try:
        program = os.readlink(f"/proc/{pid}/exe")
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                head = line.split(None, 5)
                if "-" in head[0] and len(head) >= 5 and ":" in head[3]:
                    name, perms = (head[5].strip() if len(head) > 5 else ""), head[1]
                elif head[0] == "Pss:":
                    kind = mapping_kind(name, perms, program)
                    kinds[kind] = kinds.get(kind, 0) + int(head[1])
    except OSError:
        return {}
    return {k: round(v / 1024, 1) for k, v in sorted(kinds.items(), key=lambda kv: -kv[1]) if v >= 512}


def memory_detail(client: "Client") -> dict:
    """Where the memory is: per process kind, and the largest process by mapping kind."""
    pids = client.pids()
    largest = max(pids, key=lambda pid: pss_mib([pid]), default=None)
    return {"processes": by_process(pids, pss_mib), "anonymous": round(anonymous_mib(pids), 1),
            "anonymous_by_process": by_process(pids, anonymous_mib),
            "largest": process_kind(largest) if largest else None,
            "mappings": pss_by_mapping(largest) if largest else {}}


def started_at_epoch(pid: int) -> float:
    """The process's start as wall-clock time (10 ms resolution)."""
    with open(f"/proc/{pid}/stat") as f:
        start_ticks = int(f.read().rsplit(")", 1)[1].split()[19])
    with open("/proc/uptime") as f:
        uptime = float(f.read().split()[0])
    return time.time() - uptime + start_ticks / os.sysconf("SC_CLK_TCK")


def percentile(values: list[float], p: float) -> float:
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


# ---- the document for the plain browser ---------------------------------------------------------

# Plays the shell's relay for the bench: same events, same reply shape. The vault lives in memory;
# the sign-in listener and the system browser are this harness's document server.
BRIDGE_SHIM = r"""<script>
(() => {
  "use strict";
  window.__norvexBenchShell = true;
  const records = new Map();
  const reply = (id, ok, value) =>
    window.dispatchEvent(new CustomEvent("norvex:reply", { detail: JSON.stringify({ id, ok, value }) }));
  const harness = (path, body) =>
    fetch("/__bench/" + path, { method: "POST", body: JSON.stringify(body || {}) }).then((r) => r.json());
  const ops = {
    "app.version": () => "bench",
    "app.name": () => "norvex",
    "app.identifier": () => "norvex.bench",
    "path.appDataDir": () => "/bench",
    "vault.initialize": () => null,
    "vault.loadClient": () => null,
    "vault.createClient": () => null,
    "vault.save": () => null,
    "vault.readRecord": (a) => records.get(a.key) ?? null,
    "vault.writeRecord": (a) => (records.set(a.key, a.value), null),
    "vault.removeRecord": (a) => (records.delete(a.key), null),
    start_oauth_server: () => harness("listen").then((r) => r.port),
    poll_oauth_callback: () => harness("poll").then((r) => r.url),
    stop_oauth_server: () => true,
    "opener.open": (a) => harness("open", { target: a.target }).then(() => null),
    "notification.isPermissionGranted": () => false,
    "notification.requestPermission": () => "denied",
    "notification.show": () => 0,
    "deepLink.getCurrent": () => null,
    "updater.check": () => null,
    "window.setBadgeCount": () => null,
  };
  window.addEventListener("norvex:invoke", (event) => {
    let request;
    try {
      request = JSON.parse(String(event.detail));
    } catch {
      return;
    }
    const op = ops[request.op];
    if (!op) return reply(request.id, false, "not in the bench shell: " + request.op);
    Promise.resolve()
      .then(() => op(request.args || {}))
      .then((value) => reply(request.id, true, value ?? null), (e) => reply(request.id, false, String(e)));
  });
})();
</script>"""

# The document's test for the shell (the page's protocol): widened to accept the shim.
SHELL_TEST = re.compile(r"((?:window\.)?location\.protocol)\s*===\s*([`\"'])app:\2")


def patched_bundle(text: str) -> str:
    patched, count = SHELL_TEST.subn(lambda m: f"({m.group(0)}||window.__norvexBenchShell===!0)", text)
    if count != 1:
        raise RuntimeError(f"expected one shell test in the UI bundle, found {count}: the shim needs updating")
    return patched


class DocumentServer:
    """Serves the build tree's dist to the plain browser and plays its sign-in listener and browser."""

    def __init__(self, dist: Path, persona: str):
        self.callback: str | None = None
        outer = self
        files: dict[str, tuple[str, bytes]] = {}
        for path in dist.rglob("*"):
            if not path.is_file():
                continue
            rel = "/" + path.relative_to(dist).as_posix()
            data = path.read_bytes()
            kind = {".js": "text/javascript", ".css": "text/css", ".html": "text/html", ".svg": "image/svg+xml",
                    ".png": "image/png", ".woff2": "font/woff2", ".json": "application/json"}.get(path.suffix,
                                                                                              "application/octet-stream")
            if path.suffix == ".js" and b"location.protocol" in data:
                data = patched_bundle(data.decode()).encode()
            if rel == "/index.html":
                data = data.decode().replace("<head>", "<head>\n" + BRIDGE_SHIM, 1).encode()
            files[rel] = (kind + ("; charset=utf-8" if kind.startswith("text/") else ""), data)
        if "/index.html" not in files:
            raise RuntimeError(f"no UI document in {dist}: build it first")

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def _send(self, status: int, kind: str, body: bytes):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):  # noqa: N802
                # Every route of the single-page app is the document itself.
                kind, body = files.get(self.path.split("?")[0], files["/index.html"])
                self._send(200, kind, body)

            def do_POST(self):  # noqa: N802
                length = int(self.headers.get("Content-Length") or 0)
                body = json.loads(self.rfile.read(length) or b"{}")
                if self.path == "/__bench/listen":
                    outer.callback = None
                    answer = {"port": DOCUMENT_ORIGIN_PORT}
                elif self.path == "/__bench/poll":
                    answer = {"url": outer.callback}
                elif self.path == "/__bench/open":
                    outer.callback = approve(body["target"], persona)
                    answer = {}
                else:
                    return self._send(404, "application/json", b"{}")
                self._send(200, "application/json", json.dumps(answer).encode())

            def log_message(self, *args):
                pass

        try:
            self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", DOCUMENT_ORIGIN_PORT), Handler)
        except OSError as e:
            raise RuntimeError(f"127.0.0.1:{DOCUMENT_ORIGIN_PORT} is taken ({e}); the dev server accepts only that "
                               "browser origin") from None
        self.url = f"http://127.0.0.1:{DOCUMENT_ORIGIN_PORT}/"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class _NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


def approve(authorize_url: str, persona: str) -> str | None:
    """What the system browser does in the tests: approve at once; answer where it was sent back to."""
    if "/oauth/authorize?" not in authorize_url:
        return None
    opener = urllib.request.build_opener(_NoRedirect)
    query = urllib.parse.urlencode({"test_auto_approve": persona})
    try:
        opener.open(f"{authorize_url}&{query}", timeout=10)
    except urllib.error.HTTPError as redirect:
        return redirect.headers.get("Location")
    return None


# ---- the two clients ----------------------------------------------------------------------------


class ChromiumSession(Session):
    """The W3C WebDriver client of the e2e harness, on Debian's chromedriver and chromium."""

    def __init__(self, profile: Path):
        self.port = free_port()
        self.log_path = profile / "chromedriver.log"
        self._log = open(self.log_path, "wb")
        self.driver = subprocess.Popen([CHROMEDRIVER, f"--port={self.port}"], stdout=self._log,
                                       stderr=subprocess.STDOUT)
        self.base = f"http://127.0.0.1:{self.port}"
        wait_for(self._driver_up, timeout=15, message="chromedriver")
        # In a window on the X display the harness runs under, as a person would use it.
        args = ["--ozone-platform=x11", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-default-apps", "--disable-extensions", f"--user-data-dir={profile / 'profile'}",
                f"--window-size={WINDOW[0]},{WINDOW[1]}"]
        caps = {"capabilities": {"alwaysMatch": {"goog:chromeOptions": {"binary": CHROMIUM, "args": args}}}}
        self.id = self._request("POST", "/session", caps, timeout=60)["sessionId"]


class Client:
    """One running client: its WebDriver session, its process tree, its sign-in."""

    name = "?"
    session: Session

    def pids(self) -> list[int]:
        raise NotImplementedError

    def main_pid(self) -> int:
        raise NotImplementedError

    def close(self):
        raise NotImplementedError

    def sign_in(self, url: str):
        """Through the UI's own sign-in screen, as a person would."""
        page = SignInPage(self.session)
        page.wait_for_screen("signin-screen", timeout=30)
        page.type_address(url)
        page.press("signin-submit")
        page.wait_for_screen("signed-in-frame", timeout=60)


class NorvexClient(Client):
    name = "norvex"

    def __init__(self):
        self.home = FakeHome(caret_blink_timeout_s=None)  # the desktop's default, as a user has it
        (self.home.bin / "fake-browser.sh").write_text(approving_browser(self.home.root, ME))
        self.session, _ = start_client(self.home)
        try:
            self.session.cmd("POST", "/window/rect", {"width": WINDOW[0], "height": WINDOW[1]})
        except Exception:
            pass  # the window keeps its default size; printed with the figures
        self.pid = app_pid(self.session.driver.pid)

    def main_pid(self) -> int:
        return self.pid

    def pids(self) -> list[int]:
        return process_tree(self.pid)

    def close(self):
        self.session.close()
        # NORVEX_BENCH_KEEP_LOG=<file>: the app's output (its console lines, and GLib's debug lines
        # with --env G_MESSAGES_DEBUG=...) is kept there.
        if keep := os.environ.get("NORVEX_BENCH_KEEP_LOG"):
            shutil.copyfile(self.session.log_path, keep)
        self.home.cleanup()


class ChromiumClient(Client):
    name = "chromium"

    def __init__(self, document: DocumentServer):
        self.dir = Path(tempfile.mkdtemp(prefix="norvex-bench-chromium-"))
        self.session = ChromiumSession(self.dir)
        # The same viewport as norvex's window: the window's own frame comes on top.
        frame = self.session.execute("return [window.outerWidth - window.innerWidth, window.outerHeight - window.innerHeight]")
        self.session.cmd("POST", "/window/rect", {"width": WINDOW[0] + frame[0], "height": WINDOW[1] + frame[1]})
        self.session.navigate(document.url)
        self.session.wait_for_document()

    def main_pid(self) -> int:
        children = [p for p in process_tree(self.session.driver.pid) if p != self.session.driver.pid]
        for pid in children:
            try:
                if Path(f"/proc/{pid}/comm").read_text().strip().startswith("chrom"):
                    return pid
            except OSError:
                pass
        raise AssertionError("no chromium process under chromedriver")

    def pids(self) -> list[int]:
        return [p for p in process_tree(self.session.driver.pid) if p != self.session.driver.pid]

    def close(self):
        self.session.close()
        shutil.rmtree(self.dir, ignore_errors=True)


# ---- the workspace side ------------------------------------------------------------------------


class Poster:
    """Posts as one member over one kept-alive connection (fast enough for 50 messages/s)."""

    def __init__(self, base_url: str, member: Member):
        parsed = urllib.parse.urlparse(base_url)
        self.host, self.port = parsed.hostname, parsed.port
        self.token = member.token
        self.conn = http.client.HTTPConnection(self.host, self.port, timeout=10)

    def post(self, channel_id: str, content: str) -> dict | None:
        body = json.dumps({"content": content})
        headers = {"Content-Type": "application/json", "Authorization": f"Bearer {self.token}"}
        for attempt in range(2):
            try:
                self.conn.request("POST", f"/norvex/api/v1/channels/{channel_id}/messages", body, headers)
                resp = self.conn.getresponse()
                raw = resp.read()
                if resp.status >= 300:
                    raise RuntimeError(f"posting answered {resp.status}")
                return json.loads(raw) if raw else None
            except (http.client.HTTPException, OSError):
                self.conn.close()
                self.conn = http.client.HTTPConnection(self.host, self.port, timeout=10)
                if attempt:
                    raise

    def paced(self, channel_id: str, tag: str, count: int, rate: float) -> dict[int, float]:
        """Posts `count` marked messages at `rate` per second; answers each one's send time (epoch ms)."""
        sent: dict[int, float] = {}
        start = time.monotonic()
        for n in range(count):
            delay = start + n / rate - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            sent[n] = time.time() * 1000
            self.post(channel_id, f"Point en direct bmk{tag}x{n}q : le lot {n % 17} est **à relire**.")
        return sent


def fill(me: Member, posters: tuple[Poster, Poster], channel_id: str, count: int):
    """History of `count` messages, all read: the channel opens at its end, as a reader's usually does."""
    if count == 0:
        return
    last = None
    for i in range(count):
        last = posters[1 if i % 3 else 0].post(
            channel_id, f"Message {i} : point d'étape sur le lot {i % 17}, **à relire** avant vendredi.")
    last = (last or {}).get("message", last) or {}
    me.api("POST", f"/channels/{channel_id}/mark_read", {"message_id": last["id"]})


def new_channel(me: Member, other: Member, name: str) -> str:
    channel = me.api("POST", "/channels", {"name": name, "channel_type": "public"})
    channel = channel.get("channel", channel)
    other.api("POST", f"/channels/{channel['id']}/join", {})
    return channel["id"]


# ---- in-page probes ----------------------------------------------------------------------------

# Records when each marked message first shows up in the DOM (epoch ms, the same clock as the poster).
ROW_PROBE = """
if (!window.__bench) {
  const seen = new Map();
  const marker = /bmk([a-z]+)x(\\d+)q/g;
  const scan = (text) => {
    if (!text || !text.includes('bmk')) return;
    for (const m of text.matchAll(marker)) {
      const key = m[1] + ':' + m[2];
      if (!seen.has(key)) seen.set(key, Date.now());
    }
  };
  new MutationObserver((records) => {
    for (const r of records) {
      if (r.type === 'characterData') scan(r.target.data);
      for (const n of r.addedNodes) scan(n.textContent);
    }
  }).observe(document.body, { childList: true, subtree: true, characterData: true });
  window.__bench = { seen };
}
return true;
"""

# When each marked message reached the page's socket handler (before the UI's own code runs), so a
# live message's lag splits into server and network, then the page. Set before sign-in: it wraps
# the handler the UI gives its socket.
SOCKET_PROBE = """
if (!window.__benchSocket) {
  const received = window.__benchSocket = new Map();
  const marker = /bmk([a-z]+)x(\\d+)q/g;
  const own = Object.getOwnPropertyDescriptor(WebSocket.prototype, 'onmessage');
  Object.defineProperty(WebSocket.prototype, 'onmessage', {
    configurable: true,
    get() { return own.get.call(this); },
    set(handler) {
      own.set.call(this, typeof handler !== 'function' ? handler : function (event) {
        if (typeof event.data === 'string' && event.data.includes('bmk')) {
          const at = Date.now();
          for (const m of event.data.matchAll(marker)) {
            const key = m[1] + ':' + m[2];
            if (!received.has(key)) received.set(key, at);
          }
        }
        return handler.call(this, event);
      });
    },
  });
}
return true;
"""

# What one of the probes noted for the messages marked with a tag (arguments: the tag, then
# "seen" or "received"), by message number.
TAGGED = """
const [tag, which] = arguments;
const noted = { seen: window.__bench && window.__bench.seen, received: window.__benchSocket }[which];
const out = {};
for (const [key, t] of noted || []) {
  const [keyTag, n] = key.split(':');
  if (keyTag === tag) out[n] = t;
}
return out;
"""

FRAMES_START = """
const f = window.__benchFrames = { gaps: 0, max: 0, last: 0, on: true, count: 0, at: [] };
// A message posted from a frame's callback runs once that frame's rendering update (style, layout,
// painting) is done: each gap splits into the drawing after the frame before it and the rest.
const drawn = new MessageChannel();
let callbackAt = 0, drawnAt = 0, drawing = 0;
drawn.port1.onmessage = () => { drawnAt = performance.now(); drawing = drawnAt - callbackAt; };
const step = (t) => {
  const now = performance.now();
  if (f.last) {
    const g = t - f.last;
    // When each gap began (epoch ms), to place it against the burst and the main thread's waits;
    // then how long the frame before it took to draw and what ran between that and this frame.
    if (g > 50) {
      f.gaps++;
      f.at.push([Math.round(performance.timeOrigin + f.last), Math.round(g), Math.round(drawing),
                 Math.round(now - drawnAt)]);
    }
    if (g > f.max) f.max = g;
  }
  f.last = t; f.count++; callbackAt = now;
  drawn.port2.postMessage(null);
  if (f.on) requestAnimationFrame(step);
};
requestAnimationFrame(step);
"""

# Requests the page makes (path pattern -> count, total and longest duration) and whether it has focus.
REQUEST_PROBE = """
if (!window.__benchRequests) {
  const stats = window.__benchRequests = {};
  const original = window.fetch;
  window.fetch = function (input, init) {
    const url = typeof input === 'string' ? input : input.url;
    const key = ((init && init.method) || 'GET') + ' ' + new URL(url, location.href).pathname
      .replace(/[0-9a-f]{8}-[0-9a-f-]{27}/g, ':id').replace(/\\/\\d+/g, '/:n');
    const started = performance.now();
    const entry = stats[key] || (stats[key] = { count: 0, total: 0, max: 0 });
    entry.count++;
    const done = () => { const t = performance.now() - started; entry.total += t; entry.max = Math.max(entry.max, t); };
    const answer = original.apply(this, arguments);
    answer.then(done, done);
    return answer;
  };
}
if (!window.__benchLoop) {
  // The main thread's waits: a task queued again as soon as it runs measures how long others held it.
  const loop = window.__benchLoop = { n: 0, total: 0, max: 0, over50: 0 };
  const channel = new MessageChannel();
  let at = performance.now();
  channel.port1.onmessage = () => {
    const now = performance.now(), wait = now - at;
    loop.n++; loop.total += wait; loop.max = Math.max(loop.max, wait);
    if (wait > 50) { loop.over50++; (loop.long || (loop.long = [])).push([Math.round(Date.now() - wait), Math.round(wait)]); }
    at = now;
    if (!loop.stop) channel.port2.postMessage(null);
  };
  channel.port2.postMessage(null);
}
if (window.__benchNoFocus) document.hasFocus = () => false;
return document.hasFocus();
"""

FRAMES_STOP = "const f = window.__benchFrames; f.on = false; return { gaps: f.gaps, max: f.max, count: f.count, at: f.at };"

# Scrolls the message list up by 150 px per frame and times the frames (the reader's cost).
SCROLL_FRAMES = """
const done = arguments[0];
const v = document.querySelector('[data-virtuoso-scroller]');
const gaps = [];
let last = 0, n = 0;
function step(t) {
  if (last) gaps.push(t - last);
  last = t;
  if (v) {
    // A reader's wheel first: the list stops following the end only for the reader's own input.
    v.dispatchEvent(new WheelEvent('wheel', { deltaY: -150, bubbles: true }));
    v.scrollTop = Math.max(0, v.scrollTop - 150);
  }
  if (++n <= 120) requestAnimationFrame(step);
  else done({ mean: gaps.reduce((a, b) => a + b, 0) / gaps.length, max: Math.max(...gaps) });
}
requestAnimationFrame(step);
"""

# The list keeps the reader's place after a page lands until the reader moves: a wheel event says so.
READER_SCROLLS = "v.dispatchEvent(new WheelEvent('wheel', { deltaY: arguments[0] || -400, bubbles: true }));"

TO_TOP = """
const v = document.querySelector('[data-virtuoso-scroller]');
if (v) { """ + READER_SCROLLS + """ v.scrollTop = 0; }
let oldest = null;
for (const row of document.querySelectorAll('[data-message-id]')) {
  const m = /Message (\\d+) :/.exec(row.textContent);
  if (m && (oldest === null || Number(m[1]) < oldest)) oldest = Number(m[1]);
}
return oldest;
"""

TO_BOTTOM = ("const v = document.querySelector('[data-virtuoso-scroller]');"
             "if (v) { " + READER_SCROLLS.replace("arguments[0] || -400", "400") + " v.scrollTop = v.scrollHeight; }")

# How far the newest row is from the bottom of the view, and the rows in the DOM.
AT_BOTTOM = """
const v = document.querySelector('[data-virtuoso-scroller]');
return { gap: v ? Math.round(v.scrollHeight - v.scrollTop - v.clientHeight) : -1,
         rows: document.querySelectorAll('[data-message-id]').length };
"""

ELEMENTS = "return document.getElementsByTagName('*').length"


# ---- one client's run --------------------------------------------------------------------------


@dataclass
class Channels:
    c100: str
    c2000: str
    c10000: str


@dataclass
class Figures:
    values: dict[str, object] = field(default_factory=dict)


def open_channel(s: Session, channel_id: str):
    row = f'[data-testid="channel-row-{channel_id}"]'
    wait_for(lambda: s.execute(f"return !!document.querySelector('{row}')"), timeout=30, message="channel row")
    s.click(s.find(row))
    wait_for(lambda: s.execute("return document.querySelectorAll('[data-message-id]').length") > 0,
             timeout=30, message="messages")


def load_history(s: Session, count: int, budget: float) -> int:
    """Scrolls back as a reader going up would, until the first of the channel's `count` history
    messages is on screen or the budget is spent; answers how many of them are loaded."""
    oldest = count
    deadline = time.monotonic() + budget
    while time.monotonic() < deadline and oldest > 0:
        top = s.execute(TO_TOP)
        oldest = min(oldest, top) if top is not None else oldest
        time.sleep(0.25)
    for _ in range(3):
        s.execute(TO_BOTTOM)
        time.sleep(0.5)
    time.sleep(2)
    return count - oldest


def leave_channel(client: Client, other_channel: str, wait: float, f: dict):
    """Opens another channel and, `wait` seconds later, records what memory came back."""
    open_channel(client.session, other_channel)
    start = time.monotonic()
    anonymous = []  # every 5 s: does the memory come back over time?
    while (elapsed := time.monotonic() - start) < wait:
        time.sleep(min(5, wait - elapsed))
        anonymous.append(round(anonymous_mib(client.pids())))
    f["left"] = {"pss": pss_mib(client.pids()), "elements": client.session.execute(ELEMENTS),
                 "memory": memory_detail(client), "anonymous_every_5s": anonymous}


def live_latency(s: Session, poster: Poster, channel_id: str, tag: str, count: int, rate: float,
                 settle: float = 3) -> dict:
    sent = poster.paced(channel_id, tag, count, rate)
    time.sleep(settle)
    seen = {int(k): v for k, v in s.execute(TAGGED, tag, "seen").items()}
    received = {int(k): v for k, v in s.execute(TAGGED, tag, "received").items()}
    lags = [seen[n] - t for n, t in sent.items() if n in seen]
    # The worst messages' lag split: post -> socket handler (server, network, engine), -> row in DOM.
    worst = sorted((n for n in sent if n in seen), key=lambda n: seen[n] - sent[n])[-3:]
    split = [(round(received[n] - sent[n]), round(seen[n] - received[n])) if n in received else None
             for n in worst]
    to_socket = [received[n] - t for n, t in sent.items() if n in received]
    in_page = [seen[n] - received[n] for n in seen if n in received]
    return {"p50": percentile(lags, 50), "p99": percentile(lags, 99), "shown": len(lags), "sent": len(sent),
            "worst": [round(seen[n] - sent[n]) for n in worst], "worst_split": split,
            "to_socket": {"p50": percentile(to_socket, 50), "p99": percentile(to_socket, 99)},
            "in_page": {"p50": percentile(in_page, 50), "p99": percentile(in_page, 99)}}


def record_web(client: Client, path: str | None) -> subprocess.Popen | None:
    """A perf profile of the web (renderer) processes until `stop_recording`, when a path is given."""
    if not path:
        return None
    web = [pid for pid in client.pids() if process_kind(pid) in ("web", "renderer")]
    return subprocess.Popen(["perf", "record", "-F", "499", "-g", "-o", path, "-p", ",".join(map(str, web))],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop_recording(recorder: subprocess.Popen | None):
    if recorder:
        recorder.send_signal(signal.SIGINT)
        recorder.wait()


def thread_cpu(pid: int) -> dict[str, float]:
    """CPU seconds per thread name of one process (threads of one name summed)."""
    out: dict[str, float] = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for tid in tids:
        try:
            name = Path(f"/proc/{pid}/task/{tid}/comm").read_text().strip()
        except OSError:
            continue
        # /proc/<tid>/stat of the main thread is the whole process's: read the thread's own entry.
        out[name] = out.get(name, 0.0) + stat_cpu_seconds(f"/proc/{pid}/task/{tid}/stat")
    return out


def idle_threads(before: dict[int, dict[str, float]]) -> dict[str, float]:
    """What each process kind and thread used since `before` (only threads that used 0.05 s or more)."""
    used: dict[str, float] = {}
    for pid, threads in before.items():
        kind = process_kind(pid)
        for name, seconds in thread_cpu(pid).items():
            delta = seconds - threads.get(name, 0.0)
            if delta >= 0.05:
                used[f"{kind}/{name}"] = round(used.get(f"{kind}/{name}", 0.0) + delta, 2)
    return dict(sorted(used.items(), key=lambda kv: -kv[1]))


def burst(client: Client, s: Session, poster: Poster, channel_id: str, tag: str, phases: Phases, f: dict):
    """Messages at the burst rate into the open channel: rows shown, lag, frame gaps."""
    if os.environ.get("NORVEX_BENCH_NO_FOCUS"):
        s.execute("window.__benchNoFocus = true")
    focus = s.execute(REQUEST_PROBE) if phases.burst_only else None
    s.execute(FRAMES_START)
    count = int(phases.burst * phases.burst_rate)
    recorder = record_web(client, phases.record)
    anonymous = [round(anonymous_mib(client.pids()))]  # before, at the end, then every 5 s
    sent = poster.paced(channel_id, tag, count, phases.burst_rate)
    took = (max(sent.values()) - min(sent.values())) / 1000
    stop_recording(recorder)
    if phases.burst_only:
        # The main thread's probe keeps it busy: what the page keeps after the burst is read without it.
        s.execute("window.__benchLoop.stop = true")
    settle_end = time.monotonic() + phases.burst_settle
    while (left := settle_end - time.monotonic()) > 0:
        anonymous.append(round(anonymous_mib(client.pids())))
        time.sleep(min(5, left))
    anonymous.append(round(anonymous_mib(client.pids())))
    frames = s.execute(FRAMES_STOP)
    bottom = s.execute(AT_BOTTOM)
    seen = {int(k): v for k, v in s.execute(TAGGED, tag, "seen").items()}
    lags = [seen[n] - t for n, t in sent.items() if n in seen]
    f["burst"] = {"sent": count, "shown": len(seen), "p50": percentile(lags, 50), "p99": percentile(lags, 99),
                  "gaps": frames["gaps"], "max_gap": frames["max"], "frames": frames["count"], "took": took,
                  "bottom_gap": bottom["gap"], "rows": bottom["rows"], "anonymous": anonymous}
    if phases.burst_only:
        f["burst"]["focus"] = focus
        f["burst"]["requests"] = s.execute("return window.__benchRequests")
        f["burst"]["loop"] = s.execute("const l = window.__benchLoop; l.stop = true; "
                                       "return { mean: l.total / l.n, max: l.max, over50: l.over50, long: l.long || [] }")
        start = min(sent.values())
        f["burst"]["loop"]["long"] = [(round((at - start) / 1000, 2), wait) for at, wait in f["burst"]["loop"]["long"]]
        # (s into the burst, gap ms, drawing the frame before ms, other work until the next frame ms)
        f["burst"]["gaps_at"] = [(round((at - start) / 1000, 2), gap, drawing, other)
                                 for at, gap, drawing, other in frames["at"]]
        f["burst"]["lag_by_second"] = [round(percentile([seen[n] - sent[n] for n in sent if n in seen
                                                          and int((sent[n] - start) / 1000) == second], 50))
                                       for second in range(int(phases.burst))]


def measure(client: Client, dev_url: str, channels: Channels, posters: tuple[Poster, Poster], phases: Phases,
            tag: str, shot: Path | None) -> dict:
    s = client.session
    me_poster, other = posters
    f: dict[str, object] = {}
    paint = s.execute(
        "const p = performance.getEntriesByType('paint').find(e => e.name === 'first-contentful-paint');"
        "return performance.timeOrigin + (p ? p.startTime : performance.now());"
    )
    f["start_ms"] = paint - started_at_epoch(client.main_pid()) * 1000
    f["nav_paint_ms"] = paint - s.execute("return performance.timeOrigin")
    s.execute(SOCKET_PROBE)
    client.sign_in(dev_url)
    s.execute(ROW_PROBE)
    rect = s.execute("return [window.innerWidth, window.innerHeight]")
    f["viewport"] = f"{rect[0]}x{rect[1]}"
    time.sleep(3)
    f["pss_signed_in"] = pss_mib(client.pids())

    if phases.live_only:
        # Live latency alone, three times over with the long channel loaded, then with 100.
        open_channel(s, channels.c10000)
        f["loaded_10000"] = load_history(s, phases.history, phases.load_budget)
        for n in range(3):
            f[f"live_10000_{n}"] = live_latency(s, other, channels.c10000, tag + "e" + chr(ord("a") + n),
                                                phases.live_count, phases.live_rate)
        open_channel(s, channels.c100)
        f["live_100"] = live_latency(s, other, channels.c100, tag + "a", phases.live_count, phases.live_rate)
        return f

    # 2,000 messages loaded: memory, DOM, scrolling, idle, live.
    open_channel(s, channels.c2000)
    f["loaded_2000"] = load_history(s, 2000, phases.load_budget)
    if phases.burst_only:
        s.execute(TO_BOTTOM)
        time.sleep(3)
        burst(client, s, other, channels.c2000, tag + "c", phases, f)
        f["pss_after_burst"] = pss_mib(client.pids())
        f["anonymous_after_burst"] = anonymous_mib(client.pids())
        return f
    scroll = s.execute_async(SCROLL_FRAMES, timeout=60)
    f["scroll_mean"], f["scroll_max"] = scroll["mean"], scroll["max"]
    s.execute(TO_BOTTOM)
    time.sleep(3)
    if shot:
        s.execute_async("const d = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => d(1)))")
        s.screenshot(shot)
    f["dom_2000"] = s.execute(ELEMENTS)
    f["pss_2000"] = pss_mib(client.pids())
    f["memory_2000"] = memory_detail(client)
    tree = client.pids()
    before = cpu_seconds(tree)
    threads_before = {pid: thread_cpu(pid) for pid in tree}
    recorder = record_web(client, phases.record) if phases.engine_only else None
    time.sleep(phases.idle)
    stop_recording(recorder)
    f["idle_cpu"] = cpu_seconds(client.pids()) - before
    f["idle_cpu_by_thread"] = idle_threads(threads_before)
    # The same with no caret: what the focused composer's blinking caret costs. Blurring alone
    # leaves the caret blinking in the editor while the page has the focus: the selection goes too.
    s.execute("document.activeElement && document.activeElement.blur(); getSelection().removeAllRanges()")
    time.sleep(2)
    before = cpu_seconds(client.pids())
    time.sleep(phases.idle)
    f["idle_cpu_unfocused"] = cpu_seconds(client.pids()) - before
    s.execute("document.querySelector('[contenteditable=true]')?.focus()")
    f["processes"] = len(client.pids())
    if phases.engine_only:
        leave_channel(client, channels.c100, phases.after_leave, f)
        return f
    f["live_2000"] = live_latency(s, other, channels.c2000, tag + "b", phases.live_count, phases.live_rate)

    # A burst, then a long stream, then the channel is left.
    burst(client, s, other, channels.c2000, tag + "c", phases, f)

    f["pss_before_stream"] = pss_mib(client.pids())
    stream_count = int(phases.stream * phases.stream_rate)
    other.paced(channels.c2000, tag + "d", stream_count, phases.stream_rate)
    time.sleep(2)
    f["stream"] = {"count": stream_count, "pss": pss_mib(client.pids()), "elements": s.execute(ELEMENTS)}
    leave_channel(client, channels.c100, phases.after_leave, f)

    # 100 in the channel.
    f["loaded_100"] = load_history(s, 100, phases.load_budget)
    f["live_100"] = live_latency(s, other, channels.c100, tag + "a", phases.live_count, phases.live_rate)

    # 10,000 in the channel, as much of it loaded as the budget allows.
    open_channel(s, channels.c10000)
    f["loaded_10000"] = load_history(s, phases.history, phases.load_budget)
    f["live_10000"] = live_latency(s, other, channels.c10000, tag + "e", phases.live_count, phases.live_rate)
    f["pss_10000"] = pss_mib(client.pids())
    f["processes"] = len(client.pids())
    return f


# ---- report ------------------------------------------------------------------------------------


def spread(values: list[float], fmt: str = "{:.0f}") -> str:
    values = [v for v in values if v == v]  # drop NaN
    if not values:
        return "–"
    lo, hi = min(values), max(values)
    return fmt.format(lo) if fmt.format(lo) == fmt.format(hi) else f"{fmt.format(lo)}–{fmt.format(hi)}"


def table(results: dict[str, list[dict]], phases: Phases) -> str:
    names = [n for n in ("norvex", "chromium") if results.get(n)]

    def col(fn) -> list[str]:
        cells = []
        for n in names:
            try:
                cells.append(fn(results[n]))
            except KeyError:
                cells.append("not measured")
        return cells

    def live(key: str, loaded: str):
        return lambda rs: (f"p50 {spread([r[key]['p50'] for r in rs])} ms, p99 {spread([r[key]['p99'] for r in rs])} ms"
                           f" ({spread([r[key]['shown'] for r in rs])}/{rs[0][key]['sent']} shown; "
                           f"{spread([r[loaded] for r in rs])} loaded)")

    rows = [
        ("start → sign-in screen painted (of which navigation → paint)",
         lambda rs: f"{spread([r['start_ms'] for r in rs])} ms ({spread([r['nav_paint_ms'] for r in rs])} ms)"),
        (f"CPU used while idle for {phases.idle:.0f} s (2,000 loaded)",
         lambda rs: spread([r["idle_cpu"] for r in rs], "{:.2f}") + " s"),
        ("the same with no text field focused and no caret",
         lambda rs: spread([r.get("idle_cpu_unfocused", float("nan")) for r in rs], "{:.2f}") + " s"),
        ("PSS of the whole process tree, signed in", lambda rs: spread([r["pss_signed_in"] for r in rs]) + " MiB"),
        ("PSS, 2,000 messages loaded",
         lambda rs: spread([r["pss_2000"] for r in rs]) + f" MiB ({rs[0]['processes']} processes)"),
        ("DOM nodes, 2,000 messages loaded", lambda rs: spread([r["dom_2000"] for r in rs])),
        ("scrolling up 150 px per frame: mean / longest frame",
         lambda rs: f"{spread([r['scroll_mean'] for r in rs], '{:.1f}')} / {spread([r['scroll_max'] for r in rs])} ms"),
        ("live message → row in DOM, 100 in the channel", live("live_100", "loaded_100")),
        ("live message → row in DOM, 2,000 in the channel", live("live_2000", "loaded_2000")),
        ("live message → row in DOM, 10,000 in the channel", live("live_10000", "loaded_10000")),
        (f"{phases.burst_rate:.0f} messages/s for {phases.burst:.0f} s: rows shown {phases.burst_settle:.0f} s after, "
         "p50 / p99 lag, frame gaps > 50 ms (longest), anonymous memory before → after → settled (MiB)",
         lambda rs: f"{spread([r['burst']['shown'] for r in rs])} of {rs[0]['burst']['sent']}, "
                    f"p50 {spread([r['burst']['p50'] for r in rs])} / "
                    f"p99 {spread([r['burst'].get('p99', float('nan')) for r in rs])} ms, "
                    f"{spread([r['burst']['gaps'] for r in rs])} gaps ({spread([r['burst']['max_gap'] for r in rs])} ms), "
                    + " / ".join(" → ".join(str(v) for v in (a[0], a[1], a[-1])) if len(a := r['burst'].get('anonymous', [])) > 2
                                 else "–" for r in rs)),
        (f"after {phases.stream:.0f} s at {phases.stream_rate:.0f} messages/s: PSS growth, elements",
         lambda rs: f"{spread([r['stream']['pss'] - r['pss_before_stream'] for r in rs], '{:+.0f}')} MiB "
                    f"(to {spread([r['stream']['pss'] for r in rs])}), {spread([r['stream']['elements'] for r in rs])}"),
        (f"{phases.after_leave:.0f} s after leaving the channel: PSS, elements",
         lambda rs: f"{spread([r['left']['pss'] for r in rs])} MiB, {spread([r['left']['elements'] for r in rs])}"),
        ("anonymous memory: 2,000 loaded → every 5 s after leaving (MiB)",
         lambda rs: "; ".join(f"{r['memory_2000']['anonymous']:.0f} → {' '.join(map(str, r['left']['anonymous_every_5s']))}"
                              for r in rs)),
        ("PSS, 10,000 in the channel (as loaded)", lambda rs: spread([r["pss_10000"] for r in rs]) + " MiB"),
    ]
    header = ["figure", *[f"{n} ({len(results[n])} rounds)" for n in names]]
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    for label, fn in rows:
        lines.append("| " + " | ".join([label, *col(fn)]) + " |")
    return "\n".join(lines)


def memory_table(results: dict[str, list[dict]]) -> str:
    """Where each client's memory is, with 2,000 loaded and after leaving: PSS per process kind and,
    for its largest process, per mapping kind (ranges over the rounds)."""
    lines = []
    for name, rounds in results.items():
        for when, pick in (("2,000 loaded", lambda r: r.get("memory_2000")),
                           ("after leaving the channel", lambda r: (r.get("left") or {}).get("memory"))):
            details = [d for d in map(pick, rounds) if d]
            if not details:
                continue
            lines.append(f"\n{name}, {when} (MiB): anonymous memory of the tree {spread([d['anonymous'] for d in details])}")
            for part, label in (("processes", "PSS per process"), ("anonymous_by_process", "anonymous per process"),
                                ("mappings", f"PSS of the {details[0]['largest']} process by mapping")):
                keys = list(dict.fromkeys(k for d in details for k in d.get(part, {})))
                cells = ", ".join(f"{k} {spread([d.get(part, {}).get(k, 0) for d in details])}" for k in keys)
                lines.append(f"  {label}: {cells}")
    return "\n".join(lines)


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--quick", action="store_true", help="shorter phases: a first look, not figures")
    parser.add_argument("--only", choices=["norvex", "chromium"], help="measure one client")
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE for norvex")
    parser.add_argument("--shots", help="directory for a screenshot of each client's 2,000-message channel")
    parser.add_argument("--engine-only", action="store_true",
                        help="memory, DOM, scrolling and idle with 2,000 loaded only (to compare engine settings)")
    parser.add_argument("--table-from", help="print the table of the rounds in this output of an earlier run, then stop")
    parser.add_argument("--history", type=int, default=10000, help="messages in the long channel")
    parser.add_argument("--json", help="write every round's figures to this file")
    parser.add_argument("--burst-only", action="store_true",
                        help="only the burst into 2,000 loaded (its figures printed as JSON)")
    parser.add_argument("--live-only", action="store_true",
                        help="live message -> DOM only: three times with the long channel loaded, then with 100")
    parser.add_argument("--record", help="with --burst-only: a perf profile of the web process during the burst; "
                        "with --engine-only: during the idle minute")
    parser.add_argument("--after-leave", type=float, help="seconds to watch memory after leaving the channel")
    args = parser.parse_args()
    phases = Phases.quick() if args.quick else Phases()
    phases.history = args.history
    phases.engine_only = args.engine_only
    phases.burst_only = args.burst_only
    phases.live_only = args.live_only
    phases.record = args.record
    if args.burst_only:
        phases.history = 0
    if args.after_leave:
        phases.after_leave = args.after_leave
    if args.table_from:
        rounds = re.findall(r"^\[perf\] round \d+ (\w+): (\{.*\})$", Path(args.table_from).read_text(), re.M)
        earlier: dict[str, list[dict]] = {"norvex": [], "chromium": []}
        for name, figures in rounds:
            earlier[name].append(json.loads(figures))
        print(table(earlier, phases))
        print(memory_table(earlier))
        return
    if args.shots:
        Path(args.shots).mkdir(parents=True, exist_ok=True)
    os.environ.update(dict(item.split("=", 1) for item in args.env))  # FakeHome.env() copies it for norvex

    dev = DevServer("--seed", "demo")
    document = DocumentServer(DIST, ME) if args.only != "norvex" else None
    results: dict[str, list[dict]] = {"norvex": [], "chromium": []}
    load_log: list[str] = []
    try:
        me, other = Member(dev.url, ME), Member(dev.url, OTHER)
        posters = (Poster(dev.url, me), Poster(dev.url, other))
        t0 = time.monotonic()
        big = new_channel(me, other, "bench-10000")
        fill(me, posters, big, 0 if phases.engine_only else phases.history)
        print(f"[perf] {phases.history} messages posted in {time.monotonic() - t0:.0f} s", flush=True)
        clients = [n for n in ("norvex", "chromium") if args.only in (None, n)]
        for round_no in range(args.rounds):
            for name in clients:
                # Fresh channels per run: what one run posts does not change what the next one loads.
                stamp = f"{round_no}{name[0]}"
                c100, c2000 = new_channel(me, other, f"bench-100-{stamp}"), new_channel(me, other, f"bench-2000-{stamp}")
                fill(me, posters, c100, 100)
                fill(me, posters, c2000, 2000)
                channels = Channels(c100, c2000, big)
                load_before = os.getloadavg()
                client = NorvexClient() if name == "norvex" else ChromiumClient(document)
                shot = Path(args.shots) / f"perf-{name}-2000.png" if args.shots and round_no == 0 else None
                try:
                    tag = "".join(chr(ord("a") + int(c)) if c.isdigit() else c for c in stamp)
                    figures = measure(client, dev.url, channels, posters, phases, tag, shot)
                finally:
                    client.close()
                figures["load"] = os.getloadavg()[0]
                figures["load_before"] = load_before[0]
                load_log.append(f"[perf] round {round_no + 1} {name}: load average {load_before[0]:.2f} before, "
                                f"{figures['load']:.2f} after")
                results[name].append(figures)
                print(f"[perf] round {round_no + 1} {name}: {json.dumps(figures)}", flush=True)
        if args.burst_only or args.live_only:
            return
        print(f"\n[perf] {'quick ' if args.quick else ''}figures, load average at the end of each run: "
              + ", ".join(f"{n} {spread([r['load'] for r in rs], '{:.1f}')}" for n, rs in results.items() if rs)
              + (f"; norvex with {' '.join(args.env)}" if args.env else ""))
        print(table(results, phases))
        print(memory_table(results))
        for line in load_log:
            print(line)
        if args.json:
            Path(args.json).write_text(json.dumps(results, indent=1))
    finally:
        if document:
            document.stop()
        dev.stop()


if __name__ == "__main__":
    main()
