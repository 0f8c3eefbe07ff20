"""The one error type that every refusal of the server travels in."""


class ApiError(Exception):
    """A refusal that reaches the client as an ErrorReply {"error": message} with this status."""

    def __init__(self, status: int, message: str):
        super().__init__(message)
        self.status = status
        self.message = message
