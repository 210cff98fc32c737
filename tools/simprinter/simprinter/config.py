"""Scenario files: what printers a fleet holds and how each behaves.

A scenario is JSON (see README.md). Everything is validated here, before any socket is opened, so a
mistake in a scenario ends the launcher with one clear message instead of a half-started fleet.
"""

import copy
import dataclasses
import hashlib
import ipaddress
import json
import os
import re
import uuid

DEFAULT_SCHEMA_DOMAIN = "schemas.unitrefresh.example"
DEFAULT_BASE = "127.0.10.1"
DEFAULT_PORTS = {"http": 80, "https": 443, "raw": 9100}


class ScenarioError(ValueError):
    """A scenario or command line that cannot describe a fleet."""


def reject_unknown_keys(raw, allowed, where):
    """A scenario object may only hold the keys its reader knows."""
    unknown = sorted(set(raw) - set(allowed))
    if unknown:
        raise ScenarioError(f"{where}: unknown key(s) {', '.join(unknown)}")


def normalise_schema_domain(domain):
    """The namespace URIs are http URIs: a bare host (the build setting's form) gets the scheme."""
    domain = (domain or "").strip().rstrip("/")
    if not domain:
        raise ScenarioError("the schema domain is empty")
    if any(c.isspace() for c in domain):
        raise ScenarioError(f"the schema domain {domain!r} holds a blank")
    return domain if "://" in domain else "http://" + domain


DIRECTED_PROBE_PATH = "/StableWSDiscoveryEndpoint/schemas-xmlsoap-org_ws_2005_04_discovery"

# Named fault profiles. A printer's "profile" may name one ("slow") or be an object that names one
# under "preset" and overrides single settings.
PROFILE_PRESETS = {
    "normal": {},
    "busy": {"busy_polls": 3},
    "unavailable": {"unavailable": -1},
    "slow": {"delay_ms": 2000},
    "stall": {"stall": -1},
    "malformed-xml": {"malformed_xml": -1, "fault_paths": ["/DevMgmt/ProductConfigDyn.xml"]},
    "wrong-root": {"wrong_root": -1, "fault_paths": ["/DevMgmt/ProductConfigDyn.xml"]},
    "huge-headers": {"huge_headers": 8192},
    "reset-firmware": {"reset_firmware_after": 4096},
    "never-installs": {"never_installs": True},
    "wrong-version": {"reported_version": "0.0.0-other"},
    "refuse-9100": {"refuse_raw": True},
    "chunked": {"body": "chunked"},
    "no-length": {"body": "close"},
    "connection-close": {"connection_close": True},
    "keeps-version": {"keep_version": True},
    "slow-sink": {"raw_read_size": 2048, "raw_read_delay_ms": 2, "raw_stall_every": 1024 * 1024,
                  "raw_stall_ms": 1500, "raw_small_window": True},
    "close-mid-answer": {"close_mid_answer": -1},
    "drip": {"drip_ms": 200},
    "drip-probe": {"drip_ms": 200, "fault_paths": [DIRECTED_PROBE_PATH]},
    "unknown-status-first": {"unknown_status": "first"},
    "unknown-status-last": {"unknown_status": "last"},
    "bad-date": {"version_date": "not-a-date"},
    "long-model": {"model_length": 300},
}

# A status category that no printer's schema allows: a client must skip it, whatever its place.
UNKNOWN_STATUS_CATEGORY = "simUnknownCategory"


@dataclasses.dataclass
class Profile:
    """Behaviour of one printer. Counts: 0 off, N the first N matching requests, -1 every one."""
    busy_polls: int = 0
    busy_category: str = "processing"
    unavailable: int = 0
    delay_ms: int = 0
    stall: int = 0
    malformed_xml: int = 0
    wrong_root: int = 0
    huge_headers: int = 0
    fault_paths: list = dataclasses.field(default_factory=list)
    connection_close: bool = False
    body: str = "length"
    chunk_size: int = 1000
    reset_firmware_after: int = -1
    never_installs: bool = False
    reported_version: str = ""
    refuse_raw: bool = False
    keep_version: bool = False
    raw_read_size: int = 65536
    raw_read_delay_ms: int = 0
    raw_stall_every: int = 0
    raw_stall_ms: int = 0
    raw_small_window: bool = False
    close_mid_answer: int = 0
    drip_ms: int = 0
    unknown_status: str = ""
    version_date: str = ""
    model_length: int = 0

    def applies_to(self, path):
        return not self.fault_paths or path in self.fault_paths


_COUNT_FIELDS = ("busy_polls", "unavailable", "stall", "malformed_xml", "wrong_root", "close_mid_answer")
_AMOUNT_FIELDS = ("delay_ms", "huge_headers", "raw_read_delay_ms", "raw_stall_every", "raw_stall_ms",
                  "drip_ms", "model_length")


def parse_profile(value, where):
    if value is None:
        value = {}
    if isinstance(value, str):
        value = {"preset": value}
    if not isinstance(value, dict):
        raise ScenarioError(f"{where}: a profile is a preset name or an object")
    value = dict(value)
    merged = {}
    preset = value.pop("preset", None)
    if preset is not None:
        if preset not in PROFILE_PRESETS:
            raise ScenarioError(f"{where}: unknown profile preset {preset!r} "
                                f"(known: {', '.join(sorted(PROFILE_PRESETS))})")
        merged.update(copy.deepcopy(PROFILE_PRESETS[preset]))
    merged.update(value)
    fields = {f.name: f for f in dataclasses.fields(Profile)}
    unknown = sorted(set(merged) - set(fields))
    if unknown:
        raise ScenarioError(f"{where}: unknown profile setting(s) {', '.join(unknown)}")
    profile = Profile(**merged)
    for name in _COUNT_FIELDS + _AMOUNT_FIELDS + ("reset_firmware_after", "chunk_size", "raw_read_size"):
        v = getattr(profile, name)
        if not isinstance(v, int) or isinstance(v, bool):
            raise ScenarioError(f"{where}: profile setting {name} must be an integer")
    for name in _COUNT_FIELDS:
        if getattr(profile, name) < -1:
            raise ScenarioError(f"{where}: profile setting {name} must be -1, 0 or a count")
    for name in _AMOUNT_FIELDS:
        if getattr(profile, name) < 0:
            raise ScenarioError(f"{where}: profile setting {name} must not be negative")
    if profile.raw_read_size < 1:
        raise ScenarioError(f"{where}: profile raw_read_size must be at least 1")
    if profile.unknown_status not in ("", "first", "last"):
        raise ScenarioError(f"{where}: profile unknown_status must be 'first', 'last' or empty")
    if not isinstance(profile.version_date, str):
        raise ScenarioError(f"{where}: profile version_date must be a text")
    if profile.body not in ("length", "chunked", "close"):
        raise ScenarioError(f"{where}: profile body must be 'length', 'chunked' or 'close'")
    if profile.chunk_size < 1:
        raise ScenarioError(f"{where}: profile chunk_size must be at least 1")
    if not isinstance(profile.fault_paths, list) or not all(
            isinstance(p, str) and p.startswith("/") for p in profile.fault_paths):
        raise ScenarioError(f"{where}: profile fault_paths must be a list of paths")
    return profile


@dataclasses.dataclass
class AuthConfig:
    scheme: str = "digest"
    user: str = "admin"
    password: str = ""
    realm: str = "Printer"
    qop: str = "auth"
    nonce: str = ""
    opaque: str = ""
    paths: list = dataclasses.field(default_factory=list)

    def protects(self, path):
        return not self.paths or any(path.startswith(p) for p in self.paths)


def parse_auth(value, where):
    if value is None:
        return None
    if not isinstance(value, dict):
        raise ScenarioError(f"{where}: auth is an object")
    fields = {f.name for f in dataclasses.fields(AuthConfig)}
    unknown = sorted(set(value) - fields)
    if unknown:
        raise ScenarioError(f"{where}: unknown auth setting(s) {', '.join(unknown)}")
    auth = AuthConfig(**value)
    auth.scheme = str(auth.scheme).lower()
    if auth.scheme not in ("basic", "digest"):
        raise ScenarioError(f"{where}: auth scheme must be 'basic' or 'digest'")
    if not auth.password:
        # A built-in default password would be a secret in the repository; the scenario names one.
        raise ScenarioError(f"{where}: auth needs a password")
    qops = [q.strip() for q in str(auth.qop).split(",") if q.strip()]
    if any(q not in ("auth", "auth-int") for q in qops):
        raise ScenarioError(f"{where}: auth qop must list 'auth' and/or 'auth-int' (or be empty)")
    auth.qop = ",".join(qops)
    for name in ("user", "realm", "nonce", "opaque"):
        if '"' in str(getattr(auth, name)):
            raise ScenarioError(f"{where}: auth {name} must not hold a quotation mark")
    return auth


@dataclasses.dataclass
class InstallTiming:
    """Seconds: transfer end -> busy, busy -> off the network, off -> back with the new version."""
    delay: float = 0.5
    busy: float = 1.0
    reboot: float = 3.0


@dataclasses.dataclass
class FirmwareEntry:
    sha256: str
    version: str
    models: list
    origin: str


class FirmwareMap:
    """Which version a received firmware stream installs.

    A stream is known by its SHA-256, either given in the scenario or taken from a file the scenario
    names (the only way a file's name can matter: the raw stream carries no name). A stream that
    begins with a line "SIMFW-VERSION=<version>" names its own version (see make_firmware), so tests
    can make firmware without touching the scenario.
    """
    MARKER = b"SIMFW-VERSION="

    def __init__(self, entries=()):
        self.entries = list(entries)

    def lookup(self, sha256, head, model):
        for entry in self.entries:
            if entry.sha256 == sha256:
                return entry.version if (not entry.models or model in entry.models) else None
        if head.startswith(self.MARKER) and b"\n" in head:
            line = head[len(self.MARKER):].split(b"\n", 1)[0].strip()
            if line and line.isascii() and not any(c.isspace() for c in line.decode("ascii")):
                return line.decode("ascii")
        return None


def make_firmware(version, size=64 * 1024):
    """A firmware image that names its own version; the rest is deterministic filler."""
    head = FirmwareMap.MARKER + version.encode("ascii") + b"\n"
    filler = bytearray()
    block = hashlib.sha256(head).digest()
    while len(head) + len(filler) < size:
        filler += block
        block = hashlib.sha256(block).digest()
    return (head + bytes(filler))[:max(size, len(head))]


def parse_firmware(entries, base_dir, where="firmware"):
    if entries is None:
        return FirmwareMap()
    if not isinstance(entries, list):
        raise ScenarioError(f"{where}: a list of entries")
    result = []
    for i, e in enumerate(entries):
        here = f"{where}[{i}]"
        if not isinstance(e, dict) or "version" not in e:
            raise ScenarioError(f"{here}: an object with a version")
        version = _check_version(e["version"], here)
        models = e.get("models", [])
        if "sha256" in e:
            sha = str(e["sha256"]).lower()
            if not re.fullmatch(r"[0-9a-f]{64}", sha):
                raise ScenarioError(f"{here}: sha256 must be 64 hexadecimal digits")
            origin = "sha256"
        elif "file" in e:
            path = os.path.join(base_dir, e["file"])
            try:
                with open(path, "rb") as f:
                    sha = hashlib.sha256(f.read()).hexdigest()
            except OSError as err:
                raise ScenarioError(f"{here}: cannot read firmware file {path}: {err.strerror}")
            origin = path
        else:
            raise ScenarioError(f"{here}: needs sha256 or file")
        result.append(FirmwareEntry(sha, version, list(models), origin))
    return FirmwareMap(result)


def _check_version(value, where):
    if not isinstance(value, str) or not value or any(c.isspace() for c in value):
        raise ScenarioError(f"{where}: a version is a non-empty text without blanks")
    return value


@dataclasses.dataclass
class PrinterSetup:
    address: str
    serial: str
    model: str
    version: str
    download_id: str
    status: list
    alerts: list
    profile: Profile
    auth: object
    redirects: dict
    resources: dict
    fields: dict
    scripted: dict = dataclasses.field(default_factory=dict)   # jobs, sequences (see _scripted)
    reports: dict = dataclasses.field(default_factory=dict)    # see parse_reports


def _settings_defaults():
    from .settings import DEFAULTS
    return DEFAULTS


# Printer fields a scenario may set, with their defaults. Every one is also a template variable.
PRINTER_FIELD_DEFAULTS = {
    "model": "SimPrinter-Alpha",
    "model_base": "",
    "model_family": "SimPrinter",
    "product_number": "SIM-PN-ALPHA",
    "sku": "SIM-PN-ALPHA",
    "service_id": "99001",
    "manufacturer": "Simulated Printers",
    "version": "1.0.0",
    "version_date": "2025-06-01",
    "password_status": "notSet",
    "region_setup_code": "1",
    "auto_off_time": "4hours",
    "language": "en",
    "country": "unitedStates",
    "country_peid": "1",
    "job_processing_polls": "1",
    "job_location": "url",
}
PRINTER_FIELD_DEFAULTS.update(_settings_defaults())

_PRINTER_KEYS = set(PRINTER_FIELD_DEFAULTS) | {
    "address", "serial", "uuid", "download_id", "status", "alerts", "profile", "auth",
    "redirects", "resources", "vars", "jobs", "sequences", "manifests", "started_jobs", "calibration",
    "web_firmware", "reports"}

# The texts a printer may report of itself in place of its own (printer key "reports").
REPORTED_TEXTS = ("model", "serial", "version", "host_name")


def _travels_in_xml(c):
    """Whether XML 1.0 can carry the character (as itself or as a character reference)."""
    code = ord(c)
    return c in "\t\n\r" or 0x20 <= code <= 0xD7FF or 0xE000 <= code <= 0xFFFD or code >= 0x10000


def parse_reports(value, where):
    """What the printer says of itself in its documents and discovery answers, any text a document
    can carry (line breaks and other control characters included): the printer's own values still
    name it everywhere else (the fleet line, the records, the firmware it installs)."""
    if value is None:
        return {}
    if not isinstance(value, dict):
        raise ScenarioError(f"{where}: reports maps {', '.join(REPORTED_TEXTS)} to texts")
    reject_unknown_keys(value, REPORTED_TEXTS, where)
    for key, text in value.items():
        if not isinstance(text, str) or not text:
            raise ScenarioError(f"{where}.{key}: a reported text is a non-empty text")
        unfit = [c for c in text if not _travels_in_xml(c)]
        if unfit:
            raise ScenarioError(f"{where}.{key}: U+{ord(unfit[0]):04X} cannot travel in an XML document")
    return dict(value)


def allocate_addresses(base, count, allow_non_loopback):
    try:
        start = ipaddress.IPv4Address(base)
    except ipaddress.AddressValueError:
        raise ScenarioError(f"base address {base!r} is not an IPv4 address")
    addresses = []
    current = int(start)
    while len(addresses) < count:
        addr = ipaddress.IPv4Address(current)
        if current > int(ipaddress.IPv4Address("255.255.255.254")):
            raise ScenarioError("the address range runs past the end of IPv4")
        # .0 and .255 are skipped: some stacks treat them as network or broadcast addresses.
        if addr.packed[3] not in (0, 255):
            check_address(str(addr), allow_non_loopback)
            addresses.append(str(addr))
        current += 1
    return addresses


def check_address(address, allow_non_loopback):
    try:
        addr = ipaddress.ip_address(address)
    except ValueError:
        raise ScenarioError(f"{address!r} is not an IP address")
    if not addr.is_loopback and not allow_non_loopback:
        raise ScenarioError(
            f"{address} is outside the loopback range; other addresses are allowed only inside a "
            "network namespace made for the test")
    return str(addr)


def in_private_network_namespace():
    """True when this process runs in a network namespace other than the machine's first one: one
    made with `ip netns add` (listed in /run/netns), or one that differs from process 1's."""
    try:
        own = os.stat("/proc/self/ns/net")
    except OSError:
        return False
    try:
        for name in os.listdir("/run/netns"):
            named = os.stat(os.path.join("/run/netns", name))
            if (named.st_dev, named.st_ino) == (own.st_dev, own.st_ino):
                return True
    except OSError:
        pass
    try:
        return os.readlink("/proc/self/ns/net") != os.readlink("/proc/1/ns/net")
    except OSError:
        return False


@dataclasses.dataclass
class FleetOptions:
    schema_domain: str = normalise_schema_domain(DEFAULT_SCHEMA_DOMAIN)
    http_port: int = DEFAULT_PORTS["http"]
    https_port: int = 0
    raw_port: int = DEFAULT_PORTS["raw"]
    install: InstallTiming = dataclasses.field(default_factory=InstallTiming)
    firmware: FirmwareMap = dataclasses.field(default_factory=FirmwareMap)
    record_dir: str = ""
    services: list = dataclasses.field(default_factory=list)
    base_dir: str = "."


def _port(value, where):
    if not isinstance(value, int) or isinstance(value, bool) or not 0 <= value <= 65535:
        raise ScenarioError(f"{where}: a port is an integer from 0 to 65535")
    return value


def load_scenario_file(path):
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except OSError as err:
        raise ScenarioError(f"cannot read scenario {path}: {err.strerror}")
    except json.JSONDecodeError as err:
        raise ScenarioError(f"scenario {path} is not valid JSON: {err}")
    if not isinstance(data, dict):
        raise ScenarioError(f"scenario {path} must hold a JSON object")
    return data


def build_fleet(scenario, count=None, base=None, schema_domain=None, ports=None, https=None,
                install=None, base_dir=".", record_dir=None, default_profile=None):
    """Turns a scenario object plus command-line overrides into (FleetOptions, [PrinterSetup])."""
    scenario = scenario or {}
    known = {"base", "schema_domain", "ports", "https", "install", "firmware", "defaults", "printers",
             "services", "_comment"}
    reject_unknown_keys(scenario, known, "scenario")

    options = FleetOptions(base_dir=base_dir)
    domain = schema_domain or scenario.get("schema_domain") or os.environ.get("KV_SCHEMA_DOMAIN") \
        or DEFAULT_SCHEMA_DOMAIN
    options.schema_domain = normalise_schema_domain(domain)

    merged_ports = dict(DEFAULT_PORTS)
    merged_ports.update(scenario.get("ports") or {})
    merged_ports.update({k: v for k, v in (ports or {}).items() if v is not None})
    for k in merged_ports:
        if k not in DEFAULT_PORTS:
            raise ScenarioError(f"ports: unknown port {k!r} (http, https, raw)")
        _port(merged_ports[k], f"ports.{k}")
    use_https = scenario.get("https", False) if https is None else https
    options.http_port = merged_ports["http"]
    options.https_port = merged_ports["https"] if use_https else 0
    options.raw_port = merged_ports["raw"]
    if options.http_port == 0:
        raise ScenarioError("ports.http must not be 0: every printer needs its HTTP port")

    timing = dict(dataclasses.asdict(InstallTiming()))
    timing.update(scenario.get("install") or {})
    timing.update({k: v for k, v in (install or {}).items() if v is not None})
    for k, v in timing.items():
        if k not in ("delay", "busy", "reboot"):
            raise ScenarioError(f"install: unknown setting {k!r}")
        if not isinstance(v, (int, float)) or v < 0:
            raise ScenarioError(f"install.{k}: a number of seconds, 0 or more")
    options.install = InstallTiming(**timing)
    options.firmware = parse_firmware(scenario.get("firmware"), base_dir)
    options.record_dir = record_dir or ""
    services = scenario.get("services", [])
    if not isinstance(services, list):
        raise ScenarioError("services: a list of service names")
    options.services = services

    defaults = scenario.get("defaults") or {}
    listed = scenario.get("printers") or []
    if not isinstance(listed, list) or not isinstance(defaults, dict):
        raise ScenarioError("scenario: printers is a list and defaults an object")
    n = count if count is not None else (len(listed) or 1)
    if n < 1:
        raise ScenarioError("the fleet needs at least one printer")
    allow_other = in_private_network_namespace()
    addresses = allocate_addresses(base or scenario.get("base") or DEFAULT_BASE, n, allow_other)

    setups = []
    used = set()
    for i in range(n):
        raw = dict(defaults)
        if i < len(listed):
            if not isinstance(listed[i], dict):
                raise ScenarioError(f"printers[{i}]: an object")
            raw.update(listed[i])
        if default_profile is not None and "profile" not in raw:
            raw["profile"] = default_profile
        setup = _build_printer(raw, f"printers[{i}]", addresses[i], allow_other)
        if setup.address in used:
            raise ScenarioError(f"printers[{i}]: address {setup.address} is used twice")
        used.add(setup.address)
        setups.append(setup)
    return options, setups


def _build_printer(raw, where, address, allow_other):
    reject_unknown_keys(raw, _PRINTER_KEYS, where)
    address = check_address(raw.get("address", address), allow_other)
    fields = dict(PRINTER_FIELD_DEFAULTS)
    for k in PRINTER_FIELD_DEFAULTS:
        if k in raw:
            fields[k] = str(raw[k])
    _check_version(fields["version"], f"{where}.version")
    if not fields["model_base"]:
        fields["model_base"] = fields["model"]
    octets = [int(o) for o in address.split(".")] if "." in address else [0, 0, 0, 0]
    serial = str(raw.get("serial") or "SIM%03d%03d%03d" % tuple(octets[1:]))
    if not re.fullmatch(r"[A-Za-z0-9._:-]+", serial):
        raise ScenarioError(f"{where}: serial {serial!r} must be a token (letters, digits, . _ : -)")
    fields["serial"] = serial
    fields["uuid"] = str(raw.get("uuid") or uuid.uuid5(uuid.NAMESPACE_URL, "simprinter:" + serial))
    download_id = str(raw.get("download_id") or
                      hashlib.md5(fields["model"].encode()).hexdigest()[:16].upper())
    status = raw.get("status", ["ready"])
    if isinstance(status, str):
        status = [status]
    if not isinstance(status, list) or not all(isinstance(s, str) and s for s in status):
        raise ScenarioError(f"{where}: status is a category or a list of categories")
    alerts = raw.get("alerts", [])
    if not isinstance(alerts, list) or not all(isinstance(a, dict) and "id" in a for a in alerts):
        raise ScenarioError(f"{where}: alerts is a list of objects with an id")
    redirects = raw.get("redirects", {})
    if not isinstance(redirects, dict):
        raise ScenarioError(f"{where}: redirects maps a path to {{status, location}}")
    for path, r in redirects.items():
        if not isinstance(r, dict):
            raise ScenarioError(f"{where}: redirect of {path} is an object")
        try:
            code = int(r.get("status", 301))
        except (TypeError, ValueError):
            code = None
        if code not in (301, 302, 303, 307, 308, 403):
            raise ScenarioError(f"{where}: redirect of {path} has an unusable status")
        # A refusal (403) may name no new place; every real redirect does.
        if r.get("location") is None and code != 403:
            raise ScenarioError(f"{where}: redirect of {path} needs a location")
    resources = raw.get("resources", {})
    if not isinstance(resources, dict) or not all(
            isinstance(p, str) and p.startswith("/") and (r is None or isinstance(r, dict))
            for p, r in resources.items()):
        raise ScenarioError(f"{where}: resources maps a path to an object (or null to remove it)")
    extra_vars = raw.get("vars", {})
    if not isinstance(extra_vars, dict):
        raise ScenarioError(f"{where}: vars is an object")
    fields.update({str(k): str(v) for k, v in extra_vars.items()})
    profile = parse_profile(raw.get("profile"), f"{where}.profile")
    _apply_document_faults(fields, profile)
    resources, scripted = _scripted(raw, where, resources)
    return PrinterSetup(
        address=address, serial=serial, model=fields["model"], version=fields["version"],
        download_id=download_id, status=list(status), alerts=list(alerts),
        profile=profile,
        auth=parse_auth(raw.get("auth"), f"{where}.auth"),
        redirects=dict(redirects), resources=dict(resources), fields=fields, scripted=scripted,
        reports=parse_reports(raw.get("reports"), f"{where}.reports"))


def _scripted(raw, where, resources):
    """The manifests' resources (the scenario's own resources win), preset jobs, sequences."""
    from . import calibration, jobs, manifests, sequences, settings, webfirmware
    settings.check({k: str(raw[k]) for k in settings.DEFAULTS if k in raw}, where, ScenarioError)
    listed = manifests.parse_manifests(raw.get("manifests"), where)
    merged = manifests.resource_rows(listed) if listed is not None else {}
    merged.update(resources)
    jobs.check_location(str(raw.get("job_location", "url")), where)
    return merged, {"jobs": jobs.parse_jobs(raw.get("jobs"), where),
                    "started_jobs": jobs.parse_started_jobs(raw.get("started_jobs"), where),
                    "calibration": calibration.parse_calibration(raw.get("calibration"), where),
                    "web_firmware": webfirmware.parse_web_firmware(raw.get("web_firmware"), where),
                    "sequences": raw.get("sequences")}


def _apply_document_faults(fields, profile):
    """Profile settings that change what the printer's documents say (fixed when the fleet starts)."""
    if profile.version_date:
        fields["version_date"] = profile.version_date
    if profile.model_length:
        model = fields["model"]
        padded = pad_model(model, profile.model_length)
        if fields["model_base"] == model:
            fields["model_base"] = padded
        fields["model"] = padded


def pad_model(model, length):
    """The model name made exactly `length` characters long (cut or filled after a hyphen)."""
    if len(model) >= length:
        return model[:length]
    filler = "-" + "LongModelName" * (length // 13 + 1)
    return (model + filler)[:length]
