"""The four driver stations and who holds them."""

from dataclasses import dataclass
from typing import Dict, Optional

from errors import ApiError

ORDER = ("Red1", "Red2", "Blue1", "Blue2")

# The robot that stands at each station.
ROBOTS = {"Red1": "ZR-11", "Red2": "ZR-12", "Blue1": "ZB-21", "Blue2": "ZB-22"}


@dataclass
class Station:
    name: str
    holder: Optional[str] = None
    display_name: str = ""
    ready: bool = False

    def free(self) -> None:
        self.holder, self.display_name, self.ready = None, "", False


def check_station_name(value) -> str:
    if not isinstance(value, str):
        raise ApiError(400, '"slot" must be a station name or null')
    if value not in ORDER:
        raise ApiError(400, f"Unknown station: {value}")
    return value


class Lobby:
    def __init__(self):
        self.stations: Dict[str, Station] = {name: Station(name) for name in ORDER}

    def station_of(self, username: str) -> Optional[str]:
        for station in self.stations.values():
            if station.holder == username:
                return station.name
        return None

    def holds(self, username: str, name: str) -> bool:
        return self.stations[name].holder == username

    def claim(self, username: str, display_name: str, name: str) -> None:
        """Gives the station to the user, moving them off any station they held."""
        station = self.stations[check_station_name(name)]
        if station.holder == username:
            return
        if station.holder is not None:
            raise ApiError(409, f"{name} is held by {station.display_name or station.holder}")
        self.leave(username)
        station.holder, station.display_name, station.ready = username, display_name, False

    def leave(self, username: str) -> None:
        held = self.station_of(username)
        if held is not None:
            self.stations[held].free()

    def set_ready(self, username: str, ready: bool) -> None:
        held = self.station_of(username)
        if held is None:
            raise ApiError(409, "Claim a station first")
        self.stations[held].ready = ready

    def roster(self, auto: Optional[str]) -> dict:
        """The LobbyRoster: every station with its holder, readiness, robot and auto setting."""
        return {
            "slots": {
                s.name: {
                    "user": s.holder,
                    "display_name": s.display_name,
                    "ready": s.ready,
                    "robot": ROBOTS[s.name],
                    "auto": auto,
                }
                for s in self.stations.values()
            }
        }

    def reset(self) -> None:
        for station in self.stations.values():
            station.free()
