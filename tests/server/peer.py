"""A client peer that opens a driver view the way the page does: one receive-only video
transceiver, "input" unordered without retransmits, "events", and the offer sent as created,
without any candidates."""

import asyncio
import json
import re

from aiortc import RTCConfiguration, RTCPeerConnection, RTCSessionDescription

k_wait_s = 10.0


def without_candidates(sdp: str) -> str:
    lines = [l for l in sdp.splitlines()
             if not l.startswith("a=candidate:") and l != "a=end-of-candidates"]
    return "\r\n".join(lines) + "\r\n"


def candidate_addresses(sdp: str) -> list:
    """The connection address of every candidate line of an SDP text."""
    return [m.group(1) for m in re.finditer(r"^a=candidate:\S+ \d+ \S+ \d+ (\S+) \d+ typ ", sdp, re.M)]


class PagePeer:
    def __init__(self):
        self.pc = RTCPeerConnection(RTCConfiguration(iceServers=[]))
        self.pc.addTransceiver("video", direction="recvonly")
        self.input = self.pc.createDataChannel("input", ordered=False, maxRetransmits=0)
        self.events = self.pc.createDataChannel("events")
        self.echoes = asyncio.Queue()
        self.messages = asyncio.Queue()
        self.track = asyncio.get_running_loop().create_future()
        self.answer = None
        self.input.on("message", self.echoes.put_nowait)
        self.events.on("message", self.messages.put_nowait)

        @self.pc.on("track")
        def on_track(track):
            if not self.track.done():
                self.track.set_result(track)

    async def make_offer(self) -> str:
        await self.pc.setLocalDescription(await self.pc.createOffer())
        return without_candidates(self.pc.localDescription.sdp)

    async def open(self, test, token: str, watch: str = None) -> None:
        """Posts the offer through `test.call`, applies the answer and waits for both channels."""
        body = {"type": "offer", "sdp": await self.make_offer()}
        if watch:
            body.update(slot=watch, spectate=True)
        reply = await test.call("POST", "/api/offer", body, token)
        test.assertEqual(reply.status, 200, reply.text)
        test.assertEqual(set(reply.body), {"sdp"})
        self.answer = reply.body["sdp"]
        await self.pc.setRemoteDescription(RTCSessionDescription(sdp=self.answer, type="answer"))
        await self.wait_for(lambda: self.input.readyState == "open" and
                            self.events.readyState == "open", "both channels open")

    async def wait_for(self, condition, what: str, timeout: float = k_wait_s) -> None:
        deadline = asyncio.get_running_loop().time() + timeout
        while not condition():
            if asyncio.get_running_loop().time() > deadline:
                raise AssertionError(f"timed out waiting for {what}")
            await asyncio.sleep(0.02)

    async def echo(self, timeout: float = k_wait_s):
        return await asyncio.wait_for(self.echoes.get(), timeout)

    async def event(self, timeout: float = k_wait_s) -> dict:
        return json.loads(await asyncio.wait_for(self.messages.get(), timeout))

    async def event_of_type(self, kind: str, timeout: float = k_wait_s) -> dict:
        while True:
            message = await self.event(timeout)
            if message.get("type") == kind:
                return message

    async def frame(self):
        track = await asyncio.wait_for(asyncio.shield(self.track), k_wait_s)
        return await asyncio.wait_for(track.recv(), k_wait_s)

    def send_event(self, message) -> None:
        self.events.send(message if isinstance(message, (str, bytes)) else
                         json.dumps(message, separators=(",", ":")))

    async def close(self) -> None:
        await self.pc.close()
