"""The documents a simulated printer serves, made from the templates in ../templates.

A document is a template file with ${name} variables: ${ns_<prefix>} for each namespace of
namespaces.json (the schema domain followed by the prefix's path), the printer's fields (serial,
model, version, ...), and fragments that code builds (the discovery tree's entries, status and
alert lists). Adding a document: put its template beside the others and add a row to
resources.json; the discovery tree announces it by itself.
"""

import datetime
import json
import os
import string
from xml.sax.saxutils import escape

TEMPLATE_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "templates")

# English texts the printer pairs with a few status categories; others show the category itself.
_ENGLISH = {
    "ready": "Ready",
    "inPowerSave": "Power Save",
    "processing": "Processing",
    "upgrading": "Updating firmware",
    "initializing": "Initializing",
}


class DocumentError(ValueError):
    pass


class Resource:
    def __init__(self, path, rtype="", template="", root="", announce=None, methods=(),
                 content_type="text/xml", revision="SIM.1.0", privacy="", text=None,
                 template_dir=TEMPLATE_DIR, put_status=200, post_status=200, job_category=""):
        if not path.startswith("/"):
            raise DocumentError(f"resource path {path!r} must begin with '/'")
        if announce not in (None, "tree", "ifc"):
            raise DocumentError(f"resource {path}: announce must be 'tree', 'ifc' or null")
        if announce and not rtype:
            raise DocumentError(f"resource {path}: an announced resource needs a type")
        self.path = path
        self.type = rtype
        self.root = root
        self.announce = announce
        self.methods = {m.upper() for m in methods}
        self.content_type = content_type
        self.revision = revision
        self.privacy = privacy
        self.put_status = int(put_status)
        self.post_status = int(post_status)
        self.job_category = job_category
        if text is not None:
            self.template = string.Template(text)
            self.origin = f"inline text of {path}"
        else:
            file = template if os.path.isabs(template) else os.path.join(template_dir, template)
            try:
                with open(file, encoding="utf-8") as f:
                    self.template = string.Template(f.read())
            except OSError as err:
                raise DocumentError(f"resource {path}: cannot read template {file}: {err.strerror}")
            self.origin = file

    @classmethod
    def from_row(cls, row, template_dir):
        known = {"path", "type", "template", "text", "root", "announce", "methods",
                 "content_type", "revision", "privacy", "put_status", "post_status", "job_category"}
        unknown = sorted(set(row) - known)
        if unknown:
            raise DocumentError(f"resource {row.get('path')}: unknown key(s) {', '.join(unknown)}")
        if "template" not in row and "text" not in row:
            raise DocumentError(f"resource {row.get('path')}: needs a template or a text")
        return cls(row["path"], row.get("type", ""), row.get("template", ""), row.get("root", ""),
                   row.get("announce"), row.get("methods", ()), row.get("content_type", "text/xml"),
                   row.get("revision", "SIM.1.0"), row.get("privacy", ""), row.get("text"),
                   template_dir, row.get("put_status", 200), row.get("post_status", 200),
                   row.get("job_category", ""))

    def render(self, variables):
        try:
            return self.template.substitute(variables).encode("utf-8")
        except KeyError as err:
            raise DocumentError(f"{self.origin}: unknown variable ${{{err.args[0]}}}")
        except ValueError as err:
            raise DocumentError(f"{self.origin}: {err}")


def load_namespaces(template_dir=TEMPLATE_DIR):
    with open(os.path.join(template_dir, "namespaces.json"), encoding="utf-8") as f:
        table = json.load(f)
    return {k: v for k, v in table.items() if not k.startswith("_")}


def load_standard_resources(template_dir=TEMPLATE_DIR):
    with open(os.path.join(template_dir, "resources.json"), encoding="utf-8") as f:
        rows = json.load(f)["resources"]
    return [Resource.from_row(r, template_dir) for r in rows]


class DocumentSet:
    """The resources of one printer: the standard table plus the scenario's changes."""

    def __init__(self, standard, overrides, scenario_dir, template_dir=TEMPLATE_DIR):
        self.by_path = {r.path: r for r in standard}
        for path, row in overrides.items():
            if row is None:
                self.by_path.pop(path, None)
                continue
            row = dict(row)
            row["path"] = path
            if "template" in row and not os.path.isabs(row["template"]):
                local = os.path.join(scenario_dir, row["template"])
                row["template"] = local if os.path.exists(local) else \
                    os.path.join(template_dir, row["template"])
            self.by_path[path] = Resource.from_row(row, template_dir)

    def get(self, path):
        return self.by_path.get(path)

    def paths(self):
        return list(self.by_path)


def namespace_variables(schema_domain, namespaces):
    return {"ns_" + prefix: schema_domain + path for prefix, path in namespaces.items()}


def discovery_entries(resources):
    out = []
    for r in resources:
        if r.announce == "tree":
            privacy = ""
            if r.privacy:
                privacy = ("      <vedra:PrivacySupported>\n"
                           f"        <vedra:Privacy>{escape(r.privacy)}</vedra:Privacy>\n"
                           "      </vedra:PrivacySupported>\n")
            out.append("  <vedra:SupportedTree>\n"
                       f"    <dd:ResourceURI>{escape(r.path)}</dd:ResourceURI>\n"
                       f"    <dd:ResourceType>{escape(r.type)}</dd:ResourceType>\n"
                       f"    <dd:Revision>{escape(r.revision)}</dd:Revision>\n"
                       f"{privacy}"
                       "  </vedra:SupportedTree>\n")
    for r in resources:
        if r.announce == "ifc":
            out.append("  <vedra:SupportedIfc>\n"
                       f"    <vedra:ManifestURI>{escape(r.path)}</vedra:ManifestURI>\n"
                       f"    <dd:ResourceType>{escape(r.type)}</dd:ResourceType>\n"
                       f"    <dd:Revision>{escape(r.revision)}</dd:Revision>\n"
                       "  </vedra:SupportedIfc>\n")
    return "".join(out)


def status_entries(categories):
    out = []
    for i, cat in enumerate(categories):
        text = _ENGLISH.get(cat, cat)
        out.append("  <psdyn:Status>\n"
                   f"    <pscat:StatusCategory>{escape(cat)}</pscat:StatusCategory>\n"
                   f"    <psdyn:LocString lang=\"en\">{escape(text)}</psdyn:LocString>\n"
                   f"    <psdyn:EnglishString>{escape(text)}</psdyn:EnglishString>\n"
                   f"    <locid:StringId>{65536 + i}</locid:StringId>\n"
                   "  </psdyn:Status>\n")
    return "".join(out)


_DETAIL_ELEMENTS = [
    ("marker_colors", "ad:AlertDetailsMarkerColor"),
    ("consumable_types", "ad:AlertDetailsConsumableTypeEnum"),
    ("marker_locations", "ad:AlertDetailsMarkerLocation"),
    ("output_bin", "ad:AlertDetailsOutputBin"),
    ("input_bin", "ad:AlertDetailsInputBin"),
    ("media_type", "ad:AlertDetailsMediaType"),
    ("media_size", "ad:AlertDetailsMediaSize"),
    ("error_code", "ad:AlertDetailsErrorCode"),
    ("door_cover_location", "ad:AlertDetailsDoorCoverLocation"),
    ("jam_location", "ad:AlertDetailsJamLocation"),
    ("jam_clear_access_location", "ad:AlertDetailsJamClearAccessLocation"),
    ("user_actions", "ad:AlertDetailsUserAction"),
    ("location", "ad:AlertDetailsLocation"),
]


def alert_entries(alerts):
    """Alert rows from the scenario: {"id", "severity", "priority", "string_id", detail lists...}."""
    out = []
    for seq, alert in enumerate(alerts, start=1):
        lines = ["    <psdyn:Alert>\n",
                 f"      <ad:ProductStatusAlertID>{escape(str(alert['id']))}</ad:ProductStatusAlertID>\n"]
        if "string_id" in alert:
            lines.append(f"      <locid:StringId>{int(alert['string_id'])}</locid:StringId>\n")
        lines.append(f"      <dd:SequenceNumber>{int(alert.get('sequence', seq))}</dd:SequenceNumber>\n")
        lines.append(f"      <ad:Severity>{escape(str(alert.get('severity', 'Info')))}</ad:Severity>\n")
        if "priority" in alert:
            lines.append(f"      <ad:AlertPriority>{int(alert['priority'])}</ad:AlertPriority>\n")
        details = []
        for key, element in _DETAIL_ELEMENTS:
            values = alert.get(key)
            if values is None:
                continue
            for v in values if isinstance(values, list) else [values]:
                details.append(f"        <{element}>{escape(str(v))}</{element}>\n")
        if details:
            lines += ["      <ad:AlertDetails>\n"] + details + ["      </ad:AlertDetails>\n"]
        if "resource_uri" in alert:
            lines.append(f"      <dd:ResourceURI>{escape(alert['resource_uri'])}</dd:ResourceURI>\n")
        if "resource_type" in alert:
            lines.append(f"      <dd:ResourceType>{escape(alert['resource_type'])}</dd:ResourceType>\n")
        lines.append("    </psdyn:Alert>\n")
        out.append("".join(lines))
    return "".join(out)


def job_entries(jobs):
    out = []
    for job in jobs:
        out.append("  <jobs:Job>\n"
                   f"    <jobs:JobUrl>{escape(job['url'])}</jobs:JobUrl>\n"
                   f"    <jobs:JobCategory>{escape(job['category'])}</jobs:JobCategory>\n"
                   f"    <jobs:JobState>{escape(job['state'])}</jobs:JobState>\n"
                   f"    <jobs:JobStateUpdate>{escape(job['state_update'])}</jobs:JobStateUpdate>\n"
                   "  </jobs:Job>\n")
    return "".join(out)


def xml_text(value):
    """A text as XML content or attribute value that a parser gives back exactly: line breaks,
    carriage returns and tabs go as character references (a parser reads a carriage return as a
    line feed, and in an attribute each of them as a blank)."""
    return escape(value, {'"': "&quot;", "\r": "&#13;", "\n": "&#10;", "\t": "&#9;"})


def printer_variables(fields, version, download_id, status, alerts, modification_number,
                      resources, ns_vars, jobs=()):
    """Every variable a template may use; plain values are escaped for XML text and attributes."""
    plain = dict(fields)
    plain.update({"version": version, "download_id": download_id,
                  "modification_number": str(modification_number),
                  "timestamp": datetime.datetime.now(datetime.timezone.utc).strftime(
                      "%Y-%m-%dT%H:%M:%SZ"),
                  "tree_revision": "SIM.1.0"})
    variables = {k: escape(v, {'"': "&quot;"}) for k, v in plain.items()}
    variables.update(ns_vars)
    variables["supported_entries"] = discovery_entries(resources)
    variables["status_entries"] = status_entries(status)
    variables["alert_entries"] = alert_entries(alerts)
    variables["job_entries"] = job_entries(jobs)
    from .settings import fragments
    variables.update(fragments(fields))
    return variables


def break_xml(body):
    """A body that is not well-formed: the document cut short in the middle of a tag."""
    cut = max(1, len(body) // 2)
    return body[:cut] + b"<"


def rename_root(body, root):
    """A well-formed document whose root element is not the one the resource has."""
    text = body.decode("utf-8")
    prefix = root.split(":")[0] + ":" if ":" in root else ""
    wrong = prefix + "UnexpectedRoot"
    start = text.find("<" + root)
    end = text.rfind("</" + root + ">")
    if not root or start < 0 or end < 0:
        return body
    text = text[:end] + "</" + wrong + ">" + text[end + len(root) + 3:]
    text = text[:start] + "<" + wrong + text[start + len(root) + 1:]
    return text.encode("utf-8")


__all__ = ["Resource", "DocumentSet", "DocumentError", "load_namespaces", "load_standard_resources",
           "namespace_variables", "printer_variables", "break_xml", "rename_root"]
