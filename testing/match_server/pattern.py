"""The moving test-pattern video of a station: its name, a running clock, the match phase, a
sweeping bar and, during the demo, the station's scripted robot."""

import math
from functools import lru_cache
from typing import Callable, Optional, Tuple

import numpy as np
from aiortc import VideoStreamTrack
from av import VideoFrame

k_width, k_height = 640, 360
k_black, k_white = 16, 235

# 5x7 bitmap font: one row of five cells per text, "#" lit.
FONT = {
    " ": ("     ", "     ", "     ", "     ", "     ", "     ", "     "),
    ":": ("     ", "  #  ", "  #  ", "     ", "  #  ", "  #  ", "     "),
    ".": ("     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "),
    "-": ("     ", "     ", "     ", "#####", "     ", "     ", "     "),
    "0": (" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "),
    "1": ("  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "),
    "2": (" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"),
    "3": ("#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "),
    "4": ("   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "),
    "5": ("#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "),
    "6": ("  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "),
    "7": ("#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "),
    "8": (" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "),
    "9": (" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "),
    "A": (" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"),
    "B": ("#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "),
    "C": (" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "),
    "D": ("#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "),
    "E": ("#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"),
    "F": ("#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "),
    "G": (" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"),
    "H": ("#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"),
    "I": (" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "),
    "J": ("  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "),
    "K": ("#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"),
    "L": ("#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"),
    "M": ("#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"),
    "N": ("#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"),
    "O": (" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "),
    "P": ("#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "),
    "Q": (" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"),
    "R": ("#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"),
    "S": (" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "),
    "T": ("#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "),
    "U": ("#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "),
    "V": ("#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "),
    "W": ("#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "),
    "X": ("#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"),
    "Y": ("#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "),
    "Z": ("#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"),
}

# Chroma (U, V) of the station's side of the field.
SIDE_TINT = {"Red": (110, 180), "Blue": (180, 110)}


@lru_cache(maxsize=None)
def glyph(char: str, scale: int) -> np.ndarray:
    rows = FONT.get(char.upper(), FONT[" "])
    cells = np.array([[c == "#" for c in row] for row in rows], dtype=bool)
    return np.kron(cells, np.ones((scale, scale), dtype=bool))


def draw_text(plane: np.ndarray, text: str, x: int, y: int, scale: int, value: int = k_white) -> None:
    for char in text:
        mask = glyph(char, scale)
        h, w = mask.shape
        region = plane[y:y + h, x:x + w]
        region[mask[:region.shape[0], :region.shape[1]]] = value
        x += 6 * scale


@lru_cache(maxsize=8)
def background(station: str) -> Tuple[np.ndarray, int, int]:
    """The still part of a station's picture: its name on the field colour."""
    y = np.full((k_height, k_width), 48, dtype=np.uint8)
    draw_text(y, station, 24, 24, 6)
    y[200:300, 300:620] = 80  # the field the robot drives on
    u, v = SIDE_TINT["Red" if station.startswith("Red") else "Blue"]
    return y, u, v


def clock_text(seconds: float) -> str:
    tenths = int(seconds * 10)
    return f"{tenths // 600:02d}:{tenths // 10 % 60:02d}.{tenths % 10}"


def robot_position(station: str, seconds: float) -> Tuple[int, int]:
    """Where the station's scripted robot is on the field after that many demo seconds."""
    phase = {"Red1": 0.0, "Red2": 1.6, "Blue1": 3.1, "Blue2": 4.7}.get(station, 0.0)
    x = 460 + int(140 * math.sin(seconds * 0.9 + phase))
    y = 250 + int(38 * math.sin(seconds * 1.7 + phase * 2))
    return x, y


def render(station: str, seconds: float, phase: str, demo_seconds: Optional[float]) -> np.ndarray:
    """One yuv420p picture as PyAV wants it: Y rows, then the U and V planes, in one array."""
    still, u_value, v_value = background(station)
    y = still.copy()
    u = np.full((k_height // 2, k_width // 2), u_value, dtype=np.uint8)
    v = np.full((k_height // 2, k_width // 2), v_value, dtype=np.uint8)
    draw_text(y, clock_text(seconds), 24, 100, 4)
    draw_text(y, phase, 24, 150, 3)
    bar_x = int((seconds % 2.0) / 2.0 * (k_width - 16))
    y[320:344, bar_x:bar_x + 16] = k_white
    if demo_seconds is not None:
        rx, ry = robot_position(station, demo_seconds)
        y[ry - 12:ry + 12, rx - 12:rx + 12] = 200
        u[(ry - 12) // 2:(ry + 12) // 2, (rx - 12) // 2:(rx + 12) // 2] = 60
        draw_text(y, "DEMO", 300, 170, 3)
    return np.concatenate((y.reshape(-1), u.reshape(-1), v.reshape(-1))).reshape(-1, k_width)


class TestPatternTrack(VideoStreamTrack):
    """30 frames a second of the station's pattern; `status` gives (phase, demo seconds or None)."""

    def __init__(self, station: str, status: Callable[[], Tuple[str, Optional[float]]]):
        super().__init__()
        self.station = station
        self.status = status

    async def recv(self) -> VideoFrame:
        pts, time_base = await self.next_timestamp()
        phase, demo_seconds = self.status()
        seconds = float(pts * time_base)
        frame = VideoFrame.from_ndarray(render(self.station, seconds, phase, demo_seconds),
                                        format="yuv420p")
        frame.pts = pts
        frame.time_base = time_base
        return frame
