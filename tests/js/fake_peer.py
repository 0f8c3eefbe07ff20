#!/usr/bin/python3
"""Scripted WebRTC peer standing in for the match server's side of a driver-view session.

Driven over standard input and output with one JSON object per line (see fake-peer.js):
  in:  {"id": n, "op": "answer", "sdp": "...", "video": bool}  -> {"id": n, "sdp": "..."}
       {"id": n, "op": "send", "label": "input"|"events", "text": "..." | "hex": "..."}
       {"id": n, "op": "echo", "on": bool}   echo binary "input" messages back (on by default)
       {"id": n, "op": "close"}              close the newest peer connection
  out: {"ev": "ready"} once, then answers to commands and
       {"ev": "open", "label": ...}, {"ev": "message", "label": ..., "text"|"hex": ...},
       {"ev": "state", "state": ...}
Only 127.0.0.1 is offered as a candidate, so every packet stays on loopback.
"""
import asyncio
import json
import sys

import aioice.ice

aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]

from aiortc import RTCPeerConnection, RTCSessionDescription  # noqa: E402
from aiortc.mediastreams import VideoStreamTrack  # noqa: E402


def emit(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


class Peer:
    def __init__(self):
        self.pcs = []
        self.channels = {}
        self.echo = True
        # Sends go out in the order the test asked for them, also while one waits for its channel.
        self.send_lock = asyncio.Lock()

    async def answer(self, sdp, video):
        pc = RTCPeerConnection()
        self.pcs.append(pc)
        self.channels = {}

        @pc.on("connectionstatechange")
        def on_state():
            emit({"ev": "state", "state": pc.connectionState})

        @pc.on("datachannel")
        def on_channel(ch):
            self.channels[ch.label] = ch

            @ch.on("message")
            def on_message(msg):
                if isinstance(msg, (bytes, bytearray)):
                    emit({"ev": "message", "label": ch.label, "hex": bytes(msg).hex()})
                    if ch.label == "input" and self.echo:
                        ch.send(bytes(msg))
                else:
                    emit({"ev": "message", "label": ch.label, "text": msg})

            emit({"ev": "open", "label": ch.label})

        await pc.setRemoteDescription(RTCSessionDescription(sdp=sdp, type="offer"))
        if video:
            pc.addTrack(VideoStreamTrack())
        await pc.setLocalDescription(await pc.createAnswer())
        return pc.localDescription.sdp

    async def send(self, label, cmd):
        # The page may see its channel open a moment before this side has announced it.
        async with self.send_lock:
            deadline = asyncio.get_running_loop().time() + 10
            while True:
                ch = self.channels.get(label)
                if ch is not None and ch.readyState == "open":
                    break
                if asyncio.get_running_loop().time() > deadline:
                    raise RuntimeError(f"channel {label} is not open")
                await asyncio.sleep(0.02)
            ch.send(bytes.fromhex(cmd["hex"]) if "hex" in cmd else cmd["text"])

    async def close(self):
        if self.pcs:
            await self.pcs[-1].close()


async def run(cmd, peer):
    op = cmd.get("op")
    if op == "answer":
        return {"sdp": await peer.answer(cmd["sdp"], bool(cmd.get("video")))}
    if op == "send":
        await peer.send(cmd["label"], cmd)
        return {"ok": True}
    if op == "echo":
        peer.echo = bool(cmd.get("on"))
        return {"ok": True}
    if op == "close":
        await peer.close()
        return {"ok": True}
    raise RuntimeError(f"unknown op {op!r}")


async def main():
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    peer = Peer()
    emit({"ev": "ready"})

    async def handle(cmd):
        try:
            reply = await run(cmd, peer)
        except Exception as err:  # report every failure to the test
            reply = {"error": str(err)}
        reply["id"] = cmd.get("id")
        emit(reply)

    while True:
        line = await reader.readline()
        if not line:
            break
        if line.strip():
            asyncio.ensure_future(handle(json.loads(line)))
    for pc in peer.pcs:
        await pc.close()


if __name__ == "__main__":
    asyncio.run(main())
