"""User accounts of the stand-in match server: the users file and bearer tokens.

The users file is JSON: {"users": [{"username", "display_name", "salt", "hash", "iterations"}]},
with salt and hash in hex and the hash made by PBKDF2-HMAC-SHA256. No password is ever stored
or built into the code.
"""

import hashlib
import hmac
import json
import os
import secrets
import tempfile
from dataclasses import dataclass
from typing import Dict, Optional

k_default_iterations = 600_000
k_max_iterations = 10_000_000
k_salt_bytes = 16


class UsersFileError(Exception):
    """The users file cannot be read or does not have the expected shape."""


@dataclass(frozen=True)
class User:
    username: str
    display_name: str
    salt: bytes
    hash: bytes
    iterations: int

    def to_json(self) -> dict:
        return {
            "username": self.username,
            "display_name": self.display_name,
            "salt": self.salt.hex(),
            "hash": self.hash.hex(),
            "iterations": self.iterations,
        }


def hash_password(password: str, salt: bytes, iterations: int) -> bytes:
    return hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), salt, iterations)


def make_user(username: str, display_name: str, password: str,
              iterations: int = k_default_iterations) -> User:
    salt = secrets.token_bytes(k_salt_bytes)
    return User(username, display_name, salt, hash_password(password, salt, iterations), iterations)


def _user_from_json(entry) -> User:
    if not isinstance(entry, dict):
        raise UsersFileError("each user must be a JSON object")
    try:
        username = entry["username"]
        display_name = entry["display_name"]
        iterations = entry["iterations"]
        salt = bytes.fromhex(entry["salt"])
        digest = bytes.fromhex(entry["hash"])
    except (KeyError, TypeError, ValueError) as exc:
        raise UsersFileError(f"malformed user entry: {exc!r}") from None
    if not isinstance(username, str) or not username:
        raise UsersFileError("username must be a non-empty text")
    if not isinstance(display_name, str):
        raise UsersFileError(f"display_name of {username!r} must be a text")
    if type(iterations) is not int or not 1 <= iterations <= k_max_iterations:
        raise UsersFileError(f"iterations of {username!r} must be an integer 1..{k_max_iterations}")
    if not salt or len(digest) != hashlib.sha256().digest_size:
        raise UsersFileError(f"salt or hash of {username!r} is missing or of the wrong size")
    return User(username, display_name, salt, digest, iterations)


class UserStore:
    """The known users, optionally backed by a users file (None keeps them in memory only)."""

    def __init__(self, path: Optional[str] = None):
        self.path = path
        self._users: Dict[str, User] = {}
        if path is not None and os.path.exists(path):
            self._load()

    def _load(self) -> None:
        try:
            with open(self.path, encoding="utf-8") as f:
                data = json.load(f)
        except (OSError, ValueError) as exc:
            raise UsersFileError(f"cannot read {self.path}: {exc}") from None
        if not isinstance(data, dict) or not isinstance(data.get("users"), list):
            raise UsersFileError(f'{self.path} must hold an object with a "users" list')
        for entry in data["users"]:
            user = _user_from_json(entry)
            self._users[user.username] = user

    def save(self) -> None:
        if self.path is None:
            return
        text = json.dumps({"users": [u.to_json() for u in self._users.values()]}, indent=2)
        folder = os.path.dirname(os.path.abspath(self.path))
        fd, tmp = tempfile.mkstemp(prefix=".users-", dir=folder)
        try:
            with os.fdopen(fd, "w", encoding="utf-8") as f:
                f.write(text + "\n")
            os.chmod(tmp, 0o600)
            os.replace(tmp, self.path)
        except BaseException:
            os.unlink(tmp)
            raise

    def put(self, user: User) -> None:
        """Adds the user, or replaces the one with the same username."""
        self._users[user.username] = user

    def get(self, username: str) -> Optional[User]:
        return self._users.get(username)

    def verify(self, username: str, password: str) -> Optional[User]:
        """The user when the password matches; None otherwise. Unknown names cost the same work."""
        user = self._users.get(username)
        if user is None:
            hash_password(password, b"\0" * k_salt_bytes, k_default_iterations)
            return None
        candidate = hash_password(password, user.salt, user.iterations)
        return user if hmac.compare_digest(candidate, user.hash) else None


class TokenTable:
    """Bearer tokens handed out at sign-in, each naming one user."""

    def __init__(self):
        self._owner: Dict[str, str] = {}

    def issue(self, username: str) -> str:
        token = secrets.token_urlsafe(32)
        self._owner[token] = username
        return token

    def owner(self, token: str) -> Optional[str]:
        # A dictionary lookup hashes the token first, so its time does not follow a prefix match.
        return self._owner.get(token)

    def revoke(self, token: str) -> None:
        self._owner.pop(token, None)

    def clear(self) -> None:
        self._owner.clear()
