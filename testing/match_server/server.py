#!/usr/bin/python3
"""Stand-in match server for tests and for trying the driver station out.

  server.py [--host 127.0.0.1] [--port 8040] [--users FILE] [--demo-user] [--match-seconds-scale X]
  server.py add-user --users FILE --username NAME --display-name TEXT --password TEXT
"""

import argparse
import asyncio
import ipaddress
import logging
import os
import secrets
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from accounts import UserStore, UsersFileError, make_user  # noqa: E402

k_demo_username = "demo"


def loopback_host(text: str) -> str:
    if text == "localhost":
        return "127.0.0.1"
    try:
        address = ipaddress.ip_address(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not an IP address") from None
    if not address.is_loopback:
        raise argparse.ArgumentTypeError(f"{text} is not a loopback address; this server listens "
                                         "on loopback only")
    return str(address)


def bounded(kind, low, high, what: str):
    """An argument type: a number of that kind between low and high."""
    def parse(text: str):
        try:
            value = kind(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"{text!r} is not {what}") from None
        if not low <= value <= high:
            raise argparse.ArgumentTypeError(f"{text} is not {what} ({low} to {high})")
        return value
    return parse


port_number = bounded(int, 0, 65535, "a port number")
time_scale = bounded(float, 0.001, 100, "a time scale")


def parse_args(argv):
    if argv and argv[0] == "add-user":
        parser = argparse.ArgumentParser(prog="server.py add-user",
                                         description="Add or replace a user in a users file.")
        parser.add_argument("--users", required=True, metavar="FILE")
        parser.add_argument("--username", required=True)
        parser.add_argument("--display-name", required=True)
        parser.add_argument("--password", required=True)
        args = parser.parse_args(argv[1:])
        if not args.username or not args.password:
            parser.error("the user name and the password must not be empty")
        args.command = "add-user"
        return args
    parser = argparse.ArgumentParser(prog="server.py", description="Stand-in match server.")
    parser.add_argument("--host", type=loopback_host, default="127.0.0.1",
                        help="loopback address to listen on (default 127.0.0.1)")
    parser.add_argument("--port", type=port_number, default=8040, help="0 picks a free port")
    parser.add_argument("--users", metavar="FILE", help="JSON users file (default: none, in memory)")
    parser.add_argument("--demo-user", action="store_true",
                        help='create user "demo" with a fresh random password and print it')
    parser.add_argument("--match-seconds-scale", type=time_scale, default=1.0, metavar="X",
                        help="multiply every scripted match time by X (e.g. 0.1 for tests)")
    args = parser.parse_args(argv)
    args.command = "serve"
    return args


def add_user(args) -> int:
    store = UserStore(args.users)
    store.put(make_user(args.username, args.display_name, args.password))
    store.save()
    return 0


def url_host(host: str) -> str:
    return f"[{host}]" if ":" in host else host


async def serve(args) -> None:
    # The web and WebRTC modules load only here, so add-user and argument errors stay quick.
    from aiohttp import web
    from api import STATE_KEY, ServerConfig, make_app

    users = UserStore(args.users)
    if args.demo_user:
        password = secrets.token_urlsafe(12)
        users.put(make_user(k_demo_username, "Demo Driver", password))
        users.save()
        print(f"demo user: {k_demo_username} / {password}", flush=True)
    config = ServerConfig(users_path=args.users, match_seconds_scale=args.match_seconds_scale)
    app = make_app(config, users)
    print(f"test secret: {app[STATE_KEY].test_secret}", flush=True)
    runner = web.AppRunner(app, access_log=None)
    await runner.setup()
    site = web.TCPSite(runner, args.host, args.port)
    await site.start()
    port = runner.addresses[0][1]
    print(f"listening on http://{url_host(args.host)}:{port}", flush=True)

    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for signum in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(signum, stop.set)
    try:
        await stop.wait()
    finally:
        await runner.cleanup()


def main(argv=None) -> int:
    args = parse_args(sys.argv[1:] if argv is None else argv)
    logging.basicConfig(level=logging.WARNING, stream=sys.stderr,
                        format="match_server %(levelname)s %(name)s: %(message)s")
    try:
        if args.command == "add-user":
            return add_user(args)
        asyncio.run(serve(args))
        return 0
    except UsersFileError as exc:
        print(f"server.py: {exc}", file=sys.stderr)
        return 2
    except OSError as exc:
        print(f"server.py: {exc}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
