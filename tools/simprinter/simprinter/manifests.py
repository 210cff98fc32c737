"""Interface manifests made from templates/manifests.json, announced per printer.

A printer's "manifests" key lists the manifests it announces: names of the table ("IoMgmt",
"Calibration", ...), "all", or objects {"name": ..., "variant": ...} (a string "Name/variant" is
the same). With the key, the printer's manifests are exactly these; without it, the standard
resources decide (the IoMgmt manifest of IoMgmtManifest.xml). Variants are in the table too:
"two-sessions" and "moved-session" (Calibration), "fallback-only" (FirmwareUpdate under its older type), "wifi" (IoMgmt
with Wi-Fi and access-point adapters) and, for any
manifest, "map-first", "bad-verb", "empty-map", "no-namespaces", "other-prefix", "compact".

The text is a template like every document (${ns_<prefix>} for the namespaces), so the schema
domain is the fleet's.
"""

import copy
import json
import os
from xml.sax.saxutils import escape

from .config import ScenarioError
from .documents import TEMPLATE_DIR

_TABLE = None


def table():
    global _TABLE
    if _TABLE is None:
        with open(os.path.join(TEMPLATE_DIR, "manifests.json"), encoding="utf-8") as f:
            _TABLE = json.load(f)
    return _TABLE


def parse_manifests(value, where):
    """[(name, variant)] from a printer's "manifests" key, or None without the key."""
    if value is None:
        return None
    known = table()["manifests"]
    variants = table()["variants"]
    if value == "all":
        value = list(known)
    if not isinstance(value, list):
        raise ScenarioError(f"{where}: manifests is \"all\" or a list")
    result = []
    for i, item in enumerate(value):
        here = f"{where}.manifests[{i}]"
        if isinstance(item, str):
            name, _, variant = item.partition("/")
        elif isinstance(item, dict) and set(item) <= {"name", "variant"}:
            name, variant = str(item.get("name", "")), str(item.get("variant", ""))
        else:
            raise ScenarioError(f"{here}: a name, \"Name/variant\" or {{\"name\", \"variant\"}}")
        if name not in known:
            raise ScenarioError(f"{here}: unknown manifest {name!r} (known: {', '.join(known)})")
        if variant and variant not in variants:
            raise ScenarioError(f"{here}: unknown variant {variant!r} (known: {', '.join(variants)})")
        owner = variants.get(variant, {}).get("manifest")
        if owner and owner != name:
            raise ScenarioError(f"{here}: the variant {variant!r} belongs to {owner}")
        if any(n == name for n, _ in result):
            raise ScenarioError(f"{here}: {name} is listed twice")
        result.append((name, variant))
    return result


def resource_rows(manifests):
    """Resource rows (scenario form, path -> row) of the listed manifests, plus None for the
    standard manifests that the list leaves out."""
    known = table()["manifests"]
    rows = {known[name]["path"]: None for name in known}
    for name, variant in manifests:
        entry = known[name]
        rtype = table()["variants"].get(variant, {}).get("type", entry["type"])
        rows[entry["path"]] = {"type": rtype, "text": manifest_text(name, variant),
                               "root": "man:Manifest", "announce": "ifc"}
    return rows


def manifest_text(name, variant=""):
    entry = copy.deepcopy(table()["manifests"][name])
    variant_rules = table()["variants"].get(variant, {})
    nodes = entry["nodes"]
    for value, replacement in variant_rules.get("replace", {}).items():
        at = next(i for i, n in enumerate(nodes) if n[0] == value)
        nodes[at:at + 1] = replacement
    if variant == "bad-verb":
        nodes[-1][2] = ["Fetch"]
    if variant == "empty-map":
        nodes = []
    m = "rm" if variant == "other-prefix" else "map"
    p = entry["prefix"]
    lines = []

    def node_lines(node, depth):
        value, link, verbs, children = node
        pad = "  " * depth
        out = [f"{pad}<{m}:ResourceNode>",
               f"{pad}  <{m}:ResourceLink><dd:ResourceURI>{escape(link)}</dd:ResourceURI></{m}:ResourceLink>",
               f"{pad}  <{m}:ResourceType><{p}:{entry['element']}>{escape(value)}"
               f"</{p}:{entry['element']}></{m}:ResourceType>",
               f"{pad}  <{m}:Methods>"]
        out += [f"{pad}    <{m}:Method><{m}:Verb>{v}</{m}:Verb></{m}:Method>" for v in verbs]
        out.append(f"{pad}  </{m}:Methods>")
        if children:
            out.append(f"{pad}  <{m}:ResourceMap>")
            for child in children:
                out += node_lines(child, depth + 2)
            out.append(f"{pad}  </{m}:ResourceMap>")
        out.append(f"{pad}</{m}:ResourceNode>")
        return out

    resource_map = [f"  <{m}:ResourceMap>",
                    f"    <{m}:ResourceLink>",
                    f"      <dd:ResourceURI>{escape(entry['base'])}</dd:ResourceURI>",
                    f"      <{m}:Base>Root</{m}:Base>",
                    f"    </{m}:ResourceLink>"]
    for node in nodes:
        resource_map += node_lines(node, 2)
    resource_map.append(f"  </{m}:ResourceMap>")
    namespaces = ["  <man:InterfaceNamespaces>"]
    if variant != "no-namespaces":
        namespaces.append(f"    <man:InterfaceNamespace>${{ns_{p}}}</man:InterfaceNamespace>")
    namespaces.append("  </man:InterfaceNamespaces>")
    version = ["  <dd:Version>", "    <dd:Revision>SIM.1.0</dd:Revision>",
               "    <dd:Date>${version_date}</dd:Date>", "  </dd:Version>"]
    body = version + (resource_map + namespaces if variant == "map-first"
                      else namespaces + resource_map)
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f'<man:Manifest xmlns:man="${{ns_man}}" xmlns:{m}="${{ns_map}}" xmlns:dd="${{ns_dd}}" '
             f'xmlns:{p}="${{ns_{p}}}">'] + body + ["</man:Manifest>"]
    if variant == "compact":
        return "".join(line.strip() for line in lines)
    return "\n".join(lines) + "\n"
