"""The WebRTC side: one peer connection per driver view, with the station's test-pattern video,
the "input" channel (gamepad packets, echoed) and the "events" channel (match messages)."""

import asyncio
import itertools
import json
import logging
import re
from dataclasses import dataclass, field
from typing import Dict, Optional, Set

import aioice.ice
from aiortc import RTCConfiguration, RTCPeerConnection, RTCSessionDescription

from errors import ApiError
from lobby import ORDER
from pattern import TestPatternTrack

log = logging.getLogger("match_server.rtc")

k_loopback = "127.0.0.1"
# A page that vanished without closing is noticed after a few failed consent checks.
k_consent_interval_s = 1
k_consent_failures = 3
k_max_events_text = 4096

k_packet_size = 22
k_packet_kind = 0xB2
k_pad_numbers = (1, 2)


def use_loopback_ice() -> None:
    """Candidates on 127.0.0.1 only, and a quick end to sessions whose peer has gone.

    aioice leaves the loopback address out of its host candidates, so it is told to use that one
    address alone: no candidate of any other interface ever reaches an answer.
    """
    aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: [k_loopback]
    aioice.ice.CONSENT_INTERVAL = k_consent_interval_s
    aioice.ice.CONSENT_FAILURES = k_consent_failures


def check_offer(sdp: str) -> None:
    """Refuses an offer without a video section we can send on, a data-channel section, or the
    ICE credentials and DTLS fingerprint that a connection needs."""
    sections = re.split(r"\r?\n(?=m=)", sdp.strip())
    video = [s for s in sections if s.startswith("m=video ")]
    data = [s for s in sections if s.startswith("m=application ") and "webrtc-datachannel" in s]
    if not sections[0].startswith("v=0"):
        raise ApiError(400, "The offer is not an SDP text")
    if not video:
        raise ApiError(400, "The offer has no video section")
    if not any(not section.startswith("m=video 0 ") and
               not re.search(r"^a=(sendonly|inactive)\s*$", section, re.M) for section in video):
        raise ApiError(400, "The offer's video section does not receive")
    if not data:
        raise ApiError(400, "The offer has no data-channel section")
    for needed in ("a=ice-ufrag:", "a=ice-pwd:", "a=fingerprint:"):
        if needed not in sdp:
            raise ApiError(400, f"The offer has no {needed[2:-1]}")


def is_input_packet(data) -> bool:
    return (isinstance(data, bytes) and len(data) == k_packet_size and data[0] == k_packet_kind
            and data[1] in k_pad_numbers)


class InputLog:
    """The last input packet and the packet count of each pad of each station."""

    def __init__(self):
        self._last: Dict[str, Dict[int, bytes]] = {}
        self._count: Dict[str, Dict[int, int]] = {}
        self.clear()

    def clear(self) -> None:
        self._last = {name: {} for name in ORDER}
        self._count = {name: {} for name in ORDER}

    def record(self, station: str, packet: bytes) -> None:
        pad = packet[1]
        self._last[station][pad] = packet
        self._count[station][pad] = self._count[station].get(pad, 0) + 1

    def report(self) -> dict:
        return {
            name: {str(pad): {"hex": packet.hex(), "count": self._count[name][pad]}
                   for pad, packet in sorted(pads.items())}
            for name, pads in self._last.items()
        }


def compact(message: dict) -> str:
    return json.dumps(message, separators=(",", ":"))


_session_ids = itertools.count(1)


@dataclass(eq=False)
class Session:
    username: str
    station: str
    spectate: bool
    pc: RTCPeerConnection
    track: TestPatternTrack
    id: int = field(default_factory=lambda: next(_session_ids))
    events: Optional[object] = None
    last_state: Optional[dict] = None
    connected: bool = False
    closed: bool = False
    timeout: Optional[asyncio.Task] = None

    @property
    def events_open(self) -> bool:
        return self.events is not None and self.events.readyState == "open"

    def send_event(self, message: dict) -> None:
        if not self.events_open:
            return
        try:
            self.events.send(compact(message))
        except Exception:  # a channel closing under us: the session's own close follows
            log.debug("session %d: events send failed", self.id, exc_info=True)


class SessionHub:
    """All live driver-view sessions; receives the match director's news and passes it on."""

    def __init__(self, state, config):
        self.state = state
        self.config = config
        self.sessions: Set[Session] = set()
        self.inputs = InputLog()
        self._tasks: Set[asyncio.Task] = set()
        use_loopback_ice()

    # --- what the lobby shows ---------------------------------------------------------------

    def connected_stations(self) -> list:
        live = {s.station for s in self.sessions if s.connected and not s.closed}
        return [name for name in ORDER if name in live]

    # --- match news -------------------------------------------------------------------------

    def send_cue(self, cue: str) -> None:
        for session in list(self.sessions):
            session.send_event({"type": "cue", "cue": cue})

    def send_notice(self, text: str, station: Optional[str] = None) -> None:
        for session in list(self.sessions):
            if station is None or session.station == station:
                session.send_event({"type": "notice", "text": text})

    def state_changed(self) -> None:
        for session in list(self.sessions):
            self._push_state(session)

    def _push_state(self, session: Session) -> None:
        if not session.events_open:
            return
        message = self.state.director.nectar_state(session.station)
        if message != session.last_state:
            session.last_state = message
            session.send_event(message)

    # --- opening and closing ----------------------------------------------------------------

    async def answer_offer(self, username: str, station: str, spectate: bool, sdp: str) -> str:
        if len(self.sessions) >= self.config.max_sessions:
            raise ApiError(503, "Too many open driver views")
        if sum(s.username == username for s in self.sessions) >= self.config.max_sessions_per_user:
            raise ApiError(429, "You have too many open driver views; close one first")
        check_offer(sdp)
        director_status = lambda: (self.state.director.phase, self.state.director.demo_seconds())
        pc = RTCPeerConnection(RTCConfiguration(iceServers=[]))
        session = Session(username, station, spectate, pc, TestPatternTrack(station, director_status))
        self.sessions.add(session)
        try:
            self._watch(session)
            try:
                await pc.setRemoteDescription(RTCSessionDescription(sdp=sdp, type="offer"))
            except Exception as exc:
                raise ApiError(400, f"The offer cannot be used: {exc}") from None
            pc.addTrack(session.track)
            await pc.setLocalDescription(await pc.createAnswer())
            answer = pc.localDescription.sdp
            if f" {k_loopback} " not in answer:
                raise ApiError(500, "No loopback candidate could be gathered")
        except BaseException:
            await self.close_session(session)
            raise
        self._watch_transports(session)
        session.timeout = self._spawn(self._close_unless_connected(session))
        log.info("session %d: %s %s as %s", session.id, "watching" if spectate else "driving",
                 station, username)
        return answer

    def _watch(self, session: Session) -> None:
        pc = session.pc

        @pc.on("datachannel")
        def on_datachannel(channel) -> None:
            if channel.label == "input":
                channel.on("message", lambda message: self._on_input(session, channel, message))
            elif channel.label == "events":
                session.events = channel
                channel.on("message", lambda message: self._on_event(session, message))
                self._push_state(session)

        @pc.on("connectionstatechange")
        def on_state() -> None:
            if pc.connectionState == "connected":
                session.connected = True
            elif pc.connectionState in ("failed", "closed"):
                self._spawn(self.close_session(session))

    def _watch_transports(self, session: Session) -> None:
        # The peer connection keeps saying "connected" after the page has gone; the DTLS
        # transport knows better, so its end closes the whole session.
        pc = session.pc
        transports = {t.sender.transport for t in pc.getTransceivers()}
        if pc.sctp is not None:
            transports.add(pc.sctp.transport)
        for transport in transports:
            def on_dtls_state(transport=transport) -> None:
                if transport.state in ("closed", "failed"):
                    self._spawn(self.close_session(session))
            transport.on("statechange", on_dtls_state)

    async def _close_unless_connected(self, session: Session) -> None:
        await asyncio.sleep(self.config.connect_timeout)
        if not session.connected:
            log.info("session %d: never connected, closing", session.id)
            await self.close_session(session)

    async def close_session(self, session: Session) -> None:
        if session.closed:
            return
        session.closed = True
        self.sessions.discard(session)
        if session.timeout is not None and session.timeout is not asyncio.current_task():
            session.timeout.cancel()
        session.track.stop()
        try:
            await session.pc.close()
        except Exception:
            log.debug("session %d: close failed", session.id, exc_info=True)
        log.info("session %d: closed", session.id)

    async def close_all(self) -> None:
        await asyncio.gather(*(self.close_session(s) for s in list(self.sessions)))

    def _spawn(self, coro) -> asyncio.Task:
        task = asyncio.get_running_loop().create_task(coro)
        self._tasks.add(task)
        task.add_done_callback(self._tasks.discard)
        return task

    # --- channel messages -------------------------------------------------------------------

    def _on_input(self, session: Session, channel, message) -> None:
        if not isinstance(message, bytes):
            return  # text has no place on this channel
        try:
            channel.send(message)
        except Exception:
            log.debug("session %d: echo failed", session.id, exc_info=True)
        if (is_input_packet(message) and not session.spectate
                and self.state.lobby.holds(session.username, session.station)):
            self.inputs.record(session.station, message)

    def _on_event(self, session: Session, message) -> None:
        if not isinstance(message, str) or len(message) > k_max_events_text:
            return
        try:
            body = json.loads(message)
        except (ValueError, RecursionError):
            return
        if not isinstance(body, dict) or body.get("type") != "enter_nectar":
            return
        if session.spectate or not self.state.lobby.holds(session.username, session.station):
            session.send_event({"type": "notice", "text": "Only the station's driver can enter NECTAR"})
            return
        self.state.director.enter_nectar(session.station)
