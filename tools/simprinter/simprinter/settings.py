"""The settings branch of ProductConfigDyn and ProductConfigCap beyond the plain values.

Printer fields (scenario keys) and what they give; an empty text leaves the element out:
- `fax` ("Yes"): dd:Fax.
- `quiet_mode` ("disabled"): dd:QuietPrintMode.
- `quiet_schedule` ("enabled"), `quiet_start` ("22:00:00"), `quiet_stop` ("07:00:00"):
  prdcfgdyn2:QuietPrintModeSchedule with its State and one TimeSetting.
- `ews` ("enabled"), `ews_uris` ("/index.html,/ews/setup.html", comma-separated): prdcfgdyn:EWS.
- `oobe_phase` ("setupComplete"): dd:OobePhase.
- `zone_offset` ("+01:00"): the zone of dd:TimeStamp, the printer's clock in that zone; "Z" for
  UTC written as Z, "" for a time without zone.
- `quiet_schedule_cap` ("yes"): prdcfgcap2:QuietPrintModeSchedule in ProductConfigCap.
"""

import datetime
import re
from xml.sax.saxutils import escape

DEFAULTS = {
    "fax": "Yes",
    "quiet_mode": "disabled",
    "quiet_schedule": "enabled",
    "quiet_start": "22:00:00",
    "quiet_stop": "07:00:00",
    "ews": "enabled",
    "ews_uris": "/index.html,/ews/setup.html",
    "oobe_phase": "setupComplete",
    "zone_offset": "+01:00",
    "quiet_schedule_cap": "yes",
}

_OFFSET = re.compile(r"^([+-])(\d\d):(\d\d)$")


def time_stamp(zone_offset, now=None):
    """The printer's clock as dd:TimeStamp text in its zone (seconds, no fraction)."""
    now = now or datetime.datetime.now(datetime.timezone.utc)
    if zone_offset == "Z":
        return now.strftime("%Y-%m-%dT%H:%M:%SZ")
    match = _OFFSET.match(zone_offset)
    if not match:
        return now.strftime("%Y-%m-%dT%H:%M:%S")
    sign = -1 if match.group(1) == "-" else 1
    delta = datetime.timedelta(hours=int(match.group(2)), minutes=int(match.group(3))) * sign
    return (now + delta).strftime("%Y-%m-%dT%H:%M:%S") + zone_offset


def check(fields, where, error):
    offset = fields.get("zone_offset", "")
    if offset not in ("", "Z") and not _OFFSET.match(offset):
        raise error(f"{where}: zone_offset is +HH:MM, -HH:MM, Z or empty")


def fragments(fields):
    """Template variables of the settings elements (already XML)."""
    f = dict(DEFAULTS)
    f.update({k: v for k, v in fields.items() if k in DEFAULTS})

    def element(name, value, pad="    "):
        return f"{pad}<{name}>{escape(value)}</{name}>\n" if value else ""

    schedule = ""
    if f["quiet_schedule"]:
        schedule = ("    <prdcfgdyn2:QuietPrintModeSchedule>\n"
                    f"      <prdcfgdyn:State>{escape(f['quiet_schedule'])}</prdcfgdyn:State>\n"
                    "      <prdcfgdyn:TimeSettings>\n"
                    "        <prdcfgdyn:TimeSetting>\n"
                    f"          <prdcfgdyn:StartTime>{escape(f['quiet_start'])}</prdcfgdyn:StartTime>\n"
                    f"          <prdcfgdyn:StopTime>{escape(f['quiet_stop'])}</prdcfgdyn:StopTime>\n"
                    "        </prdcfgdyn:TimeSetting>\n"
                    "      </prdcfgdyn:TimeSettings>\n"
                    "    </prdcfgdyn2:QuietPrintModeSchedule>\n")
    ews = ""
    if f["ews"]:
        uris = [u.strip() for u in f["ews_uris"].split(",") if u.strip()]
        ews = ("    <prdcfgdyn:EWS>\n"
               f"      <dd:EnableDisable>{escape(f['ews'])}</dd:EnableDisable>\n"
               + "".join(f"      <dd:ResourceURI>{escape(u)}</dd:ResourceURI>\n" for u in uris)
               + "    </prdcfgdyn:EWS>\n")
    return {
        "time_stamp_element": element("dd:TimeStamp", time_stamp(f["zone_offset"])),
        "fax_element": element("dd:Fax", f["fax"]),
        "quiet_mode_element": element("dd:QuietPrintMode", f["quiet_mode"]),
        "quiet_schedule_element": schedule,
        "ews_element": ews,
        "oobe_phase_element": element("dd:OobePhase", f["oobe_phase"]),
        "quiet_schedule_cap_element":
            "    <prdcfgcap2:QuietPrintModeSchedule/>\n" if f["quiet_schedule_cap"] else "",
    }
