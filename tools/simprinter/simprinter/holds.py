"""Answers held until the test releases them (control channel: /_sim/hold and /_sim/release).

A test that looks at its client while one request is under way (a time-out raised for one fetch,
say) cannot count on a delay being long enough on a loaded machine. It holds the path instead:
each request for it is read and then waits, listed by GET /_sim/hold, until the test releases it;
only then is its answer made, as usual (sequence, faults, authentication). A hold ends at the
release, at a reset, or at its own safety time-out, so nothing waits for ever when a test ends
before it releases.
"""

import asyncio

DEFAULT_TIMEOUT_S = 120.0
MAX_TIMEOUT_S = 3600.0
_HOLD_KEYS = {"path", "timeout_s"}


class Holds:
    """The paths one printer holds and the requests waiting for their release."""

    def __init__(self, on_event, control_prefix):
        self.paths = set()
        self.waiting = []                # "METHOD target" of each held request, in arrival order
        self._released = asyncio.Event()
        self._expiry = None              # the loop's timer that ends the hold
        self._on_event = on_event
        self._control_prefix = control_prefix

    def arm(self, hold):
        """Holds the path of {"path": "/x", "timeout_s": 120} from now on; ValueError if malformed."""
        if not isinstance(hold, dict):
            raise ValueError("a JSON object is expected")
        unknown = set(hold) - _HOLD_KEYS
        if unknown:
            raise ValueError(f"unknown field(s) {', '.join(sorted(unknown))}")
        path = hold.get("path")
        if not isinstance(path, str) or not path.startswith("/") or path.startswith(self._control_prefix):
            raise ValueError("path is a printer's path beginning with '/' (not the control channel)")
        timeout = hold.get("timeout_s", DEFAULT_TIMEOUT_S)
        if isinstance(timeout, bool) or not isinstance(timeout, (int, float)) or \
                not 0 < timeout <= MAX_TIMEOUT_S:
            raise ValueError(f"timeout_s is a number of seconds above 0, at most {MAX_TIMEOUT_S:g}")
        self.paths.add(path)
        if self._expiry is not None:
            self._expiry.cancel()
        self._expiry = asyncio.get_running_loop().call_later(timeout, self.release, "expired")
        self._on_event("hold", path=path, timeout_s=timeout)

    async def wait(self, request):
        """Waits while the request's path is held; the note for its record ("held" or "")."""
        if request.path not in self.paths:
            return ""
        entry = f"{request.method} {request.target}"
        released = self._released
        self.waiting.append(entry)
        try:
            await released.wait()
        finally:
            self.waiting.remove(entry)
        return "held"

    def release(self, reason="released"):
        """Lets every held request go on and ends every hold; how many requests were waiting."""
        if self._expiry is not None:
            self._expiry.cancel()
            self._expiry = None
        if not self.paths and not self.waiting:
            return 0
        count = len(self.waiting)
        self.paths.clear()
        self._released.set()
        self._released = asyncio.Event()
        self._on_event("hold-ended", reason=reason, requests=count)
        return count

    def close(self):
        """The printer stops: no timer outlives it (its connections' handlers are cancelled)."""
        if self._expiry is not None:
            self._expiry.cancel()
            self._expiry = None

    def state(self):
        return {"paths": sorted(self.paths), "waiting": list(self.waiting)}
