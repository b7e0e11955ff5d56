"""End-to-end tests of missions in the real executable against the demo workspace: the running
mission followed live, an answer of every interaction kind, a wake, a cancel, and the mission
stream dropped mid-run with no event lost or doubled."""

import tempfile
import time
import unittest
from pathlib import Path

from harness import free_port, wait_for
from signin_support import DevServer, SignedInCase

ME = "camille.martin@norvex.demo"

RUNNING = "Veille concurrentielle facturation"
WAITING = "Audit SEO du site vitrine"
FINISHED = "Relecture du bail de Lyon"


class MissionSession(SignedInCase):
    # Mission steps every ~180 ms: a run goes from start to its question in seconds.
    DELAY_SCALE = "0.02"

    def setUp(self):
        self.data_dir = Path(tempfile.mkdtemp(prefix="norvex-e2e-db-"))
        self.dev = DevServer("--seed", "demo", "--delay-scale", self.DELAY_SCALE, "--port", str(free_port()),
                             "--data", str(self.data_dir / "ws.sqlite3"))
        self.sign_in(self.dev, ME)


    def mission_channel(self, name: str) -> dict:
        return next(c for c in self.me.api("GET", "/channels")["channels"] if c["name"] == name)

    def open_mission(self, name: str) -> dict:
        channel = wait_for(lambda: next((c for c in self.me.api("GET", "/channels")["channels"] if c["name"] == name), None),
                           timeout=10, message=f"the channel {name!r}")
        row = f'[data-testid="channel-row-{channel["id"]}"]'
        wait_for(lambda: self.js(f"return !!document.querySelector('{row}')"), timeout=20, message="the sidebar row")
        self.session.click(self.session.find(row))
        wait_for(lambda: self.js("return !!document.querySelector('[data-testid=mission-view]')"), timeout=20,
                 message="the mission view")
        return channel

    def status(self) -> str:
        return self.js("return document.querySelector('[data-testid=mission-view]').dataset.status")

    def wait_status(self, status: str, timeout: float = 60):
        wait_for(lambda: self.status() == status, timeout=timeout, interval=0.1, message=f"the mission {status}")

    def event_count(self) -> int:
        return int(self.js("return document.querySelector('[data-testid=mission-event-count]').textContent"))

    def card(self, kind: str, timeout: float = 120):
        wait_for(lambda: self.js("return !!document.querySelector(`[data-testid=interaction-card][data-kind=${arguments[0]}]`)", kind),
                 timeout=timeout, interval=0.1, message=f"the {kind} card")

    def click(self, css: str):
        self.session.click(self.session.find(css))

    def click_button(self, text: str, scope: str = "[data-testid=mission-view]"):
        ok = self.js("const el = [...document.querySelector(arguments[0]).querySelectorAll('button')]"
                     ".find((b) => b.textContent.trim() === arguments[1]); if (el) el.click(); return !!el;", scope, text)
        self.assertTrue(ok, f"button {text!r}")

    def answer_text(self, text: str):
        field = self.session.find("[data-testid=interaction-card] [data-testid=interaction-text]")
        self.session.click(field)
        self.session.cmd("POST", f"/element/{field}/value", {"text": text})
        self.click_button("Répondre", "[data-testid=interaction-card]")

    def server_events(self, mission_id: str) -> list:
        return self.me.api("GET", f"/missions/{mission_id}/stream")["events"]

    def assert_holds_every_event_once(self, mission_id: str):
        # The view counts the events it holds; at rest it must equal the server's backlog.
        wait_for(lambda: self.event_count() == len(self.server_events(mission_id)), timeout=15,
                 message="the view to hold the server's events")
        self.assertEqual(self.event_count(), len({e["seq"] for e in self.server_events(mission_id)}))

    def narrow(self, width: int = 800, height: int = 600):
        """Resizes the window below the flight panel's width and waits for the narrow layout."""
        self.session.cmd("POST", "/window/rect", {"width": width, "height": height})
        wait_for(lambda: self.js("return !document.querySelector('[data-testid=flight-panel]')"), timeout=10,
                 message="the narrow layout")

    def failure_text(self) -> str | None:
        return self.js("const f = document.querySelector('[data-testid=mission-failure]'); return f ? f.textContent : null;")

    def narrative_kinds(self) -> list:
        return self.js("return [...document.querySelectorAll('[data-testid=narrative-entry]')].map((e) => e.dataset.kind)")


class RunningMission(MissionSession):
    # Slow enough that the seeded running mission is still at work once the window is signed in.
    DELAY_SCALE = "0.08"

    def test_running_mission_live_confirm_link_and_delivery(self):
        channel = self.open_mission(RUNNING)
        mission_id = channel["metadata"]["mission"]["mission_id"]
        wait_for(lambda: self.js("return !!document.querySelector('[data-testid=mission-live]')"), timeout=20,
                 message="the live mark")
        first = self.event_count()
        wait_for(lambda: self.event_count() > first + 3, timeout=20, message="events arriving live")
        self.shot("mission-running-wide")
        self.card("confirm")
        self.wait_status("needs_input")
        self.shot("mission-waiting-wide")
        self.assert_holds_every_event_once(mission_id)
        self.click_button("Oui", "[data-testid=interaction-card]")
        # The answer starts a new run; the view follows it and gets asked for a link.
        self.card("link")
        self.answer_text("https://partage.exemple.fr/dossiers/veille")
        self.wait_status("done")
        wait_for(lambda: "email_delivery" in self.narrative_kinds() and "pulse_delivery" in self.narrative_kinds(),
                 timeout=10, message="the deliveries")
        self.assertTrue(self.js("return !!document.querySelector('[data-testid=mission-result]')"))
        self.assertNotIn("prepared_reply", self.narrative_kinds(), "the emailed reply is not shown as prepared")
        result = self.js("return document.querySelector('[data-testid=mission-result]').textContent")
        self.assertNotIn("<reponse>", result)
        self.assertNotIn("cordialementdirection", result.replace(" ", ""))
        self.assert_holds_every_event_once(mission_id)
        self.shot("mission-done-wide")

    def test_cancel_a_running_mission(self):
        self.open_mission(RUNNING)
        wait_for(lambda: self.status() == "running", timeout=20, message="the running status")
        self.click_button("Annuler")
        self.wait_status("cancelled", timeout=10)
        self.assertTrue(self.js("return [...document.querySelectorAll('[data-testid=mission-view] button')]"
                                ".some((b) => b.textContent.trim() === 'Réveiller')"))
        self.shot("mission-cancelled-wide")

    def test_dropped_stream_loses_and_doubles_nothing(self):
        channel = self.open_mission(RUNNING)
        mission_id = channel["metadata"]["mission"]["mission_id"]
        wait_for(lambda: self.js("return !!document.querySelector('[data-testid=mission-live]')"), timeout=20,
                 message="the live mark")
        for _ in range(2):
            time.sleep(0.8)
            self.dev.control("POST", "/__test__/drop_connections")
        self.card("confirm")
        self.assert_holds_every_event_once(mission_id)

class FailedMission(MissionSession):
    def test_a_run_that_fails_shows_its_error_and_offers_only_what_can_work(self):
        channel = self.open_mission(WAITING)
        mission_id = channel["metadata"]["mission"]["mission_id"]
        self.card("choice")
        self.dev.control("POST", "/__test__/missions/fail",
                         {"mission_id": mission_id, "error": "Le bac à sable a dépassé son quota de calcul."})
        self.wait_status("failed", timeout=15)
        failure = wait_for(self.failure_text, timeout=10, message="the failure notice")
        self.assertIn("La mission a échoué", failure)
        self.assertIn("Le bac à sable a dépassé son quota de calcul.", failure)
        self.assertEqual(self.js("return document.querySelector('[data-testid=mission-status]').textContent.trim()"), "Échec")
        # The failed run's question is withdrawn: no answer the server would refuse is offered.
        wait_for(lambda: not self.js("return !!document.querySelector('[data-testid=interaction-card]')"), timeout=10,
                 message="the withdrawn question to go")
        buttons = self.js("return [...document.querySelectorAll('[data-testid=mission-view] header button')]"
                          ".map((b) => b.textContent.trim())")
        self.assertNotIn("Annuler", buttons)
        self.assertIn("Réveiller", buttons)
        self.assertFalse(self.js("return !!document.querySelector('[data-testid=mission-live]')"))
        self.assertFalse(self.js("return document.querySelector('[data-testid=composer] .ProseMirror')"
                                 ".getAttribute('contenteditable') === 'false'"), "the composer can still wake it")
        self.assert_holds_every_event_once(mission_id)
        self.shot("mission-failed-wide")
        self.narrow()
        self.assertIsNotNone(self.failure_text())
        self.shot("mission-failed-narrow")

        # Reopened from its backlog, the failure reads the same; waking starts a new run.
        self.session.navigate("app://localhost/")
        self.open_mission(WAITING)
        wait_for(lambda: "quota de calcul" in (self.failure_text() or ""), timeout=15,
                 message="the failure read from the backlog")
        self.click_button("Réveiller")
        wait_for(lambda: self.status() not in ("failed", ""), timeout=30, message="a new run")
        wait_for(lambda: self.failure_text() is None, timeout=10, message="the notice to go with the new run")


class LongTitle(MissionSession):
    def test_a_long_mission_title_in_a_narrow_window_keeps_the_header_usable(self):
        me = self.me.api("GET", "/me")
        title = ("Analyse comparative des conditions générales de vente de l'ensemble des fournisseurs "
                 "régionaux pour le renouvellement des contrats")
        self.dev.control("POST", "/__test__/missions", {"owner_id": me["id"], "title": title, "theme": "veille",
                                                       "gap_ms": 20000})
        self.session.cmd("POST", "/window/rect", {"width": 800, "height": 600})
        self.open_mission(title)
        wait_for(lambda: self.status() == "running", timeout=30, message="the running status")
        # Every control of the header stays inside the window.
        overflow = self.js("""
            const header = document.querySelector('[data-testid=mission-view] header');
            const limit = document.documentElement.clientWidth;
            return [...header.querySelectorAll('button, [data-testid=mission-status]')]
              .filter((el) => el.getBoundingClientRect().right > limit)
              .map((el) => el.textContent.trim());""")
        self.assertEqual(overflow, [])
        self.assertTrue(self.js("return [...document.querySelectorAll('[data-testid=mission-view] header button')]"
                                ".some((b) => b.textContent.trim() === 'Annuler')"))
        self.shot("mission-long-title-narrow")


class Missions(MissionSession):
    def test_choice_answer_of_the_waiting_mission(self):
        channel = self.open_mission(WAITING)
        mission_id = channel["metadata"]["mission"]["mission_id"]
        self.card("choice")
        self.click("[data-testid=interaction-card] [data-value=performances]")
        self.click("[data-testid=interaction-card] [data-value=liens]")
        self.click_button("Valider", "[data-testid=interaction-card]")
        self.wait_status("done")
        answers = [e for e in self.server_events(mission_id) if e["type"] == "message" and e.get("role") == "user"]
        self.assertIn("Performances, Liens cassés", answers[-1]["message"])
        # The audit's reply went out by email: a delivery, not a prepared reply.
        wait_for(lambda: "email_delivery" in self.narrative_kinds(), timeout=10, message="the email delivery")
        self.assertNotIn("prepared_reply", self.narrative_kinds())
        self.assert_holds_every_event_once(mission_id)

    def test_wake_a_finished_mission_and_answer_its_question(self):
        channel = self.open_mission(FINISHED)
        mission_id = channel["metadata"]["mission"]["mission_id"]
        self.wait_status("done")
        # The bail's reply was not emailed: it stays a prepared reply with its copy line.
        self.assertIn("prepared_reply", self.narrative_kinds())
        self.click_button("Réveiller")
        self.card("question")
        self.answer_text("Ajouter une clause de révision annuelle")
        self.wait_status("done")
        runs = {e["run_id"] for e in self.server_events(mission_id)}
        self.assertGreaterEqual(len(runs), 4)
        self.assert_holds_every_event_once(mission_id)

    def test_narrow_window(self):
        self.open_mission(WAITING)
        self.card("choice")
        self.narrow(800, 700)
        self.shot("mission-waiting-narrow")


if __name__ == "__main__":
    unittest.main()
