"""End-to-end tests of the composer in the real executable against the demo workspace."""

from __future__ import annotations

import base64
import json
import os
import signal
import socket
import struct
import subprocess
import threading
import time
import unittest
import urllib.parse
from pathlib import Path

from harness import FakeHome, norvex_pids, wait_for
from signin_support import DevServer, signed_in_client, start_client
from workspace_client import Member

ME = "camille.martin@norvex.demo"
OTHER = "lucas.bernard@norvex.demo"
API = "/norvex/api/v1"

ENTER, SHIFT, CONTROL, ESCAPE, ARROW_UP = "\ue007", "\ue008", "\ue009", "\ue00c", "\ue013"
EDITOR = '[data-testid="composer"] .ProseMirror'


class CableListener:
    """A second member's cable, subscribed to one channel's stream, collecting what it hears."""

    def __init__(self, base_url: str, token: str, channel_id: str):
        url = urllib.parse.urlparse(base_url)
        self.sock = socket.create_connection((url.hostname, url.port), timeout=10)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(
            (
                f"GET /cable?token={urllib.parse.quote(token)} HTTP/1.1\r\nHost: {url.netloc}\r\n"
                "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n"
                "Sec-WebSocket-Protocol: actioncable-v1-json\r\n\r\n"
            ).encode()
        )
        head = b""
        while b"\r\n\r\n" not in head:
            head += self.sock.recv(1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise AssertionError(f"cable refused: {head!r}")
        self.messages: list[dict] = []
        self.sock.settimeout(None)
        threading.Thread(target=self._read, daemon=True).start()
        self.identifier = json.dumps({"channel": "Norvex::ChannelStreamChannel", "channel_id": channel_id})
        self._send({"command": "subscribe", "identifier": self.identifier})
        wait_for(lambda: any(m.get("type") == "confirm_subscription" for m in self.messages), timeout=10,
                 message="the channel subscription")

    def perform(self, action: str):
        """Performs an action on the channel's stream, as a member's app does (typing)."""
        self._send({"command": "message", "identifier": self.identifier, "data": json.dumps({"action": action})})

    def _send(self, payload: dict):
        data = json.dumps(payload).encode()
        mask = os.urandom(4)
        header = bytes([0x81])
        header += bytes([0x80 | len(data)]) if len(data) < 126 else bytes([0x80 | 126]) + struct.pack(">H", len(data))
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _recv_exact(self, n: int) -> bytes:
        out = b""
        while len(out) < n:
            chunk = self.sock.recv(n - len(out))
            if not chunk:
                raise ConnectionError("closed")
            out += chunk
        return out

    def _read(self):
        try:
            while True:
                b1, b2 = self._recv_exact(2)
                length = b2 & 0x7F
                if length == 126:
                    length = struct.unpack(">H", self._recv_exact(2))[0]
                elif length == 127:
                    length = struct.unpack(">Q", self._recv_exact(8))[0]
                data = self._recv_exact(length)
                if b1 & 0x0F == 1:
                    self.messages.append(json.loads(data))
        except (OSError, ConnectionError, ValueError):
            pass

    def heard(self, event_type: str) -> list[dict]:
        found = []
        for m in self.messages:
            message = m.get("message")
            if isinstance(message, dict):
                event = message.get("event", message)
                if isinstance(event, dict) and event.get("type") == event_type:
                    found.append(event)
        return found

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class ComposerInTheApp(unittest.TestCase):
    def setUp(self):
        self.dev = DevServer("--seed", "demo")
        self.home = FakeHome()
        self.session, self.page = signed_in_client(self.home, self.dev.url, ME)
        self.me = Member(self.dev.url, ME)
        channels = self.me.api("GET", "/channels")["channels"]
        publics = [c for c in channels if c["channelType"] == "public"]
        self.channel, self.second = publics[0], publics[1]

    def tearDown(self):
        self.session.close()
        self.dev.stop()
        self.home.cleanup()

    # -- helpers ---------------------------------------------------------------------------------

    def open_channel(self, channel_id: str):
        s = self.session
        wait_for(lambda: s.execute("return !!document.querySelector(arguments[0])", f'[data-testid="channel-row-{channel_id}"]'),
                 timeout=20, message="sidebar row")
        s.execute("document.querySelector(arguments[0]).click()", f'[data-testid="channel-row-{channel_id}"] a, [data-testid="channel-row-{channel_id}"]')
        wait_for(lambda: s.execute("return location.pathname") == f"/channels/{channel_id}", message="channel route")
        wait_for(lambda: s.execute("return !!document.querySelector(arguments[0])", EDITOR), timeout=20, message="composer")
        wait_for(lambda: s.execute("return document.activeElement?.classList.contains('ProseMirror')"),
                 timeout=10, message="the composer takes the focus")

    def editor_text(self) -> str:
        return self.session.execute("return document.querySelector(arguments[0])?.innerText ?? ''", EDITOR)

    def keys(self, text: str):
        self.session.cmd("POST", f"/element/{self.session.find(EDITOR)}/value", {"text": text})

    def chord(self, *keys: str):
        """Presses the keys in order and releases them in reverse: a modifier chord."""
        actions = [{"type": "keyDown", "value": k} for k in keys] + [{"type": "keyUp", "value": k} for k in reversed(keys)]
        self.session.cmd("POST", "/actions", {"actions": [{"type": "key", "id": "kbd", "actions": actions}]})
        self.session.cmd("DELETE", "/actions")

    def suggestion(self, kind: str) -> list[str]:
        return wait_for(
            lambda: self.session.execute(
                """const l = document.querySelector('[data-testid="suggestion-list"]');
                   if (!l || l.dataset.kind !== arguments[0]) return null;
                   const rows = [...l.querySelectorAll('[role=option]')].map(o => o.textContent);
                   return rows.length ? rows : null;""",
                kind,
            ),
            timeout=10,
            message=f"{kind} suggestions",
        )

    def shot(self, name: str):
        self.page.screenshot(name)

    def messages(self, channel_id: str) -> list[dict]:
        return self.me.api("GET", f"/channels/{channel_id}/messages")["messages"]

    def last_message(self, channel_id: str, after: set[str]) -> dict:
        return wait_for(
            lambda: next((m for m in self.messages(channel_id) if m["id"] not in after and m.get("content") is not None), None),
            timeout=15,
            message="the sent message on the server",
        )

    # -- tests -----------------------------------------------------------------------------------

    def test_writes_mentions_with_formatting_and_sends_with_enter(self):
        s = self.session
        self.open_channel(self.channel["id"])
        before = {m["id"] for m in self.messages(self.channel["id"])}
        self.keys("Bonjour ")
        self.chord(CONTROL, "b")
        self.keys("tout")
        self.chord(CONTROL, "b")
        self.keys(" le monde @Luc")
        rows = self.suggestion("actor")
        self.assertTrue(any("Lucas" in r for r in rows), rows)
        self.shot("composer-suggestions-actors")
        # The list takes Enter: the highlighted person is chosen, nothing is sent.
        lucas_index = next(i for i, r in enumerate(rows) if "Lucas" in r)
        for _ in range(lucas_index):
            self.keys("\ue015")  # ArrowDown
        self.keys(ENTER)
        wait_for(lambda: s.execute("return !!document.querySelector('[data-type=mentionActor]')"), message="actor atom")
        self.keys("voir +")
        docs = self.suggestion("document")
        self.shot("composer-suggestions-documents")
        self.keys(ENTER)
        self.keys("dans #")
        self.suggestion("channel")
        self.shot("composer-suggestions-channels")
        self.keys(ENTER)
        self.keys("!")
        self.keys(ENTER)

        sent = self.last_message(self.channel["id"], before)
        content = sent["content"]
        self.assertTrue(content.startswith("Bonjour **tout** le monde @[Lucas Bernard]("), content)
        self.assertRegex(content, r"\) voir \+\[[^\]]+\]\([0-9a-f-]+\) dans #\[[^\]]+\]\([0-9a-f-]+\) !$")
        self.assertIn(docs[0].split("text/")[0].strip()[:3], content)
        # The composer is empty again and the message shows its three chips.
        wait_for(lambda: self.editor_text().strip() == "", message="composer reset")
        chips = wait_for(
            lambda: s.execute(
                """const row = [...document.querySelectorAll('[data-message-id]')].find(r => r.dataset.messageId === arguments[0]);
                   if (!row) return null;
                   const kinds = [...row.querySelectorAll('[data-mention-chip]')].map(c => c.dataset.mentionChip);
                   return kinds.length === 3 && row.querySelector('strong') ? kinds : null;""",
                sent["id"],
            ),
            timeout=15,
            message="the message rendered with chips and bold text",
        )
        self.assertEqual(sorted(chips), ["actor", "channel", "doc"])
        self.assertIsNone(s.execute("return localStorage.getItem(arguments[0])", f"norvex_draft_{self.channel['id']}"))

    def test_up_arrow_in_the_empty_composer_edits_the_newest_own_message(self):
        """Also one that came in live after the channel opened, with someone else's message after it."""
        s = self.session
        self.open_channel(self.channel["id"])
        mine = self.me.post_message(self.channel["id"], "Première version du compte rendu")
        theirs = Member(self.dev.url, OTHER).post_message(self.channel["id"], "Merci, je relis.")
        wait_for(lambda: s.execute("return !!document.querySelector(`[data-message-id='${arguments[0]}']`)", theirs["id"]),
                 timeout=15, message="both live messages shown")
        self.keys(ARROW_UP)
        inline = f'[data-message-id="{mine["id"]}"] [data-testid="inline-message-editor"] .ProseMirror'
        wait_for(lambda: s.execute("return document.querySelector(arguments[0])?.innerText ?? ''", inline).strip()
                 == "Première version du compte rendu", timeout=10, message="the own message open for editing")
        self.assertIsNone(s.execute("return document.querySelector(`[data-message-id='${arguments[0]}'] "
                                    "[data-testid=inline-message-editor]`)", theirs["id"]))
        s.cmd("POST", f"/element/{s.find(inline)}/value", {"text": " (corrigée)" + ENTER})
        wait_for(lambda: next(m for m in self.messages(self.channel["id"]) if m["id"] == mine["id"])["content"]
                 == "Première version du compte rendu (corrigée)", timeout=15, message="the edit saved on the server")

    def test_shift_enter_leaves_a_code_block_and_enter_sends_from_inside_one(self):
        self.open_channel(self.channel["id"])
        before = {m["id"] for m in self.messages(self.channel["id"])}
        self.keys("```sh ls -la")
        self.chord(SHIFT, ENTER)
        self.keys("fin")
        self.keys(ENTER)
        sent = self.last_message(self.channel["id"], before)
        self.assertEqual(sent["content"], "```sh\nls -la\n```\nfin")
        # Enter inside a code block sends instead of adding a code line.
        wait_for(lambda: self.editor_text().strip() == "", message="composer reset")
        before.add(sent["id"])
        self.keys("``` make")
        self.keys(ENTER)
        self.assertEqual(self.last_message(self.channel["id"], before)["content"], "```\nmake\n```")

    def test_drafts_follow_channel_switches_and_reach_the_drafts_page(self):
        s = self.session
        a, b = self.channel["id"], self.second["id"]
        self.open_channel(a)
        self.keys("brouillon pour A")
        wait_for(lambda: self.editor_text().strip() == "brouillon pour A", message="the text typed in A")
        # Switch at once, well inside the 500 ms save delay: A's draft is written on the way out.
        self.open_channel(b)
        self.assertEqual(s.execute("return localStorage.getItem(arguments[0])", f"norvex_draft_{a}"), "brouillon pour A")
        self.assertEqual(self.editor_text().strip(), "")
        self.keys("et pour B")
        time.sleep(0.8)
        self.assertEqual(s.execute("return localStorage.getItem(arguments[0])", f"norvex_draft_{b}"), "et pour B")
        self.open_channel(a)
        wait_for(lambda: self.editor_text().strip() == "brouillon pour A", message="A's draft restored")
        wait_for(lambda: s.execute("return !!document.querySelector('[data-testid=shortcut-drafts]')"), message="drafts shortcut")
        self.assertIn("Brouillons", s.execute("return document.querySelector('[data-testid=shortcut-drafts]').textContent"))
        s.click(s.find('[data-testid="shortcut-drafts"]'))
        wait_for(lambda: s.execute("return location.pathname") == "/drafts", message="drafts page")
        texts = wait_for(
            lambda: s.execute("return [...document.querySelectorAll('[data-testid^=draft-row-]')].map(r => r.textContent)"),
            message="draft rows",
        )
        self.assertTrue(any("et pour B" in t for t in texts), texts)

    def test_typing_reaches_the_other_member(self):
        other = Member(self.dev.url, OTHER)
        listener = CableListener(self.dev.url, other.token, self.channel["id"])
        self.addCleanup(listener.close)
        self.open_channel(self.channel["id"])
        time.sleep(0.5)
        self.keys("Je ré")
        event = wait_for(lambda: listener.heard("typing"), timeout=10, message="typing event")[0]
        self.assertEqual(event.get("userName") or event.get("data", {}).get("userName"), "Camille Martin")

    def test_the_other_member_typing_shows_under_the_messages(self):
        other = Member(self.dev.url, OTHER)
        self.open_channel(self.channel["id"])
        listener = CableListener(self.dev.url, other.token, self.channel["id"])
        self.addCleanup(listener.close)
        # The line is a live region that stays in place, empty while nobody types.
        typing_line = "return document.querySelector('[data-testid=typing-indicator]')?.textContent.trim() ?? ''"
        self.assertEqual(self.session.execute(typing_line), "")

        def shown():
            # A member's app repeats the signal while they type; entries fade after 5 s without one.
            listener.perform("typing")
            return self.session.execute(typing_line) or None

        text = wait_for(shown, timeout=15, interval=1.0, message="the typing line")
        self.assertIn("Lucas Bernard", text)
        self.assertIn("est en train d'écrire", text)
        self.shot("composer-typing-indicator")
        # Nobody typing any more: the line empties by itself.
        wait_for(lambda: self.session.execute(typing_line) == "", timeout=15, message="the typing line to fade")

    def test_uploads_in_parallel_with_progress_and_a_failed_one_left_out(self):
        s = self.session
        self.open_channel(self.channel["id"])
        before = {m["id"] for m in self.messages(self.channel["id"])}
        s.execute(
            """const input = document.querySelector('[data-testid=composer-file-input]');
               const dt = new DataTransfer();
               dt.items.add(new File([new Uint8Array(600000)], 'gros.bin', { type: 'application/octet-stream' }));
               dt.items.add(new File(['bonjour'], 'notes.txt', { type: 'text/plain' }));
               input.files = dt.files;
               input.dispatchEvent(new Event('change', { bubbles: true }));"""
        )
        wait_for(lambda: s.execute("return document.querySelectorAll('[data-testid=pending-attachment]').length") == 2,
                 message="two entries")
        # The first upload to arrive fails; both answers are held back long enough to watch.
        self.dev.fail(f"{API}/uploads", 500, count=1)
        self.dev.delay(f"{API}/uploads", 4000, count=2)
        self.keys("deux fichiers")
        self.keys(ENTER)
        progress = wait_for(
            lambda: s.execute(
                "const bars = [...document.querySelectorAll('[data-testid=pending-attachment] [role=progressbar]')];"
                "return bars.length === 2 && bars.every(b => b.getAttribute('aria-valuenow') === '100') ? bars.length : null"
            ),
            timeout=10,
            message="both uploads sent in full and waiting",
        )
        self.assertEqual(progress, 2)
        self.shot("composer-upload-progress")
        sent = self.last_message(self.channel["id"], before)
        self.assertEqual(sent["content"], "deux fichiers")
        self.assertEqual(len(sent.get("attachments") or []), 1, sent.get("attachments"))
        wait_for(lambda: s.execute("return document.querySelectorAll('[data-testid=pending-attachment]').length") == 0,
                 message="row emptied")

    def test_formatting_bar_document_picker_and_snippet_dialog(self):
        s = self.session
        self.open_channel(self.channel["id"])
        s.click(s.find('[data-testid="composer"] button[title="Mise en forme"]'))
        wait_for(lambda: s.execute("return !!document.querySelector('[data-testid=formatting-bar]')"), message="formatting bar")
        # "/" at the start of a block offers the commands; Escape closes the list.
        self.keys("/")
        self.assertEqual([r.split(" ")[0] for r in self.suggestion("command")], ["/planAfficher", "/actionsActions", "/statusStatut"])
        self.shot("composer-suggestions-commands")
        self.keys(ESCAPE)
        wait_for(lambda: s.execute("return !document.querySelector('[data-testid=suggestion-list]')"), message="list closed")
        self.keys("\ue003")  # Backspace
        self.keys("Une liste :")
        self.chord(SHIFT, ENTER)
        self.chord(CONTROL, SHIFT, "8")
        self.keys("premier point ")
        self.chord(CONTROL, "i")
        self.keys("important")
        pressed = s.execute(
            "return [...document.querySelectorAll('[data-testid=formatting-bar] [aria-pressed=true]')].map(b => b.title)"
        )
        self.assertEqual(sorted(pressed), ["Italique", "Liste à puces"])
        self.shot("composer-formatting-bar")

        s.click(s.find('[data-testid="composer"] button[title="Joindre un fichier"]'))
        s.execute("[...document.querySelectorAll('[role=menuitem]')].find(b => b.textContent === 'Choisir un document').click()")
        field = s.find('[data-testid="document-picker"] input')
        s.cmd("POST", f"/element/{field}/value", {"text": "a"})
        wait_for(lambda: s.execute("return document.querySelectorAll('[data-testid=document-picker] [data-testid=document-row]').length > 0"),
                 timeout=10, message="document search results")
        self.shot("composer-document-picker")
        s.execute("document.querySelector('[data-testid=document-picker] [data-testid=document-row]').click()")
        wait_for(lambda: s.execute("return document.querySelectorAll('[data-testid=pending-attachment]').length") == 1,
                 message="document attached")

        s.click(s.find('[data-testid="composer"] button[title="Joindre un fichier"]'))
        s.execute("[...document.querySelectorAll('[role=menuitem]')].find(b => b.textContent === 'Extrait de texte').click()")
        wait_for(lambda: s.execute("return document.activeElement?.tagName") == "TEXTAREA", message="snippet content focused")
        s.cmd("POST", f"/element/{s.find('[data-testid=snippet-dialog] textarea')}/value", {"text": f"# Notes{ENTER}- un"})
        s.cmd("POST", f"/element/{s.find('[data-testid=snippet-dialog] input')}/value", {"text": "notes-reunion"})
        self.shot("composer-snippet-dialog")
        s.execute("[...document.querySelectorAll('button')].find(b => b.textContent === 'Créer').click()")
        wait_for(lambda: s.execute("return document.querySelectorAll('[data-testid=pending-attachment]').length") == 2,
                 message="snippet attached")
        self.assertIn("notes-reunion", s.execute("return document.querySelector('[data-testid=attachment-row]').textContent"))


class DraftSurvivesACrash(unittest.TestCase):
    """kill -9 one second after the last keystroke, then start again on the same home."""

    def setUp(self):
        self.dev = DevServer("--seed", "demo")
        self.home = FakeHome()

    def tearDown(self):
        self.dev.stop()
        self.home.cleanup()

    def test_a_draft_typed_a_second_before_kill_is_restored(self):
        session, page = signed_in_client(self.home, self.dev.url, ME)
        try:
            channel = next(c for c in Member(self.dev.url, ME).api("GET", "/channels")["channels"] if c["channelType"] == "public")
            session.navigate(f"app://localhost/channels/{channel['id']}")
            wait_for(lambda: session.execute("return !!document.querySelector(arguments[0])", EDITOR), timeout=30, message="composer")
            session.cmd("POST", f"/element/{session.find(EDITOR)}/value", {"text": "à ne pas perdre"})
            time.sleep(1.0)
            pids = norvex_pids(self.home)
            self.assertTrue(pids, "the application process")
            for pid in pids:
                os.kill(pid, signal.SIGKILL)
        finally:
            session.close()

        session, page = start_client(self.home)
        try:
            page.wait_for_screen("signed-in-frame", timeout=40)
            session.navigate(f"app://localhost/channels/{channel['id']}")
            wait_for(
                lambda: (session.execute("return document.querySelector(arguments[0])?.innerText", EDITOR) or "").strip() == "à ne pas perdre",
                timeout=30,
                message="the draft restored after the crash",
            )
        finally:
            session.close()


if __name__ == "__main__":
    unittest.main()
