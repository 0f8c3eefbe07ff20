"""Shared fixture of the stand-in server tests: the server in-process on 127.0.0.1, a client, users."""

import asyncio
import json
import os
import sys
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVER_DIR = os.path.join(REPO, "testing", "match_server")
SERVER_PY = os.path.join(SERVER_DIR, "server.py")
sys.path.insert(0, SERVER_DIR)

import aiohttp  # noqa: E402
from aiohttp.test_utils import TestServer  # noqa: E402

from accounts import UserStore, make_user  # noqa: E402
from api import STATE_KEY, ServerConfig, make_app  # noqa: E402

# Users of the fixture; cheap hashes keep the sign-ins fast.
USERS = {
    "alice": ("Alice <A&B>", "alice-pass"),
    "bob": ("Bob", "bob-pass"),
    "carol": ("Carol", "carol-pass"),
}
k_test_iterations = 1000


def fixture_users() -> UserStore:
    store = UserStore()
    for username, (display_name, password) in USERS.items():
        store.put(make_user(username, display_name, password, iterations=k_test_iterations))
    return store


class Reply:
    def __init__(self, status: int, text: str, headers):
        self.status = status
        self.text = text
        self.headers = headers

    @property
    def body(self):
        return json.loads(self.text)


class ServerTestCase(unittest.IsolatedAsyncioTestCase):
    """Each test gets a fresh server and a client; `config` may be overridden per class."""

    config = ServerConfig(match_seconds_scale=0.02, connect_timeout=10.0)

    async def asyncSetUp(self):
        # The test loop runs in debug mode; video encoding steps are not worth a warning each.
        asyncio.get_running_loop().slow_callback_duration = 1.0
        self.app = make_app(self.config, fixture_users())
        self.server = TestServer(self.app, host="127.0.0.1", port=0)
        await self.server.start_server()
        self.base = f"http://127.0.0.1:{self.server.port}"
        self.http = aiohttp.ClientSession()

    async def asyncTearDown(self):
        await self.http.close()
        await self.server.close()

    @property
    def state(self):
        return self.app[STATE_KEY]

    async def call(self, method: str, path: str, body=None, token: str = None,
                   raw=None, headers: dict = None) -> Reply:
        """One request as the page makes it: JSON content type, bearer token when given."""
        sent = {"Content-Type": "application/json"}
        if token:
            sent["Authorization"] = "Bearer " + token
        sent.update(headers or {})
        data = raw if raw is not None else (None if body is None else json.dumps(body))
        async with self.http.request(method, self.base + path, data=data, headers=sent) as r:
            return Reply(r.status, await r.text(), r.headers)

    async def ok(self, method: str, path: str, body=None, token: str = None):
        reply = await self.call(method, path, body, token)
        self.assertEqual(reply.status, 200, reply.text)
        return reply.body

    async def refused(self, status: int, method: str, path: str, body=None, token: str = None,
                      raw=None) -> str:
        """Asserts an ErrorReply with that status and gives its message."""
        reply = await self.call(method, path, body, token, raw=raw)
        self.assertEqual(reply.status, status, reply.text)
        self.assertEqual(set(reply.body), {"error"}, reply.text)
        self.assertIsInstance(reply.body["error"], str)
        self.assertTrue(reply.body["error"])
        return reply.body["error"]

    async def call_test_endpoint(self, method: str, path: str):
        """A test-only endpoint, called with the server's test secret; asserts success."""
        reply = await self.call(method, path, headers={"X-Test-Secret": self.state.test_secret})
        self.assertEqual(reply.status, 200, reply.text)
        return reply.body

    async def login(self, username: str) -> str:
        body = await self.ok("POST", "/api/login",
                             {"username": username, "password": USERS[username][1]})
        return body["token"]
