"""HTTP Basic and Digest authentication (RFC 2617) on the printer's side.

The printer is strict where RFC 2617 lets a server be: a Digest answer must name the offered realm,
a nonce this printer issued, the request's own target as "uri", the algorithm MD5 (or none), echo
the opaque value, use an offered qop with a nonce count that grows, and carry the right response.
Each refusal says why in the printer's request record, so a test can tell which part was wrong.
"""

import base64
import binascii
import collections
import hashlib
import hmac
import secrets


def md5_hex(text):
    data = text if isinstance(text, bytes) else text.encode("latin-1", "replace")
    return hashlib.md5(data).hexdigest()


def digest_response(user, realm, password, method, uri, nonce, nc="", cnonce="", qop="",
                    body=b""):
    """The request digest of RFC 2617 section 3.2.2.1 (algorithm MD5)."""
    ha1 = md5_hex(f"{user}:{realm}:{password}")
    if qop == "auth-int":
        ha2 = md5_hex(f"{method}:{uri}:{hashlib.md5(body).hexdigest()}")
    else:
        ha2 = md5_hex(f"{method}:{uri}")
    if qop:
        return md5_hex(f"{ha1}:{nonce}:{nc}:{cnonce}:{qop}:{ha2}")
    return md5_hex(f"{ha1}:{nonce}:{ha2}")


def parse_auth_params(text):
    """name=value pairs, values plain or quoted (with backslash escapes), separated by commas."""
    params = {}
    i, n = 0, len(text)
    while i < n:
        while i < n and text[i] in " \t,":
            i += 1
        if i >= n:
            break
        eq = text.find("=", i)
        if eq < 0:
            raise ValueError(f"parameter without '=' at {text[i:]!r}")
        name = text[i:eq].strip().lower()
        i = eq + 1
        while i < n and text[i] in " \t":
            i += 1
        if i < n and text[i] == '"':
            i += 1
            value = []
            while i < n and text[i] != '"':
                if text[i] == "\\" and i + 1 < n:
                    i += 1
                value.append(text[i])
                i += 1
            if i >= n:
                raise ValueError(f"unterminated quoted value of {name}")
            i += 1
            value = "".join(value)
        else:
            end = text.find(",", i)
            end = n if end < 0 else end
            value = text[i:end].strip()
            i = end
        if not name:
            raise ValueError("empty parameter name")
        params[name] = value
    return params


class Authenticator:
    """Checks one request's Authorization header against one printer's credentials."""

    MAX_NONCES = 4096

    def __init__(self, config):
        self.config = config
        self.offered_qops = [q for q in config.qop.split(",") if q]
        self.opaque = config.opaque or secrets.token_hex(16)
        # nonce -> highest nonce count seen with it (0: none yet); oldest nonces are forgotten first.
        self.nonces = collections.OrderedDict()
        if config.nonce:
            self.nonces[config.nonce] = {}

    def challenge(self):
        c = self.config
        if c.scheme == "basic":
            return f'Basic realm="{c.realm}"'
        nonce = c.nonce or secrets.token_hex(16)
        if nonce not in self.nonces:
            self.nonces[nonce] = {}
            while len(self.nonces) > self.MAX_NONCES:
                self.nonces.popitem(last=False)
        parts = [f'realm="{c.realm}"']
        if self.offered_qops:
            parts.append(f'qop="{",".join(self.offered_qops)}"')
        parts += [f'nonce="{nonce}"', f'opaque="{self.opaque}"', "algorithm=MD5"]
        return "Digest " + ", ".join(parts)

    def check(self, method, target, header, body=b""):
        """(True, "") when the header authorises the request, else (False, reason)."""
        if header is None:
            return False, "no Authorization header"
        scheme, _, rest = header.strip().partition(" ")
        if scheme.lower() != self.config.scheme:
            return False, f"scheme {scheme!r} where {self.config.scheme} is required"
        if self.config.scheme == "basic":
            return self._check_basic(rest.strip())
        return self._check_digest(method, target, rest, body)

    def _check_basic(self, token):
        try:
            decoded = base64.b64decode(token, validate=True).decode("latin-1")
        except (binascii.Error, ValueError):
            return False, "Basic credentials are not valid Base64"
        user, sep, password = decoded.partition(":")
        if not sep:
            return False, "Basic credentials without ':'"
        if user != self.config.user or not hmac.compare_digest(password, self.config.password):
            return False, "wrong user name or password"
        return True, ""

    def _check_digest(self, method, target, rest, body):
        c = self.config
        try:
            p = parse_auth_params(rest)
        except ValueError as err:
            return False, f"unreadable Digest parameters: {err}"
        for name in ("username", "realm", "nonce", "uri", "response"):
            if name not in p:
                return False, f"Digest answer without {name}"
        if p["username"] != c.user:
            return False, "wrong user name"
        if p["realm"] != c.realm:
            return False, f"realm {p['realm']!r} is not the offered one"
        if p["nonce"] not in self.nonces:
            return False, "nonce was not issued by this printer"
        if p["uri"] != target:
            return False, f"uri {p['uri']!r} differs from the request target {target!r}"
        if p.get("algorithm", "MD5").upper() != "MD5":
            return False, f"algorithm {p['algorithm']!r} is not MD5"
        if p.get("opaque", "") != self.opaque:
            return False, "opaque value not returned unchanged"
        qop = p.get("qop", "")
        nc = cnonce = ""
        if self.offered_qops:
            if qop not in self.offered_qops:
                return False, f"qop {qop!r} was not offered"
            nc, cnonce = p.get("nc", ""), p.get("cnonce", "")
            if len(nc) != 8 or any(ch not in "0123456789abcdefABCDEF" for ch in nc):
                return False, f"nonce count {nc!r} is not 8 hexadecimal digits"
            if not cnonce:
                return False, "qop answer without cnonce"
        elif qop:
            return False, "qop given although none was offered"
        expected = digest_response(c.user, c.realm, c.password, method, p["uri"], p["nonce"],
                                   nc, cnonce, qop, body)
        if not hmac.compare_digest(expected, p["response"].lower()):
            return False, "response digest does not match"
        if qop:
            seen = self.nonces[p["nonce"]]
            count = int(nc, 16)
            if count <= seen.get(cnonce, 0):
                return False, f"nonce count {nc} was used before (replay)"
            seen[cnonce] = count
        return True, ""
