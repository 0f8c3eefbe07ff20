"""The stand-in server's HTTP API: sign-in, stations, lobby, demo and match, refusals, CORS."""

import asyncio
import unittest

from support import USERS, ServerTestCase, fixture_users
from api import STATE_KEY, make_app

ORDER = ["Red1", "Red2", "Blue1", "Blue2"]
PHASES = ["lobby", "countdown", "auto", "teleop", "endgame", "ended"]

# Every endpoint that wants a signed-in user, with a body it would accept.
SIGNED_IN_ENDPOINTS = [
    ("GET", "/api/me", None),
    ("GET", "/api/lobby", None),
    ("POST", "/api/logout", None),
    ("POST", "/api/slot", {"slot": "Red1"}),
    ("POST", "/api/ready", {"ready": True}),
    ("POST", "/api/demo", None),
    ("POST", "/api/demo/stop", None),
    ("POST", "/api/match", {"cmd": "reset"}),
    ("POST", "/api/offer", {"type": "offer", "sdp": "v=0"}),
]


class SignInTest(ServerTestCase):
    async def test_state_needs_no_sign_in(self):
        self.assertEqual(await self.ok("GET", "/api/state"), {"phase": "lobby"})

    async def test_sign_in_gives_a_fresh_token_each_time_and_me_answers(self):
        first, second = await self.login("alice"), await self.login("alice")
        self.assertNotEqual(first, second)
        self.assertGreaterEqual(len(first), 32)
        for token in (first, second):
            self.assertEqual(await self.ok("GET", "/api/me", token=token),
                             {"display_name": "Alice <A&B>", "slot": None})

    async def test_wrong_credentials_are_refused(self):
        for username, password in [("alice", "bob-pass"), ("alice", ""), ("nobody", "x"),
                                   ("ALICE", USERS["alice"][1]), ("alice ", USERS["alice"][1])]:
            with self.subTest(username=username, password=password):
                await self.refused(401, "POST", "/api/login",
                                   {"username": username, "password": password})

    async def test_malformed_sign_in_bodies_are_refused(self):
        cases = [b"", b"{", b"[]", b'"alice"', b"null", b"\xff\xfe", b"[" * 100_000,
                 b'{"username": "alice"}', b'{"username": 1, "password": "alice-pass"}',
                 b'{"username": "alice", "password": null}']
        for raw in cases:
            with self.subTest(raw=raw[:40]):
                await self.refused(400, "POST", "/api/login", raw=raw)
        await self.login("alice")  # still serving

    async def test_every_signed_in_endpoint_refuses_a_missing_or_wrong_token(self):
        good = await self.login("alice")
        headers_cases = [{}, {"Authorization": "Bearer " + good + "x"},
                         {"Authorization": "Basic " + good}, {"Authorization": "Bearer "},
                         {"Authorization": good}]
        for method, path, body in SIGNED_IN_ENDPOINTS:
            for headers in headers_cases:
                with self.subTest(path=path, headers=headers):
                    reply = await self.call(method, path, body, headers=headers)
                    self.assertEqual(reply.status, 401, reply.text)
                    self.assertIn("error", reply.body)

    async def test_logout_ends_only_that_token(self):
        kept, dropped = await self.login("bob"), await self.login("bob")
        self.assertEqual(await self.ok("POST", "/api/logout", token=dropped), {})
        await self.refused(401, "GET", "/api/me", token=dropped)
        await self.refused(401, "POST", "/api/logout", token=dropped)
        self.assertEqual((await self.ok("GET", "/api/me", token=kept))["display_name"], "Bob")


class StationTest(ServerTestCase):
    async def asyncSetUp(self):
        await super().asyncSetUp()
        self.alice, self.bob = await self.login("alice"), await self.login("bob")

    async def slot_of(self, token):
        return (await self.ok("GET", "/api/me", token=token))["slot"]

    async def slots(self):
        return (await self.ok("GET", "/api/lobby", token=self.alice))["lobby"]["slots"]

    async def test_claim_moves_the_user_and_refuses_a_held_station(self):
        await self.ok("POST", "/api/slot", {"slot": "Red1"}, self.alice)
        self.assertEqual(await self.slot_of(self.alice), "Red1")
        await self.ok("POST", "/api/slot", {"slot": "Blue2"}, self.alice)
        self.assertEqual(await self.slot_of(self.alice), "Blue2")
        slots = await self.slots()
        self.assertIsNone(slots["Red1"]["user"])
        self.assertEqual(slots["Blue2"]["user"], "alice")

        message = await self.refused(409, "POST", "/api/slot", {"slot": "Blue2"}, self.bob)
        self.assertIn("Blue2", message)
        self.assertIsNone(await self.slot_of(self.bob))
        self.assertEqual(await self.slot_of(self.alice), "Blue2")

        await self.ok("POST", "/api/slot", {"slot": "Red1"}, self.bob)
        await self.ok("POST", "/api/slot", {"slot": "Blue2"}, self.alice)  # own station again
        self.assertEqual(await self.slot_of(self.alice), "Blue2")
        self.assertEqual(await self.slot_of(self.bob), "Red1")

    async def test_leave_frees_the_station(self):
        await self.ok("POST", "/api/slot", {"slot": "Red2"}, self.alice)
        await self.ok("POST", "/api/slot", {"slot": None}, self.alice)
        self.assertIsNone(await self.slot_of(self.alice))
        self.assertIsNone((await self.slots())["Red2"]["user"])
        await self.ok("POST", "/api/slot", {"slot": None}, self.alice)  # holding nothing is fine
        await self.ok("POST", "/api/slot", {"slot": "Red2"}, self.bob)

    async def test_bad_station_requests_are_refused(self):
        for body in [{"slot": "Red9"}, {"slot": "red1"}, {"slot": ""}, {"slot": 1},
                     {"slot": ["Red1"]}, {"slot": True}, {}, {"station": "Red1"}]:
            with self.subTest(body=body):
                await self.refused(400, "POST", "/api/slot", body, self.alice)
        self.assertIsNone(await self.slot_of(self.alice))

    async def test_ready_needs_a_station_and_a_boolean(self):
        await self.refused(409, "POST", "/api/ready", {"ready": True}, self.alice)
        await self.ok("POST", "/api/slot", {"slot": "Blue1"}, self.alice)
        for body in [{"ready": "yes"}, {"ready": 1}, {"ready": None}, {}]:
            with self.subTest(body=body):
                await self.refused(400, "POST", "/api/ready", body, self.alice)
        await self.ok("POST", "/api/ready", {"ready": True}, self.alice)
        self.assertIs((await self.slots())["Blue1"]["ready"], True)
        await self.ok("POST", "/api/ready", {"ready": False}, self.alice)
        self.assertIs((await self.slots())["Blue1"]["ready"], False)

    async def test_moving_to_another_station_withdraws_ready(self):
        await self.ok("POST", "/api/slot", {"slot": "Blue1"}, self.alice)
        await self.ok("POST", "/api/ready", {"ready": True}, self.alice)
        await self.ok("POST", "/api/slot", {"slot": "Red1"}, self.alice)
        slots = await self.slots()
        self.assertIs(slots["Red1"]["ready"], False)
        self.assertIs(slots["Blue1"]["ready"], False)

    async def test_lobby_shape(self):
        await self.ok("POST", "/api/slot", {"slot": "Red2"}, self.alice)
        await self.ok("POST", "/api/ready", {"ready": True}, self.alice)
        lobby = await self.ok("GET", "/api/lobby", token=self.bob)
        self.assertEqual(set(lobby), {"phase", "lobby", "connected"})
        self.assertEqual(lobby["phase"], "lobby")
        self.assertEqual(lobby["connected"], [])
        slots = lobby["lobby"]["slots"]
        self.assertEqual(list(slots), ORDER)
        for name, record in slots.items():
            self.assertEqual(set(record), {"user", "display_name", "ready", "robot", "auto"}, name)
            self.assertIsInstance(record["robot"], str)
        self.assertEqual(slots["Red2"]["user"], "alice")
        self.assertEqual(slots["Red2"]["display_name"], "Alice <A&B>")
        self.assertIs(slots["Red2"]["ready"], True)
        self.assertEqual([slots[n]["user"] for n in ("Red1", "Blue1", "Blue2")], [None] * 3)


class MatchTest(ServerTestCase):
    async def asyncSetUp(self):
        await super().asyncSetUp()
        self.token = await self.login("carol")

    async def phases_until_ended(self, timeout=5.0):
        """The distinct phases /api/state shows, in order, until "ended"."""
        seen = []
        deadline = asyncio.get_running_loop().time() + timeout
        while asyncio.get_running_loop().time() < deadline:
            phase = (await self.ok("GET", "/api/state"))["phase"]
            if not seen or seen[-1] != phase:
                seen.append(phase)
            if phase == "ended":
                return seen
            await asyncio.sleep(0.005)
        self.fail(f"no end of match, phases seen: {seen}")

    def assertInOrder(self, seen):
        positions = [PHASES.index(p) for p in seen]
        self.assertEqual(positions, sorted(positions), seen)
        self.assertEqual(seen[-1], "ended")

    async def test_match_runs_its_script_and_reset_returns_to_the_lobby(self):
        self.assertEqual(await self.ok("POST", "/api/match", {"cmd": "start"}, self.token), {})
        await self.refused(409, "POST", "/api/match", {"cmd": "start"}, self.token)
        await self.refused(409, "POST", "/api/demo", token=self.token)
        self.assertInOrder(await self.phases_until_ended())
        await self.ok("POST", "/api/match", {"cmd": "reset"}, self.token)
        self.assertEqual((await self.ok("GET", "/api/state"))["phase"], "lobby")
        await self.ok("POST", "/api/match", {"cmd": "start"}, self.token)  # a new match after the end

    async def test_reset_aborts_a_running_match(self):
        await self.ok("POST", "/api/match", {"cmd": "start"}, self.token)
        await self.ok("POST", "/api/match", {"cmd": "reset"}, self.token)
        await asyncio.sleep(0.7)  # longer than the whole scaled script
        self.assertEqual((await self.ok("GET", "/api/state"))["phase"], "lobby")

    async def test_bad_match_commands_are_refused(self):
        for body in [{"cmd": "stop"}, {"cmd": None}, {"cmd": 1}, {"cmd": "START"}, {}]:
            with self.subTest(body=body):
                await self.refused(400, "POST", "/api/match", body, self.token)
        await self.refused(400, "POST", "/api/match", token=self.token)  # no body at all
        self.assertEqual((await self.ok("GET", "/api/state"))["phase"], "lobby")

    async def test_demo_start_stop_and_its_scripted_robots(self):
        await self.refused(409, "POST", "/api/demo/stop", token=self.token)
        self.assertEqual(await self.ok("POST", "/api/demo", token=self.token), {})
        lobby = await self.ok("GET", "/api/lobby", token=self.token)
        self.assertNotEqual(lobby["phase"], "lobby")
        for name in ORDER:
            self.assertTrue(lobby["lobby"]["slots"][name]["auto"], name)
        await self.refused(409, "POST", "/api/demo", token=self.token)
        await self.refused(409, "POST", "/api/match", {"cmd": "start"}, self.token)
        self.assertEqual(await self.ok("POST", "/api/demo/stop", token=self.token), {})
        lobby = await self.ok("GET", "/api/lobby", token=self.token)
        self.assertEqual(lobby["phase"], "lobby")
        self.assertEqual([lobby["lobby"]["slots"][n]["auto"] for n in ORDER], [None] * 4)
        await self.refused(409, "POST", "/api/demo/stop", token=self.token)

    async def test_demo_runs_to_its_end_by_itself(self):
        await self.ok("POST", "/api/demo", token=self.token)
        self.assertInOrder(await self.phases_until_ended())
        await asyncio.sleep(0.1)  # the last scripted step follows the end of the match
        await self.refused(409, "POST", "/api/demo/stop", token=self.token)


class ProtocolTest(ServerTestCase):
    async def test_cors_on_answers_of_every_kind(self):
        token = await self.login("alice")
        cases = [("GET", "/api/state", None, None, 200), ("POST", "/api/login", {}, None, 400),
                 ("GET", "/api/me", None, token, 200), ("GET", "/api/me", None, None, 401),
                 ("POST", "/api/slot", {"slot": "Nope"}, token, 400),
                 ("GET", "/api/nothing-here", None, None, 404), ("GET", "/api/test/inputs", None, None, 403)]
        for method, path, body, tok, status in cases:
            for origin in ("zephrik://localhost", "http://127.0.0.1:5173", None):
                with self.subTest(path=path, status=status, origin=origin):
                    headers = {"Origin": origin} if origin else {}
                    reply = await self.call(method, path, body, tok, headers=headers)
                    self.assertEqual(reply.status, status)
                    self.assertEqual(reply.headers["Access-Control-Allow-Origin"], origin or "*")
                    self.assertNotIn("Access-Control-Allow-Credentials", reply.headers)
                    reply.body  # JSON either way

    async def test_preflight_allows_the_headers_and_methods_the_page_uses(self):
        for path in ["/api/me", "/api/login", "/api/offer", "/api/state"]:
            with self.subTest(path=path):
                async with self.http.options(self.base + path, headers={
                        "Origin": "zephrik://localhost",
                        "Access-Control-Request-Method": "POST",
                        "Access-Control-Request-Headers": "content-type,authorization"}) as r:
                    self.assertTrue(200 <= r.status < 300, r.status)
                    self.assertEqual(r.headers["Access-Control-Allow-Origin"], "zephrik://localhost")
                    allowed = {h.strip().lower() for h in
                               r.headers["Access-Control-Allow-Headers"].split(",")}
                    self.assertLessEqual({"content-type", "authorization"}, allowed)
                    methods = {m.strip() for m in r.headers["Access-Control-Allow-Methods"].split(",")}
                    self.assertLessEqual({"GET", "POST"}, methods)

    async def test_unknown_paths_and_methods_and_big_bodies_get_json_errors(self):
        await self.refused(404, "GET", "/api/nothing-here")
        await self.refused(404, "POST", "/")
        await self.refused(405, "PUT", "/api/me")
        await self.refused(405, "GET", "/api/login")
        await self.refused(413, "POST", "/api/login", raw=b"{" + b" " * 300_000 + b"}")
        self.assertEqual((await self.ok("GET", "/api/state"))["phase"], "lobby")

    async def test_test_reset_keeps_only_the_users(self):
        token = await self.login("alice")
        await self.ok("POST", "/api/slot", {"slot": "Blue1"}, token)
        await self.ok("POST", "/api/match", {"cmd": "start"}, token)
        self.assertEqual(await self.call_test_endpoint("POST", "/api/test/reset"), {})
        await self.refused(401, "GET", "/api/me", token=token)
        self.assertEqual((await self.ok("GET", "/api/state"))["phase"], "lobby")
        token = await self.login("alice")
        self.assertIsNone((await self.ok("GET", "/api/me", token=token))["slot"])
        self.assertEqual(await self.call_test_endpoint("GET", "/api/test/inputs"), {n: {} for n in ORDER})
        await asyncio.sleep(0.7)  # the old match script must not come back
        self.assertEqual((await self.ok("GET", "/api/state"))["phase"], "lobby")


class TestEndpointTest(ServerTestCase):
    """The test-only endpoints answer only a caller with the server's test secret: any web page's
    request comes from loopback as well."""

    async def test_a_caller_without_the_secret_is_refused_and_changes_nothing(self):
        token = await self.login("alice")
        await self.ok("POST", "/api/slot", {"slot": "Blue1"}, token)
        wrong = [{}, {"X-Test-Secret": ""}, {"X-Test-Secret": self.state.test_secret + "x"},
                 {"X-Test-Secret": self.state.test_secret[:-1]}, {"Authorization": "Bearer " + token}]
        for method, path in [("POST", "/api/test/reset"), ("GET", "/api/test/inputs")]:
            for headers in wrong:
                with self.subTest(path=path, headers=headers):
                    reply = await self.call(method, path, headers=headers)
                    self.assertEqual(reply.status, 403, reply.text)
                    self.assertEqual(set(reply.body), {"error"})
        # A page's no-cors form post: plain text, its own origin, no way to add the header.
        async with self.http.post(self.base + "/api/test/reset", data="{}", headers={
                "Origin": "http://127.0.0.1:9", "Content-Type": "text/plain"}) as r:
            self.assertEqual(r.status, 403)
        self.assertEqual((await self.ok("GET", "/api/me", token=token))["slot"], "Blue1")

    async def test_the_preflight_does_not_let_a_page_send_the_secret_header(self):
        async with self.http.options(self.base + "/api/test/reset", headers={
                "Origin": "http://127.0.0.1:9", "Access-Control-Request-Method": "POST",
                "Access-Control-Request-Headers": "x-test-secret"}) as r:
            allowed = {h.strip().lower() for h in r.headers.get("Access-Control-Allow-Headers", "").split(",")}
            self.assertNotIn("x-test-secret", allowed)

    async def test_each_server_has_a_secret_of_its_own(self):
        other = make_app(self.config, fixture_users())
        self.assertNotEqual(other[STATE_KEY].test_secret, self.state.test_secret)
        self.assertGreaterEqual(len(self.state.test_secret), 16)


if __name__ == "__main__":
    unittest.main()
