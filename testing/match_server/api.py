"""The HTTP API of the stand-in match server (aiohttp)."""

import asyncio
import ipaddress
import json
import logging
import secrets
from dataclasses import dataclass
from typing import Optional, Tuple

from aiohttp import web

from accounts import TokenTable, User, UserStore
from errors import ApiError
from lobby import Lobby, check_station_name
from match import MatchDirector
from rtc import SessionHub

log = logging.getLogger("match_server.api")

k_max_body_bytes = 256 * 1024


@dataclass
class ServerConfig:
    users_path: Optional[str] = None
    match_seconds_scale: float = 1.0
    # A WebRTC session that has not connected by then is closed.
    connect_timeout: float = 30.0
    max_sessions: int = 16
    # One user's driver views, connected or not, so that one user cannot take every place.
    max_sessions_per_user: int = 4
    # What a caller of the test endpoints must send in the X-Test-Secret header; a fresh random
    # one when not given.
    test_secret: Optional[str] = None


class ServerState:
    """Everything the server knows; one per application."""

    def __init__(self, config: ServerConfig, users: UserStore):
        self.config = config
        self.users = users
        self.tokens = TokenTable()
        self.lobby = Lobby()
        self.hub = SessionHub(self, config)
        self.director = MatchDirector(self.hub, config.match_seconds_scale)
        self.test_secret = config.test_secret or secrets.token_urlsafe(18)

    async def close(self) -> None:
        """Ends the running match script and every driver-view session."""
        self.director.shutdown()
        await self.hub.close_all()

    async def reset(self) -> None:
        """Back to a fresh start; only the users stay."""
        await self.close()
        self.tokens.clear()
        self.lobby.reset()
        self.director = MatchDirector(self.hub, self.config.match_seconds_scale)
        self.hub.inputs.clear()


STATE_KEY = "match_server.state"


def state_of(request: web.Request) -> ServerState:
    return request.app[STATE_KEY]


# --- request helpers --------------------------------------------------------------------------


async def read_object(request: web.Request) -> dict:
    """The request's JSON body, which must be an object."""
    raw = await request.read()
    try:
        body = json.loads(raw)
    except (ValueError, RecursionError):
        raise ApiError(400, "Malformed JSON body") from None
    if not isinstance(body, dict):
        raise ApiError(400, "The body must be a JSON object")
    return body


def text_field(body: dict, key: str) -> str:
    value = body.get(key)
    if not isinstance(value, str):
        raise ApiError(400, f'"{key}" must be a text')
    return value


def bool_field(body: dict, key: str, default: Optional[bool] = None) -> bool:
    """The field as true or false; a missing field takes the default when one is given."""
    value = body.get(key, default)
    if type(value) is not bool:
        raise ApiError(400, f'"{key}" must be true or false')
    return value


def bearer_token(request: web.Request) -> str:
    header = request.headers.get("Authorization", "")
    scheme, _, token = header.partition(" ")
    if scheme.lower() != "bearer" or not token.strip():
        raise ApiError(401, "Sign in first (no bearer token)")
    return token.strip()


def signed_in(request: web.Request) -> Tuple[User, str]:
    """The signed-in user and their token, or a refusal."""
    state = state_of(request)
    token = bearer_token(request)
    username = state.tokens.owner(token)
    user = state.users.get(username) if username is not None else None
    if user is None:
        raise ApiError(401, "Your sign-in is no longer valid; sign in again")
    return user, token


def shown_name(user: User) -> str:
    return user.display_name or user.username


def from_loopback(request: web.Request) -> bool:
    try:
        return ipaddress.ip_address(request.remote or "").is_loopback
    except ValueError:
        return False


k_test_secret_header = "X-Test-Secret"


def check_test_caller(request: web.Request) -> None:
    """Lets through only a loopback caller that sends the server's test secret. Every browser
    request comes from loopback too, but no page knows the secret, and a page cannot send the
    header to another origin (the preflight does not allow it)."""
    if not from_loopback(request):
        raise ApiError(403, "Loopback only")
    sent = request.headers.get(k_test_secret_header, "")
    if not secrets.compare_digest(sent.encode(), state_of(request).test_secret.encode()):
        raise ApiError(403, "The test endpoints need the server's test secret")


# --- endpoints --------------------------------------------------------------------------------

routes = web.RouteTableDef()


@routes.get("/api/state")
async def get_state(request: web.Request) -> web.Response:
    return web.json_response({"phase": state_of(request).director.phase})


@routes.post("/api/login")
async def login(request: web.Request) -> web.Response:
    state = state_of(request)
    body = await read_object(request)
    username, password = text_field(body, "username"), text_field(body, "password")
    loop = asyncio.get_running_loop()
    user = await loop.run_in_executor(None, state.users.verify, username, password)
    if user is None:
        raise ApiError(401, "Wrong user name or password")
    return web.json_response({"token": state.tokens.issue(user.username)})


@routes.get("/api/me")
async def me(request: web.Request) -> web.Response:
    user, _ = signed_in(request)
    return web.json_response({"display_name": shown_name(user),
                              "slot": state_of(request).lobby.station_of(user.username)})


@routes.post("/api/logout")
async def logout(request: web.Request) -> web.Response:
    _, token = signed_in(request)
    state_of(request).tokens.revoke(token)
    return web.json_response({})


@routes.get("/api/lobby")
async def get_lobby(request: web.Request) -> web.Response:
    signed_in(request)
    state = state_of(request)
    return web.json_response({
        "phase": state.director.phase,
        "lobby": state.lobby.roster(state.director.auto_setting()),
        "connected": state.hub.connected_stations(),
    })


@routes.post("/api/slot")
async def slot(request: web.Request) -> web.Response:
    user, _ = signed_in(request)
    body = await read_object(request)
    if "slot" not in body:
        raise ApiError(400, '"slot" must be a station name or null')
    lobby = state_of(request).lobby
    if body["slot"] is None:
        lobby.leave(user.username)
    else:
        lobby.claim(user.username, shown_name(user), body["slot"])
    return web.json_response({})


@routes.post("/api/ready")
async def ready(request: web.Request) -> web.Response:
    user, _ = signed_in(request)
    body = await read_object(request)
    state_of(request).lobby.set_ready(user.username, bool_field(body, "ready"))
    return web.json_response({})


@routes.post("/api/demo")
async def demo_start(request: web.Request) -> web.Response:
    signed_in(request)
    state_of(request).director.start(demo=True)
    return web.json_response({})


@routes.post("/api/demo/stop")
async def demo_stop(request: web.Request) -> web.Response:
    signed_in(request)
    state_of(request).director.stop_demo()
    return web.json_response({})


@routes.post("/api/match")
async def match(request: web.Request) -> web.Response:
    signed_in(request)
    body = await read_object(request)
    cmd = body.get("cmd")
    director = state_of(request).director
    if cmd == "start":
        director.start()
    elif cmd == "reset":
        director.reset()
    else:
        raise ApiError(400, '"cmd" must be "start" or "reset"')
    return web.json_response({})


@routes.post("/api/offer")
async def offer(request: web.Request) -> web.Response:
    user, _ = signed_in(request)
    body = await read_object(request)
    if body.get("type") != "offer":
        raise ApiError(400, '"type" must be "offer"')
    sdp = text_field(body, "sdp")
    spectate = bool_field(body, "spectate", default=False)
    state = state_of(request)
    own = state.lobby.station_of(user.username)
    if spectate:
        station = check_station_name(body.get("slot"))
    else:
        if own is None:
            raise ApiError(409, "Claim a station first")
        if body.get("slot") not in (None, own):
            raise ApiError(403, "You can drive only your own station")
        station = own
    answer = await state.hub.answer_offer(user.username, station, spectate, sdp)
    return web.json_response({"sdp": answer})


@routes.get("/api/test/inputs")
async def test_inputs(request: web.Request) -> web.Response:
    check_test_caller(request)
    return web.json_response(state_of(request).hub.inputs.report())


@routes.post("/api/test/reset")
async def test_reset(request: web.Request) -> web.Response:
    check_test_caller(request)
    await state_of(request).reset()
    return web.json_response({})


# --- errors and cross-origin rules ------------------------------------------------------------


def error_reply(status: int, message: str) -> web.Response:
    return web.json_response({"error": message}, status=status)


def preflight(request: web.Request) -> web.Response:
    response = web.Response(status=204)
    response.headers["Access-Control-Allow-Methods"] = "GET, POST, OPTIONS"
    response.headers["Access-Control-Allow-Headers"] = "Content-Type, Authorization"
    response.headers["Access-Control-Max-Age"] = "600"
    if request.headers.get("Access-Control-Request-Private-Network", "").lower() == "true":
        response.headers["Access-Control-Allow-Private-Network"] = "true"
    return response


@web.middleware
async def json_errors_and_cors(request: web.Request, handler) -> web.StreamResponse:
    if request.method == "OPTIONS":
        response = preflight(request)
    else:
        try:
            response = await handler(request)
        except ApiError as exc:
            response = error_reply(exc.status, exc.message)
        except web.HTTPException as exc:
            response = error_reply(exc.status, exc.reason)
            if "Allow" in exc.headers:
                response.headers["Allow"] = exc.headers["Allow"]
        except Exception:
            log.exception("unexpected failure in %s %s", request.method, request.path)
            response = error_reply(500, "Internal server error")
    # Any origin may call: no cookies or other credentials are used, only the bearer token.
    response.headers["Access-Control-Allow-Origin"] = request.headers.get("Origin", "*")
    response.headers["Vary"] = "Origin"
    return response


def make_app(config: ServerConfig, users: Optional[UserStore] = None) -> web.Application:
    app = web.Application(middlewares=[json_errors_and_cors], client_max_size=k_max_body_bytes)
    state = ServerState(config, users if users is not None else UserStore(config.users_path))
    app[STATE_KEY] = state
    app.add_routes(routes)

    async def on_shutdown(_app: web.Application) -> None:
        await state.close()

    app.on_shutdown.append(on_shutdown)
    return app
