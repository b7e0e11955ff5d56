"""End-to-end tests of the native shell: document, bridge, sign-in listener, links, isolation."""

import time
import unittest
import urllib.request

from harness import FakeHome, RecordingServer, Session, ShellTestCase, wait_for
from test_idle import app_pid, process_tree


class DocumentAndWindow(ShellTestCase):
    def test_serves_the_ui_document_in_the_main_window(self):
        s = self.session
        self.assertEqual(s.title(), "norvex")
        dom = s.execute(
            """return {
              lang: document.documentElement.lang,
              root: !!document.getElementById('root'),
              portal: !!document.getElementById('modal-portal'),
              scripts: [...document.querySelectorAll('script')].map(e => e.type + ' ' + e.getAttribute('src')),
              styles: document.querySelectorAll('link[rel=stylesheet]').length,
              strip: document.querySelector('[data-drag-region]')?.getBoundingClientRect().height,
            }"""
        )
        self.assertEqual(dom["lang"], "fr")
        self.assertTrue(dom["root"] and dom["portal"])
        self.assertEqual(len(dom["scripts"]), 1)
        self.assertRegex(dom["scripts"][0], r"^module /assets/index-[\w-]+\.js$")
        self.assertEqual(dom["styles"], 1)
        self.assertEqual(dom["strip"], 32)
        rect = s.window_rect()
        self.assertEqual((rect["width"], rect["height"]), (1200, 800))

    def test_client_side_route_reload_receives_the_document(self):
        s = self.session
        s.navigate("app://localhost/channels/0b7e6a56-3f55-4c1e-9d1b-3e1f2a9c8d70")
        s.wait_for_document()
        self.assertTrue(s.execute("return !!document.getElementById('root')"))
        script = s.execute("return document.querySelector('script').getAttribute('src')")
        fetched = s.execute_async(
            "const [src, done] = arguments; fetch(src).then(r => done([r.status, r.headers.get('content-type')]))",
            script,
        )
        self.assertEqual(fetched, [200, "text/javascript; charset=utf-8"])


class DragRegions(ShellTestCase):
    def press(self, element_id: str):
        s = self.session
        el = s.find("#" + element_id)
        s.cmd("POST", "/actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [
                {"type": "pointerMove", "origin": {"element-6066-11e4-a52e-4f735466cecf": el}, "x": 0, "y": 0},
                {"type": "pointerDown", "button": 0},
                {"type": "pointerUp", "button": 0},
            ]}]})
        s.cmd("DELETE", "/actions")

    def test_presses_on_marked_strips_are_taken_by_the_shell_and_others_reach_the_page(self):
        s = self.session
        s.execute(
            """document.body.insertAdjacentHTML('afterbegin', `
              <div id="strip" data-drag-region style="height:40px">strip</div>
              <div id="off" data-drag-region="false" style="height:40px">off</div>
              <div id="child-parent" data-drag-region style="height:40px"><span id="child">child</span></div>`);
            window.__presses = [];
            document.addEventListener('mousedown', (e) => window.__presses.push(e.target.id));"""
        )
        for element in ("strip", "off", "child"):
            self.press(element)
        # Only the element directly under the pointer counts: a child of a strip is not a strip.
        self.assertEqual(s.execute("return window.__presses"), ["off", "child"])


class Bridge(ShellTestCase):
    def test_sign_in_listener_round_trip_through_the_page(self):
        s = self.session
        started = s.invoke("start_oauth_server")
        self.assertTrue(started["ok"], started)
        port = started["value"]
        self.assertIsInstance(port, int)
        self.assertEqual(s.invoke("poll_oauth_callback"), {"ok": True, "value": None})
        body = urllib.request.urlopen(f"http://127.0.0.1:{port}/callback?code=c0de&state=st4te", timeout=10).read()
        self.assertIn("Connexion réussie", body.decode())
        polled = s.invoke("poll_oauth_callback")
        self.assertEqual(polled, {"ok": True, "value": f"http://127.0.0.1:{port}/callback?code=c0de&state=st4te"})
        self.assertEqual(s.invoke("poll_oauth_callback"), {"ok": True, "value": None})

    def test_bad_calls_are_rejected_and_the_shell_keeps_running(self):
        s = self.session
        cases = [
            ("no.such.operation", {}, "no.such.operation"),
            ("opener.open", {"target": 42}, "target"),
            ("opener.open", {"target": "file:///etc/passwd"}, "not allowed"),
            ("window.setTitle", {"title": "pwned"}, "window.setTitle"),
        ]
        for op, args, fragment in cases:
            reply = s.invoke(op, args)
            self.assertFalse(reply["ok"], op)
            self.assertIn(fragment, reply["value"], op)
        self.assertEqual(s.invoke("app.version"), {"ok": True, "value": "0.6.23"})
        self.assertEqual(s.title(), "norvex")

    def test_app_information_and_data_directory(self):
        s = self.session
        self.assertEqual(s.invoke("app.name")["value"], "norvex")
        self.assertEqual(s.invoke("app.identifier")["value"], "net.fernwick.norvex")
        data_dir = s.invoke("path.appDataDir")["value"]
        self.assertEqual(data_dir, str(self.home.data / "net.fernwick.norvex"))


class BridgeIsolation(ShellTestCase):
    PROBE = """
      const results = {};
      results.handlerVisible = typeof (window.webkit && window.webkit.messageHandlers
        && window.webkit.messageHandlers.norvex) !== 'undefined';
      let replied = false;
      window.addEventListener('norvex:reply', () => { replied = true; });
      window.dispatchEvent(new CustomEvent('norvex:invoke',
        { detail: JSON.stringify({ id: 1, op: 'poll_oauth_callback', args: {} }) }));
      try {
        parent.dispatchEvent(new parent.CustomEvent('norvex:invoke',
          { detail: JSON.stringify({ id: 2, op: 'poll_oauth_callback', args: {} }) }));
        results.parentReachable = true;
      } catch (e) { results.parentReachable = false; }
      try {
        window.webkit.messageHandlers.norvex.postMessage(JSON.stringify({ op: 'poll_oauth_callback' }));
        results.posted = true;
      } catch (e) { results.posted = false; }
      setTimeout(() => { results.replied = replied; parent.postMessage(JSON.stringify(results), '*'); }, 500);
    """

    def test_foreign_frames_cannot_reach_the_bridge(self):
        s = self.session
        # A recorded callback URL sits in the slot: any poll that reaches native code would take it.
        port = s.invoke("start_oauth_server")["value"]
        urllib.request.urlopen(f"http://127.0.0.1:{port}/callback?code=keep", timeout=10).read()
        probe = self.PROBE.replace("</", "<\\/")
        results = s.execute_async(
            """const [probe, done] = arguments;
            const frames = [];
            const sandboxed = document.createElement('iframe');
            sandboxed.setAttribute('sandbox', 'allow-scripts');
            sandboxed.srcdoc = '<script>' + probe + '</' + 'script>';
            const got = [];
            window.addEventListener('message', (e) => { got.push(JSON.parse(e.data)); done(got); });
            document.body.append(sandboxed);""",
            probe,
        )
        self.assertEqual(len(results), 1)
        for r in results:
            self.assertEqual(r, {"handlerVisible": False, "parentReachable": False, "posted": False, "replied": False})
        polled = s.invoke("poll_oauth_callback")
        self.assertEqual(polled["value"], f"http://127.0.0.1:{port}/callback?code=keep")

    def test_the_page_world_has_no_direct_handle_on_native_code(self):
        visible = self.session.execute(
            "return typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.norvex)"
        )
        self.assertEqual(visible, "undefined")

    def test_remote_pages_never_load_inside_the_window(self):
        server = RecordingServer()
        try:
            s = self.session
            s.execute(
                "const f = document.createElement('iframe'); f.src = arguments[0]; document.body.append(f);",
                server.url + "/frame",
            )
            s.execute("window.location.assign(arguments[0])", server.url + "/top")
            time.sleep(1.0)
            self.assertEqual(server.paths, [])
            self.assertTrue(s.url().startswith("app://localhost/"), s.url())
        finally:
            server.stop()


class NetworkAndLinks(ShellTestCase):
    def test_requests_to_a_server_without_cors_headers_succeed(self):
        server = RecordingServer({"/api": ("application/json", b'{"hello":"world"}')})
        try:
            got = self.session.execute_async(
                """const [url, done] = arguments;
                fetch(url, { method: 'GET', headers: { Authorization: 'Bearer x', 'Content-Type': 'application/json' } })
                  .then(r => r.json()).then(j => done(j), e => done(String(e)));""",
                server.url + "/api",
            )
            self.assertEqual(got, {"hello": "world"})
        finally:
            server.stop()

    def test_blank_target_links_open_in_the_system_browser_and_others_do_not(self):
        s = self.session
        s.execute(
            """document.body.insertAdjacentHTML('beforeend', `
              <a id="ext" href="https://example.com/page" target="_blank"><span id="inner">external</span></a>
              <a id="js" href="javascript:void(0)" target="_blank">js</a>
              <a id="file" href="file:///etc/passwd" target="_blank">file</a>
              <a id="mail" href="mailto:someone@example.com" target="_blank">mail</a>`);"""
        )
        s.click(s.find("#inner"))
        wait_for(lambda: "https://example.com/page" in self.home.opened_urls(), message="browser launch")
        s.click(s.find("#js"))
        s.click(s.find("#file"))
        s.click(s.find("#mail"))
        wait_for(lambda: "mailto:someone@example.com" in self.home.opened_urls(), message="mail launch")
        time.sleep(0.5)
        self.assertEqual(self.home.opened_urls(), ["https://example.com/page", "mailto:someone@example.com"])
        self.assertTrue(s.url().startswith("app://localhost/"))


def environment_of(pid: int) -> dict[str, str]:
    with open(f"/proc/{pid}/environ", "rb") as f:
        entries = f.read().decode(errors="replace").split("\0")
    return dict(entry.split("=", 1) for entry in entries if "=" in entry)


def web_process_of(session: Session) -> int:
    for pid in process_tree(app_pid(session.driver.pid)):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().startswith("WebKitWebProces"):
                    return pid
        except OSError:
            pass
    raise AssertionError("no web process under the app")


# The default browser of these homes writes down the environment it was started with.
ENV_RECORDING_BROWSER = '#!/bin/sh\nenv > "$HOME/browser-env.part" && mv "$HOME/browser-env.part" "$HOME/browser-env"\n'


class EngineEnvironment(unittest.TestCase):
    """What the shell sets in the environment for its engine reaches the engine's processes; a
    program opened for the user gets the user's own environment."""

    def test_the_engine_gets_its_settings_and_an_opened_browser_the_users_environment(self):
        name = "WEBKIT_DISABLE_DMABUF_RENDERER"
        # (the user's environment, what the web process gets, what the opened browser gets)
        cases = [(None, "1", None), ("0", "0", "0")]
        for given, in_engine, in_browser in cases:
            with self.subTest(given=given):
                home = FakeHome(browser_script=ENV_RECORDING_BROWSER)
                session = Session(home, {name: given} if given is not None else {})
                try:
                    session.navigate("app://localhost/")
                    session.wait_for_document()
                    self.assertEqual(environment_of(web_process_of(session)).get(name), in_engine)
                    session.execute(
                        """document.body.insertAdjacentHTML('beforeend',
                          '<a id="ext" href="https://example.com/page" target="_blank">external</a>');"""
                    )
                    session.click(session.find("#ext"))
                    recorded = home.home / "browser-env"
                    wait_for(recorded.exists, message="the browser's start")
                    browser_env = dict(
                        line.split("=", 1) for line in recorded.read_text().splitlines() if "=" in line
                    )
                    self.assertEqual(browser_env.get("HOME"), str(home.home))
                    self.assertEqual(browser_env.get(name), in_browser)
                finally:
                    session.close()
                    home.cleanup()


if __name__ == "__main__":
    unittest.main()
