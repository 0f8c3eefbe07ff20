"""The scripted match: phases, cues, NECTAR counts, and the demo run with four scripted robots."""

import asyncio
import logging
import time
from typing import Dict, Optional, Protocol

from errors import ApiError
from lobby import ORDER

log = logging.getLogger("match_server.match")

# One scripted match: (cue, phase from this cue on or None to keep the phase, seconds to the next step).
# The times are scaled by the server's match-seconds scale.
MATCH_SCRIPT = (
    ("CountdownStart", "countdown", 3.0),
    ("AutoStart", "auto", 6.0),
    ("AutoEnd", None, 1.0),
    ("TeleopStart", "teleop", 8.0),
    ("EndgameUnlocked", "endgame", 4.0),
    ("Final20", None, 4.0),
    ("MatchEnd", "ended", 2.0),
    ("Settled", None, 0.0),
)

# Phases in which a driver may enter NECTAR.
NECTAR_PHASES = ("teleop", "endgame")
k_nectar_per_match = 3
k_demo_auto = "scripted path"


class MatchListener(Protocol):
    """Where the director's news goes (the WebRTC session hub)."""

    def send_cue(self, cue: str) -> None: ...
    def send_notice(self, text: str, station: Optional[str] = None) -> None: ...
    def state_changed(self) -> None: ...


class MatchDirector:
    def __init__(self, listener: MatchListener, seconds_scale: float = 1.0):
        self.listener = listener
        self.seconds_scale = seconds_scale
        self.phase = "lobby"
        self.demo = False
        self.nectar_left: Dict[str, int] = {}
        self.notice: Dict[str, str] = {}
        self._task: Optional[asyncio.Task] = None
        self._started = 0.0
        self._restock()

    # --- what others read -------------------------------------------------------------------

    @property
    def running(self) -> bool:
        return self._task is not None and not self._task.done()

    def auto_setting(self) -> Optional[str]:
        return k_demo_auto if self.demo else None

    def demo_seconds(self) -> Optional[float]:
        """Seconds since the demo run began (the scripted robots move with it), None without a demo."""
        return time.monotonic() - self._started if self.demo else None

    def nectar_state(self, station: str) -> dict:
        left = self.nectar_left[station]
        allowed = left if self.phase in NECTAR_PHASES else 0
        return {"type": "state", "nectar_allowed": allowed, "nectar_left": left,
                "notice": self.notice[station]}

    # --- commands ---------------------------------------------------------------------------

    def start(self, demo: bool = False) -> None:
        if self.running:
            raise ApiError(409, "A demo match is running" if self.demo else "A match is already running")
        self._restock()
        self.demo = demo
        self._started = time.monotonic()
        self._task = asyncio.get_running_loop().create_task(self._run())
        if demo:
            self.listener.send_notice("Demo match: four scripted robots on the field")

    def stop_demo(self) -> None:
        if not (self.running and self.demo):
            raise ApiError(409, "No demo match is running")
        self._abort()
        self.listener.send_notice("Demo stopped")
        self.listener.send_cue("Reset")
        self.listener.state_changed()

    def reset(self) -> None:
        self._abort()
        self.listener.send_cue("Reset")
        self.listener.send_cue("Staged")
        self.listener.state_changed()

    def enter_nectar(self, station: str) -> None:
        if self.phase not in NECTAR_PHASES:
            self.listener.send_notice("NECTAR is closed in this phase", station)
            return
        if self.nectar_left[station] <= 0:
            self.listener.send_notice("No NECTAR left", station)
            return
        self.nectar_left[station] -= 1
        self.notice[station] = f"{station} entered NECTAR ({self.nectar_left[station]} left)"
        self.listener.state_changed()

    def shutdown(self) -> None:
        if self._task is not None:
            self._task.cancel()
            self._task = None

    # --- the script -------------------------------------------------------------------------

    def _restock(self) -> None:
        self.nectar_left = {name: k_nectar_per_match for name in ORDER}
        self.notice = {name: "" for name in ORDER}

    def _abort(self) -> None:
        self.shutdown()
        self.phase = "lobby"
        self.demo = False
        self._restock()

    async def _run(self) -> None:
        try:
            for cue, phase, seconds in MATCH_SCRIPT:
                if phase is not None:
                    self.phase = phase
                self.listener.send_cue(cue)
                self.listener.state_changed()
                await asyncio.sleep(seconds * self.seconds_scale)
        except Exception:
            log.exception("match script failed")
        finally:
            if asyncio.current_task() is self._task:
                self.demo = False
