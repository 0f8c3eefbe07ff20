"""Driver-view sessions of the stand-in server: video, the "input" and "events" channels, refusals,
and the end of sessions whose page has gone."""

import asyncio
import json
import re
import struct
import unittest

import numpy as np

from support import ServerConfig, ServerTestCase  # noqa: I001 (sets the import path first)
from peer import PagePeer, candidate_addresses

CUES = ["CountdownStart", "AutoStart", "AutoEnd", "TeleopStart", "EndgameUnlocked", "Final20",
        "MatchEnd", "Settled"]


def packet(pad: int, seq: int, lx: float = 0.0, buttons: int = 0) -> bytes:
    """An input packet as the page builds it (send time 1000 ms, lx and buttons set)."""
    return struct.pack("<BBHIhhhhhhH", 0xB2, pad, seq, 1000, round(lx * 32767), 0, 0, 0, 0, 0,
                       buttons)


class SessionTestCase(ServerTestCase):
    async def asyncSetUp(self):
        await super().asyncSetUp()
        self.peers = []
        self.alice, self.bob = await self.login("alice"), await self.login("bob")

    async def asyncTearDown(self):
        for peer in self.peers:
            await peer.close()
        await super().asyncTearDown()

    async def opened(self, token: str, watch: str = None) -> PagePeer:
        peer = PagePeer()
        self.peers.append(peer)
        await peer.open(self, token, watch)
        return peer

    async def driving(self, station: str = "Red1") -> PagePeer:
        await self.ok("POST", "/api/slot", {"slot": station}, self.alice)
        return await self.opened(self.alice)

    async def inputs(self) -> dict:
        return await self.call_test_endpoint("GET", "/api/test/inputs")

    async def connected(self) -> list:
        return (await self.ok("GET", "/api/lobby", token=self.bob))["connected"]

    async def wait_until_connected(self, expected: list, timeout: float = 10.0) -> None:
        deadline = asyncio.get_running_loop().time() + timeout
        while (now := await self.connected()) != expected:
            if asyncio.get_running_loop().time() > deadline:
                self.fail(f"connected stays {now}, expected {expected}")
            await asyncio.sleep(0.05)


class DrivingTest(SessionTestCase):
    async def test_answer_video_echo_and_recorded_input(self):
        peer = await self.driving("Red1")
        addresses = candidate_addresses(peer.answer)
        self.assertTrue(addresses)
        self.assertEqual(set(addresses), {"127.0.0.1"})

        first = await peer.frame()
        self.assertEqual((first.width, first.height), (640, 360))
        for _ in range(20):
            later = await peer.frame()
        moved = np.abs(first.to_ndarray(format="gray").astype(int) -
                       later.to_ndarray(format="gray").astype(int))
        self.assertGreater(int((moved > 64).sum()), 100, "the picture does not move")

        pad1, pad2 = packet(1, 5, lx=0.5, buttons=129), packet(2, 6, lx=-1.0)
        for sent in (pad1, pad1, pad2):
            peer.input.send(sent)
            self.assertEqual(await peer.echo(), sent)
        self.assertEqual(await self.inputs(), {
            "Red1": {"1": {"hex": pad1.hex(), "count": 2}, "2": {"hex": pad2.hex(), "count": 1}},
            "Red2": {}, "Blue1": {}, "Blue2": {}})
        self.assertEqual(await self.connected(), ["Red1"])

    async def test_malformed_input_is_dropped_and_the_session_goes_on(self):
        peer = await self.driving("Blue1")
        # Binary messages of any shape come back unchanged, but only packets are recorded.
        for odd in [b"\xb2\x01", packet(1, 0)[:21], packet(1, 0) + b"\0", b"\xb3" + packet(1, 0)[1:],
                    b"\xb2\x00" + packet(1, 0)[2:], b"\xb2\x03" + packet(1, 0)[2:], bytes(400)]:
            with self.subTest(odd=odd[:4]):
                peer.input.send(odd)
                self.assertEqual(await peer.echo(), odd)
        peer.input.send("text is not a packet")
        good = packet(1, 7)
        peer.input.send(good)
        self.assertEqual(await peer.echo(), good)  # the text got no echo
        self.assertEqual((await self.inputs())["Blue1"], {"1": {"hex": good.hex(), "count": 1}})

    async def test_packets_count_only_while_the_driver_holds_the_station(self):
        peer = await self.driving("Red2")
        await self.ok("POST", "/api/slot", {"slot": None}, self.alice)
        peer.input.send(packet(1, 1))
        await peer.echo()  # still echoed
        self.assertEqual((await self.inputs())["Red2"], {})

    async def test_closed_page_leaves_the_lobby_at_once(self):
        peer = await self.driving("Red1")
        await self.wait_until_connected(["Red1"])
        await peer.close()
        await self.wait_until_connected([], timeout=3.0)
        self.assertEqual(self.state.hub.sessions, set())

    async def test_vanished_page_is_noticed_by_consent_checks(self):
        peer = await self.driving("Red1")
        await self.wait_until_connected(["Red1"])
        # Drop the page's sockets without a word to the server, as a killed browser would.
        await peer.pc.sctp.transport.transport._connection.close()
        await self.wait_until_connected([], timeout=15.0)
        self.assertEqual(self.state.hub.sessions, set())

    async def test_test_reset_closes_every_session(self):
        peer = await self.driving("Red1")
        watcher = await self.opened(self.bob, watch="Red1")
        await self.call_test_endpoint("POST", "/api/test/reset")
        self.assertEqual(self.state.hub.sessions, set())
        for p in (peer, watcher):
            await p.wait_for(lambda: p.pc.connectionState == "closed"
                             or p.input.readyState == "closed", "the session to end")


class WatchingTest(SessionTestCase):
    async def test_watcher_gets_video_and_echoes_but_does_not_drive(self):
        await self.ok("POST", "/api/slot", {"slot": "Blue2"}, self.alice)
        watcher = await self.opened(self.bob, watch="Blue2")  # bob holds no station
        frame = await watcher.frame()
        self.assertEqual((frame.width, frame.height), (640, 360))
        sent = packet(1, 3)
        watcher.input.send(sent)
        self.assertEqual(await watcher.echo(), sent)
        self.assertEqual((await self.inputs())["Blue2"], {})
        self.assertEqual(await self.connected(), ["Blue2"])
        self.assertEqual((await watcher.event())["type"], "state")
        watcher.send_event({"type": "enter_nectar"})
        self.assertEqual((await watcher.event_of_type("notice"))["type"], "notice")
        self.assertEqual(self.state.director.nectar_left["Blue2"], 3)


class EventsTest(SessionTestCase):
    async def test_state_on_open_and_on_nectar(self):
        peer = await self.driving("Red1")
        self.assertEqual(await peer.event(), {"type": "state", "nectar_allowed": 0,
                                              "nectar_left": 3, "notice": ""})
        peer.send_event({"type": "enter_nectar"})  # closed in the lobby
        self.assertEqual((await peer.event())["type"], "notice")

        self.state.director.phase = "teleop"
        self.state.hub.state_changed()
        self.assertEqual((await peer.event())["nectar_allowed"], 3)
        peer.send_event({"type": "enter_nectar"})
        state = await peer.event()
        self.assertEqual((state["nectar_allowed"], state["nectar_left"]), (2, 2))
        self.assertIn("Red1", state["notice"])

    async def test_malformed_events_are_dropped(self):
        peer = await self.driving("Red1")
        await peer.event()  # the opening state
        self.state.director.phase = "teleop"
        for odd in [b"\x01\x02", "not json", "null", "[]", "5", '{"type": 5}', '{"type": "cue"}',
                    '{"type": "enter_nectar"' + " " * 5000 + "}", "[" * 2000 + "]" * 2000, ""]:
            peer.send_event(odd)
        peer.send_event({"type": "enter_nectar", "extra": True})
        state = await peer.event()
        self.assertEqual((state["type"], state["nectar_left"]), ("state", 2))

    async def test_match_start_and_reset_send_the_cues_in_order(self):
        driver = await self.driving("Red1")
        watcher = await self.opened(self.bob, watch="Blue1")
        await self.ok("POST", "/api/match", {"cmd": "start"}, self.bob)
        for peer in (driver, watcher):
            cues, states = [], []
            while not cues or cues[-1] != "Settled":
                message = await peer.event()
                if message["type"] == "cue":
                    cues.append(message["cue"])
                elif message["type"] == "state":
                    states.append(message)
            self.assertEqual(cues, CUES)
            self.assertIn(3, [s["nectar_allowed"] for s in states])  # NECTAR opened in teleop
        await self.ok("POST", "/api/match", {"cmd": "reset"}, self.alice)
        resets = [(await driver.event_of_type("cue"))["cue"] for _ in range(2)]
        self.assertEqual(resets, ["Reset", "Staged"])

    async def test_demo_sends_a_notice_and_the_cues(self):
        watcher = await self.opened(self.bob, watch="Red2")
        await self.ok("POST", "/api/demo", token=self.bob)
        self.assertTrue((await watcher.event_of_type("notice"))["text"])
        self.assertEqual((await watcher.event_of_type("cue"))["cue"], "CountdownStart")


class RefusedOfferTest(SessionTestCase):
    async def test_bad_offers_are_refused_and_leave_no_session(self):
        await self.ok("POST", "/api/slot", {"slot": "Red1"}, self.alice)
        peer = PagePeer()
        self.peers.append(peer)
        sdp = await peer.make_offer()
        head, *sections = re.split(r"\r\n(?=m=)", sdp)
        video, data = [s for s in sections if s.startswith(("m=video", "m=application"))]
        cases = [
            (400, {"type": "offer", "sdp": "hello"}),
            (400, {"type": "offer", "sdp": head + "\r\n" + data}),
            (400, {"type": "offer", "sdp": head + "\r\n" + video}),
            (400, {"type": "offer", "sdp": sdp.replace("a=recvonly", "a=sendonly")}),
            (400, {"type": "offer", "sdp": sdp.replace("a=fingerprint:", "a=fingerprint-gone:")}),
            (400, {"type": "offer", "sdp": re.sub(r"m=video \d+", "m=video x", sdp)}),
            (400, {"type": "answer", "sdp": sdp}),
            (400, {"sdp": sdp}),
            (400, {"type": "offer", "sdp": 5}),
            (400, {"type": "offer", "sdp": sdp, "spectate": "yes"}),
            (400, {"type": "offer", "sdp": sdp, "spectate": True}),
            (400, {"type": "offer", "sdp": sdp, "spectate": True, "slot": "Green1"}),
            (403, {"type": "offer", "sdp": sdp, "slot": "Blue1"}),
        ]
        for status, body in cases:
            with self.subTest(status=status, body=json.dumps(body)[:80]):
                await self.refused(status, "POST", "/api/offer", body, self.alice)
        await self.refused(409, "POST", "/api/offer", {"type": "offer", "sdp": sdp}, self.bob)
        await self.refused(400, "POST", "/api/offer", raw=b"{", token=self.alice)
        self.assertEqual(self.state.hub.sessions, set())


class SessionLimitTest(SessionTestCase):
    async def test_one_user_gets_a_few_of_the_places_and_leaves_the_rest_to_others(self):
        await self.ok("POST", "/api/slot", {"slot": "Red1"}, self.alice)
        peer = PagePeer()
        self.peers.append(peer)
        offer = {"type": "offer", "sdp": await peer.make_offer()}
        limit = self.config.max_sessions_per_user
        self.assertLess(limit, self.config.max_sessions)
        for _ in range(limit):  # offers that are never followed by a connection
            await self.ok("POST", "/api/offer", offer, self.alice)
        await self.refused(429, "POST", "/api/offer", offer, self.alice)
        await self.refused(429, "POST", "/api/offer", {**offer, "spectate": True, "slot": "Blue1"}, self.alice)
        await self.opened(self.bob, watch="Red1")
        self.assertEqual(len(self.state.hub.sessions), limit + 1)


class ConnectTimeoutTest(SessionTestCase):
    config = ServerConfig(match_seconds_scale=0.02, connect_timeout=0.3)

    async def test_offer_never_followed_by_a_connection_is_closed(self):
        await self.ok("POST", "/api/slot", {"slot": "Red1"}, self.alice)
        peer = PagePeer()
        self.peers.append(peer)
        await self.ok("POST", "/api/offer", {"type": "offer", "sdp": await peer.make_offer()}, self.alice)
        self.assertEqual(len(self.state.hub.sessions), 1)
        await peer.wait_for(lambda: not self.state.hub.sessions, "the unanswered session to close",
                            timeout=3.0)


if __name__ == "__main__":
    unittest.main()
