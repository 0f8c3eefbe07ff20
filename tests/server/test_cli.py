"""The server's command line: the lines it prints, the demo user, add-user, the loopback rule."""

import json
import os
import re
import queue
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

from support import SERVER_PY

PYTHON = "/usr/bin/python3"
LISTENING = re.compile(r"^listening on http://127\.0\.0\.1:(\d+)$")
DEMO_USER = re.compile(r"^demo user: demo / (\S+)$")
TEST_SECRET = re.compile(r"^test secret: (\S{16,})$")

# Never through a proxy from the environment: loopback only.
OPENER = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def post_json(url: str, body: dict, headers: dict = None):
    request = urllib.request.Request(url, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json", **(headers or {})})
    try:
        with OPENER.open(request, timeout=10) as r:
            return r.status, json.loads(r.read())
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read())


class ServerProcess:
    """server.py started with the given arguments; reads stdout up to the listening line."""

    def __init__(self, *args: str):
        self.proc = subprocess.Popen([PYTHON, SERVER_PY, *args], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self.lines = []
        arrived = queue.Queue()
        self.reader = threading.Thread(
            target=lambda: [arrived.put(line) for line in self.proc.stdout] + [arrived.put(None)],
            daemon=True)
        self.reader.start()
        deadline = time.monotonic() + 45  # start-up imports aiortc, slow on a loaded machine
        while (left := deadline - time.monotonic()) > 0:
            try:
                line = arrived.get(timeout=left)
            except queue.Empty:
                break
            if line is None:
                break
            self.lines.append(line.rstrip("\n"))
            match = LISTENING.match(self.lines[-1])
            if match:
                self.port = int(match.group(1))
                return
        self.stop()
        raise AssertionError(f"no listening line; stdout {self.lines}")

    def login(self, username: str, password: str):
        return post_json(f"http://127.0.0.1:{self.port}/api/login",
                         {"username": username, "password": password})

    def stop(self) -> None:
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.reader.join(10)
        self.proc.stdout.close()
        self.proc.stderr.close()


def run_cli(*args: str) -> subprocess.CompletedProcess:
    return subprocess.run([PYTHON, SERVER_PY, *args], capture_output=True, text=True, timeout=30)


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.users = os.path.join(self.folder.name, "users.json")

    def tearDown(self):
        self.folder.cleanup()

    def serve(self, *args: str) -> ServerProcess:
        server = ServerProcess(*args)
        self.addCleanup(server.stop)
        return server

    def test_demo_user_line_comes_first_and_its_password_is_fresh_each_start(self):
        passwords = []
        for _ in range(2):
            server = self.serve("--port", "0", "--demo-user", "--users", self.users)
            self.assertEqual(len(server.lines), 3, server.lines)
            password = DEMO_USER.match(server.lines[0]).group(1)
            self.assertEqual(server.login("demo", password)[0], 200)
            passwords.append(password)
            server.stop()
        self.assertNotEqual(passwords[0], passwords[1])
        with open(self.users, encoding="utf-8") as f:
            text = f.read()
        self.assertNotIn(passwords[1], text)
        entry = json.loads(text)["users"][0]
        self.assertEqual(set(entry), {"username", "display_name", "salt", "hash", "iterations"})
        self.assertEqual(len(bytes.fromhex(entry["hash"])), 32)

    def test_added_user_signs_in_and_adding_again_replaces_the_password(self):
        for password in ("first-secret", "second-secret"):
            done = run_cli("add-user", "--users", self.users, "--username", "dana",
                           "--display-name", "Dana D", "--password", password)
            self.assertEqual(done.returncode, 0, done.stderr)
        server = self.serve("--port", "0", "--users", self.users)
        self.assertEqual(len(server.lines), 2, server.lines)
        status, body = server.login("dana", "second-secret")
        self.assertEqual(status, 200)
        self.assertIsInstance(body["token"], str)
        self.assertEqual(server.login("dana", "first-secret"), (401, {"error": "Wrong user name or password"}))

    def test_the_printed_test_secret_opens_the_test_endpoints(self):
        server = self.serve("--port", "0")
        secrets = [TEST_SECRET.match(line) for line in server.lines]
        self.assertEqual(len([m for m in secrets if m]), 1, server.lines)
        secret = next(m for m in secrets if m).group(1)
        url = f"http://127.0.0.1:{server.port}/api/test/reset"
        self.assertEqual(post_json(url, {})[0], 403)
        self.assertEqual(post_json(url, {}, {"X-Test-Secret": secret}), (200, {}))

    def test_localhost_listens_on_127_0_0_1(self):
        server = self.serve("--host", "localhost", "--port", "0")
        status, _ = server.login("nobody", "x")
        self.assertEqual(status, 401)

    def test_refusals_end_without_listening(self):
        with open(self.users, "w", encoding="utf-8") as f:
            f.write('{"users": [{"username": "x"}]}')
        cases = [("--host", "0.0.0.0"), ("--host", "192.168.1.5"), ("--host", "::"),
                 ("--host", "example.com"), ("--port", "70000"),
                 ("--match-seconds-scale", "0"), ("--port", "0", "--users", self.users)]
        for args in cases:
            with self.subTest(args=args):
                done = run_cli(*args)
                self.assertNotEqual(done.returncode, 0)
                self.assertNotIn("listening on", done.stdout)
                self.assertNotIn("Traceback", done.stderr)
                self.assertTrue(done.stderr.strip())


if __name__ == "__main__":
    unittest.main()
