"""End-to-end tests of projects and the agents directory in the real executable against the
demo workspace: plans approved, rejected and modified, live progress to completion, and a
conversation started from the directory that the agent answers."""

import tempfile
import time
import unittest
from pathlib import Path

from harness import free_port, wait_for
from signin_support import DevServer, SignedInCase

ME = "camille.martin@norvex.demo"

CLICK_TEXT_JS = """
const [scope, text] = arguments;
const root = document.querySelector(scope) || document;
const el = [...root.querySelectorAll('button, [role=menuitem]')].find((b) => b.textContent.trim() === text);
if (el) el.click();
return !!el;
"""


class ProjectSession(SignedInCase):
    def setUp(self):
        self.data_dir = Path(tempfile.mkdtemp(prefix="norvex-e2e-db-"))
        # Projects step every 400 ms and wait 6 s for a person: live, yet quick.
        self.dev = DevServer("--seed", "demo", "--delay-scale", "0.1", "--port", str(free_port()),
                             "--data", str(self.data_dir / "ws.sqlite3"))
        self.sign_in(self.dev, ME)


    def click_text(self, text: str, scope: str = "body"):
        wait_for(lambda: self.js(CLICK_TEXT_JS, scope, text), timeout=15, message=f"the button {text!r}")

    def type_into(self, css: str, text: str):
        field = self.session.find(css)
        self.session.click(field)
        self.session.cmd("POST", f"/element/{field}/value", {"text": text})

    def bar_status(self):
        return self.js("const b = document.querySelector('[data-testid=project-bar]'); return b ? b.dataset.status : null;")

    def wait_bar(self, status: str, timeout: float = 30):
        wait_for(lambda: self.bar_status() == status, timeout=timeout, message=f"the project bar in {status}")

    def create_project(self, name: str, description: str, agent: str = "Aria") -> str:
        """Through the sidebar's new-item menu and the dialog; returns the new channel's id."""
        self.session.click(self.session.find("[data-new-item-toggle]"))
        wait_for(lambda: self.js("const b = document.querySelector('[data-testid=new-item-project]');"
                                 " if (b) b.click(); return !!b;"), timeout=10, message="the new-project entry")
        wait_for(lambda: self.js("return !!document.querySelector('[data-testid=project-agent]')"),
                 timeout=15, message="the agents of the dialog")
        self.js("[...document.querySelectorAll('[data-testid=project-agent]')]"
                ".find((b) => b.dataset.agentName === arguments[0]).click()", agent)
        self.type_into("[data-testid=project-name]", name)
        self.type_into("[data-testid=project-description]", description)
        if name.startswith("Bail Lyon"):
            self.shot("project-new-dialog")
        self.session.click(self.session.find("[data-testid=project-create]"))
        wait_for(lambda: "/channels/" in self.js("return location.href"), timeout=15, message="the new channel")
        wait_for(lambda: not self.js("return !!document.querySelector('[data-testid=new-project-dialog]')"),
                 timeout=5, message="the dialog to close")
        return self.js("return location.href.split('/channels/')[1].split(/[?#/]/)[0]")

    def ticket_statuses(self):
        return self.js("return [...document.querySelectorAll('[data-testid=ticket-row]')].map((r) => r.dataset.status)")

    def expand(self):
        if not self.js("return !!document.querySelector('[data-testid=ticket-list]')"):
            self.session.click(self.session.find("[data-testid=project-bar]"))
        wait_for(lambda: self.js("return !!document.querySelector('[data-testid=ticket-list]')"), timeout=5,
                 message="the ticket list")


class Projects(ProjectSession):
    def test_an_approved_plan_progresses_live_to_completion_and_the_bar_clears(self):
        channel = self.create_project("Bail Lyon", "Rédiger le bail commercial du local de Lyon")
        self.wait_bar("pending_approval")
        self.assertIn("En attente d'approbation", self.js(
            "return document.querySelector('[data-testid=project-bar]').textContent"))
        self.shot("project-bar-pending")
        self.expand()
        self.assertEqual(self.js("return [...document.querySelectorAll('[data-action]')].map((b) => b.dataset.action)"),
                         ["approve", "modify", "reject"])
        self.shot("project-tickets-pending")
        self.session.click(self.session.find("[data-action=approve]"))
        self.wait_bar("in_progress")
        # Progress arrives live: a ticket goes in progress, then the done count grows.
        wait_for(lambda: "in_progress" in self.ticket_statuses(), timeout=15, message="a ticket in progress")
        self.assertFalse(self.js("return !!document.querySelector('[data-action]')"),
                         "a running project offers no pause or cancel the server cannot carry out")
        self.shot("project-bar-progress")
        answered = False
        seen_done = set()

        def finished():
            nonlocal answered
            progress = self.js("const p = document.querySelector('[data-testid=project-progress]');"
                               " return p ? p.textContent : null;")
            if progress:
                seen_done.add(progress)
            if not answered and "awaiting_human" in (self.ticket_statuses() or []):
                # The ticket waiting for the person ends when they write in the channel.
                answered = True
                self.me.post_message(channel, "Voici le bail actuel et les diagnostics.")
            return self.bar_status() == "completed"

        wait_for(finished, timeout=90, interval=0.1, message="the project to complete")
        self.assertTrue(answered)
        self.assertGreaterEqual(len(seen_done), 3, f"progress seen live: {seen_done}")
        bar = self.js("return document.querySelector('[data-testid=project-bar]').textContent")
        self.assertIn("100%", bar)
        self.shot("project-bar-completed")
        self.assertTrue(all(s == "done" for s in self.ticket_statuses()))
        # The finished project's bar goes away a few seconds later.
        wait_for(lambda: self.bar_status() is None, timeout=10, message="the bar to clear")
        self.session.click(self.session.find("[data-testid=tab-projects]"))
        wait_for(lambda: self.js("return document.querySelectorAll('[data-testid=finished-project]').length") == 1,
                 timeout=10, message="the finished project in the projects tab")
        self.assertIn("Bail Lyon", self.js("return document.querySelector('[data-testid=finished-project]').textContent"))
        self.shot("project-panel-history")

    def test_a_plan_can_be_rejected_or_sent_back_for_changes(self):
        rejected = self.create_project("Bail refusé", "Un contrat de bail à rédiger")
        self.wait_bar("pending_approval")
        self.expand()
        self.session.click(self.session.find("[data-action=reject]"))
        wait_for(lambda: self.bar_status() is None, timeout=15, message="the rejected plan's bar to clear")
        listing = self.me.api("GET", f"/channels/{rejected}/projects")
        self.assertIsNone(listing["activeProject"])
        self.assertEqual([p["status"] for p in listing["completedProjects"]], ["archived"])

        self.create_project("Bail à revoir", "Un contrat de bail à rédiger")
        self.wait_bar("pending_approval")
        self.expand()
        before = len(self.ticket_statuses())
        self.session.click(self.session.find("[data-action=modify]"))
        # The agent proposes a revised plan: one more ticket, still waiting for approval.
        wait_for(lambda: len(self.ticket_statuses()) == before + 1, timeout=15, message="the revised plan")
        self.assertEqual(self.bar_status(), "pending_approval")
        self.assertIn("version 2", self.js("return document.querySelector('[data-testid=ticket-list]').textContent"))
        self.shot("project-plan-revised")


class AgentsDirectory(ProjectSession):
    def assert_names_readable(self):
        """Every agent's name shows whole, and so does its start button."""
        cut = self.js("""return [...document.querySelectorAll('[data-testid=agent-card]')].flatMap((card) =>
            [card.querySelector('[data-testid=agent-name]'), card.querySelector('[data-testid=agent-start]')]
              .filter((el) => el.scrollWidth > el.clientWidth + 1)
              .map((el) => card.dataset.agentName + ': ' + el.textContent));""")
        self.assertEqual(cut, [])

    def test_find_an_agent_and_start_a_conversation_it_answers(self):
        self.session.click(self.session.find("button[aria-label='Agents IA']"))
        wait_for(lambda: self.js("return document.querySelectorAll('[data-testid=agent-card]').length") >= 4,
                 timeout=15, message="the agents")
        names = self.js("return [...document.querySelectorAll('[data-testid=agent-card]')].map((c) => c.dataset.agentName)")
        self.assertIn("Nova", names)
        self.assert_names_readable()
        self.shot("agents-directory")
        self.session.cmd("POST", "/window/rect", {"width": 800, "height": 600})
        wait_for(lambda: self.js("return document.documentElement.clientWidth") <= 800, timeout=10,
                 message="the small window")
        self.assert_names_readable()
        self.shot("agents-directory-800x600")
        self.js("[...document.querySelectorAll('[data-testid=agent-card]')]"
                ".find((c) => c.dataset.agentName === 'Nova').querySelector('[data-testid=agent-start]').click()")
        wait_for(lambda: "/channels/" in self.js("return location.href"), timeout=15, message="the conversation")
        # The address changes first; the directory goes with the next drawing of the frame.
        wait_for(lambda: not self.js("return !!document.querySelector('[data-testid=agents-directory]')"),
                 timeout=5, message="the directory closed")
        channel = self.js("return location.href.split('/channels/')[1].split(/[?#/]/)[0]")
        wait_for(lambda: self.js("return !!document.querySelector('[data-testid=channel-view] .ProseMirror')"),
                 timeout=20, message="the composer")
        # The composer may be redrawn while the conversation loads: write once it is steady.
        time.sleep(1.0)
        self.session.click(self.session.find("[data-testid=channel-view] .ProseMirror"))
        field = self.session.find("[data-testid=channel-view] .ProseMirror")
        self.session.cmd("POST", f"/element/{field}/value", {"text": "Bonjour Nova, peux-tu m'aider ?"})
        self.session.cmd("POST", f"/element/{field}/value", {"text": "\ue007"})

        def answered():
            messages = self.me.api("GET", f"/channels/{channel}/messages")["messages"]
            replies = [m for m in messages if m.get("senderName") == "Nova"]
            if not replies:
                return None
            return self.js("return !!document.querySelector(`[data-message-id=\"${arguments[0]}\"]`)", replies[-1]["id"])

        wait_for(answered, timeout=30, message="the agent's answer in the window")
        self.shot("agents-conversation")


if __name__ == "__main__":
    unittest.main()
