"""Per-path answer sequences: a printer that answers one path differently request by request.

A scenario gives a printer "sequences": {"/path": {...}}. Each request to the path (of the listed
methods) takes the next answer of the list; after the last one the printer answers as usual
("then": "normal", the default) or repeats the last answer ("then": "repeat"). A sequence may wait
for a trigger ("after": {"method": "PUT", "path": "/x"}): until such a request has arrived, the
path is answered as usual. One mechanism serves busy PUTs (503 twice, then normal), revalidation
(a document, then 304) and job documents that change between polls.

An answer is "normal" (the printer's usual answer), or an object:
    {"status": 200, "headers": {"ETag": "\\"a\\""}, "body": "text", "template": "file.xml",
     "delay_ms": 0, "normal": false, "interim": [102], "framing": "chunked", "trickle_ms": 30}
"template" is rendered with the printer's variables like every document; "normal": true gives the
usual answer with the object's headers added (replacing those of the same name). The rest plays a
printer that breaks the rules: "interim" sends those 1xx answers first, "framing" frames the body
by "length", "chunked" or "close" whatever the profile says (a "Content-Length" among the headers
then goes out beside the chunks; with "length" it is the length announced, whatever the body holds),
and "trickle_ms" keeps sending one byte that belongs to no answer every that many milliseconds after
the answer, until the client leaves. Three more set the answer's pace, one piece every that many
milliseconds until the client leaves: "interim_every_ms" sends the interim answers ("interim", by
default [100]) over and over and never the answer, "head_every_ms" sends the status line and then header
lines a byte at a time, never the head's end, and "body_every_ms" sends the head at once and the
body a byte at a time (filler bytes follow a body shorter than its announced length).
"""

import asyncio
import dataclasses
import os

from .config import ScenarioError, reject_unknown_keys
from .documents import TEMPLATE_DIR, Resource
from .http import FRAMINGS, Response

_PACE_KEYS = ("interim_every_ms", "head_every_ms", "body_every_ms")
_ANSWER_KEYS = {"status", "headers", "body", "template", "delay_ms", "normal", "interim", "framing",
                "trickle_ms"} | set(_PACE_KEYS)
_SEQUENCE_KEYS = {"answers", "then", "methods", "after"}


@dataclasses.dataclass
class Answer:
    normal: bool = False
    status: int = 200
    headers: list = dataclasses.field(default_factory=list)
    body: bytes = b""
    template: object = None          # a Resource whose text is rendered per request
    delay_ms: int = 0
    interim: list = dataclasses.field(default_factory=list)   # 1xx statuses sent before the answer
    framing: str = ""                # "length", "chunked" or "close"; empty: as the printer frames it
    trickle_ms: int = 0              # after the answer, a stray byte every that many ms
    pace: dict = dataclasses.field(default_factory=dict)     # the answer's own pace, by _PACE_KEYS


@dataclasses.dataclass
class Sequence:
    path: str
    answers: list
    repeat: bool = False
    methods: frozenset = frozenset()
    after: tuple = ()                # (method, path) that arms the sequence, or empty
    armed: bool = True
    taken: int = 0

    def matches(self, method):
        return not self.methods or method in self.methods


def parse_sequences(value, where, base_dir):
    """{path: sequence} from a printer's "sequences" key (a list alone stands for its answers)."""
    if value is None:
        return {}
    if not isinstance(value, dict):
        raise ScenarioError(f"{where}: sequences maps a path to a sequence")
    result = {}
    for path, raw in value.items():
        here = f"{where}.sequences[{path}]"
        if not isinstance(path, str) or not path.startswith("/"):
            raise ScenarioError(f"{here}: a path begins with '/'")
        if isinstance(raw, list):
            raw = {"answers": raw}
        if not isinstance(raw, dict):
            raise ScenarioError(f"{here}: a list of answers or an object")
        reject_unknown_keys(raw, _SEQUENCE_KEYS, here)
        answers = raw.get("answers")
        if not isinstance(answers, list) or not answers:
            raise ScenarioError(f"{here}: answers is a non-empty list")
        then = raw.get("then", "normal")
        if then not in ("normal", "repeat"):
            raise ScenarioError(f"{here}: then is 'normal' or 'repeat'")
        methods = raw.get("methods", [])
        if not isinstance(methods, list) or not all(isinstance(m, str) for m in methods):
            raise ScenarioError(f"{here}: methods is a list of method names")
        after = raw.get("after")
        trigger = ()
        if after is not None:
            if not isinstance(after, dict) or not str(after.get("path", "")).startswith("/"):
                raise ScenarioError(f"{here}: after is {{\"method\", \"path\"}}")
            trigger = (str(after.get("method", "PUT")).upper(), after["path"])
        result[path] = Sequence(
            path=path, answers=[_parse_answer(a, f"{here}.answers[{i}]", base_dir)
                                for i, a in enumerate(answers)],
            repeat=then == "repeat", methods=frozenset(m.upper() for m in methods),
            after=trigger, armed=not trigger)
    return result


def _parse_answer(raw, where, base_dir):
    if raw == "normal":
        return Answer(normal=True)
    if not isinstance(raw, dict):
        raise ScenarioError(f"{where}: \"normal\" or an object")
    reject_unknown_keys(raw, _ANSWER_KEYS, where)
    status = raw.get("status", 200)
    if not isinstance(status, int) or isinstance(status, bool) or not 100 <= status <= 599:
        raise ScenarioError(f"{where}: status is an HTTP status number")
    headers = raw.get("headers", {})
    if isinstance(headers, dict):
        headers = list(headers.items())
    if not isinstance(headers, list) or not all(
            isinstance(h, (list, tuple)) and len(h) == 2 and all(isinstance(x, str) for x in h)
            for h in headers):
        raise ScenarioError(f"{where}: headers is an object or a list of [name, value]")
    for name, text in headers:
        if any(c in name + text for c in "\r\n"):
            raise ScenarioError(f"{where}: a header holds a line break")
    for key in ("delay_ms", "trickle_ms") + _PACE_KEYS:
        value = raw.get(key, 0)
        if not isinstance(value, int) or isinstance(value, bool) or value < 0:
            raise ScenarioError(f"{where}: {key} is a number of milliseconds")
    pace = {key: raw[key] for key in _PACE_KEYS if raw.get(key)}
    if len(pace) > 1:
        raise ScenarioError(f"{where}: at most one of {', '.join(_PACE_KEYS)}")
    interim = raw.get("interim", [])
    if not isinstance(interim, list) or not all(
            isinstance(i, int) and not isinstance(i, bool) and 100 <= i <= 199 for i in interim):
        raise ScenarioError(f"{where}: interim is a list of 1xx statuses")
    framing = raw.get("framing", "")
    if framing not in ("",) + FRAMINGS:
        raise ScenarioError(f"{where}: framing is one of {', '.join(FRAMINGS)}")
    template = None
    if "template" in raw:
        name = raw["template"]
        local = os.path.join(base_dir, name)
        try:
            template = Resource("/", template=local if os.path.exists(local) else name,
                                template_dir=TEMPLATE_DIR)
        except ValueError as err:
            raise ScenarioError(f"{where}: {err}")
    body = raw.get("body", "")
    if not isinstance(body, str):
        raise ScenarioError(f"{where}: body is a text")
    return Answer(normal=bool(raw.get("normal", False)), status=status,
                  headers=[tuple(h) for h in headers], body=body.encode("utf-8"),
                  template=template, delay_ms=raw.get("delay_ms", 0), interim=list(interim), framing=framing,
                  trickle_ms=raw.get("trickle_ms", 0), pace=pace)


class SequenceSet:
    """The sequences of one printer, with their positions."""

    def __init__(self, sequences):
        self.sequences = sequences

    def observe(self, request):
        """Arms every sequence whose trigger this request is."""
        for seq in self.sequences.values():
            if not seq.armed and seq.after == (request.method, request.path):
                seq.armed = True

    def take(self, request):
        """The answer this request takes (and its position), or (None, 0) for the usual answer."""
        seq = self.sequences.get(request.path)
        if seq is None or not seq.armed or not seq.matches(request.method):
            return None, 0
        if seq.taken >= len(seq.answers) and not seq.repeat:
            return None, 0
        index = min(seq.taken, len(seq.answers) - 1)
        seq.taken += 1
        return seq.answers[index], index + 1


async def respond(answer, variables, normal):
    """The Response of an answer; normal() gives the usual one (a coroutine) when asked for."""
    if answer.delay_ms:
        await asyncio.sleep(answer.delay_ms / 1000.0)
    if answer.normal:
        response = await normal()
        if response is Response.STALL:
            return response
        names = {name.lower() for name, _ in answer.headers}
        response.headers = [h for h in response.headers if h[0].lower() not in names]
        response.headers += answer.headers
        return _break_rules(response, answer)
    body = answer.template.render(variables) if answer.template else answer.body
    content_type = None
    if body and not any(name.lower() == "content-type" for name, _ in answer.headers):
        content_type = "text/xml" if body.lstrip().startswith(b"<") else "text/plain"
    return _break_rules(Response(answer.status, body, list(answer.headers), content_type=content_type), answer)


def _break_rules(response, answer):
    """The answer's interim answers, framing and trickle, where the scenario asks for them."""
    response.interim = list(answer.interim)
    if answer.framing:
        response.body_mode = answer.framing
    response.trickle = answer.trickle_ms / 1000.0
    response.interim_every = answer.pace.get("interim_every_ms", 0) / 1000.0
    response.head_every = answer.pace.get("head_every_ms", 0) / 1000.0
    response.body_every = answer.pace.get("body_every_ms", 0) / 1000.0
    return response
