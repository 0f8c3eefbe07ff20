"""The stand-in match server, with the arrival time of every input packet that it records.

Takes the server's own arguments. Each recorded packet adds one line to the file that the
environment variable ZDS_ARRIVALS names: the CLOCK_MONOTONIC time of its arrival in nanoseconds,
the station and the packet in hex, separated by blanks. CLOCK_MONOTONIC is the clock that the
benchmark reads too (node's process.hrtime), so the times compare directly.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing", "match_server"))

import rtc  # noqa: E402
import server  # noqa: E402


def main() -> int:
    arrivals = open(os.environ["ZDS_ARRIVALS"], "a", buffering=1, encoding="ascii")
    record = rtc.InputLog.record

    def timed_record(self, station: str, packet: bytes) -> None:
        arrivals.write(f"{time.monotonic_ns()} {station} {packet.hex()}\n")
        record(self, station, packet)

    rtc.InputLog.record = timed_record
    return server.main()


if __name__ == "__main__":
    sys.exit(main())
