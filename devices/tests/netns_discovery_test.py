#!/usr/bin/env python3
"""The device manager's network searches with the real discovery library, between network namespaces.

kv_devices_netns_driver.exe runs under Wine in a client namespace (its own wine prefix and
wineserver) and calls the device manager's entry points; the linked discovery library multicasts
its Probe and Resolve over SOAP-over-UDP to simulated printers, each in a namespace of its own with
the WS-Discovery responder (tools/simprinter). What the manager hands out is compared with what the
printers are, and the printers' own records tell which messages reached them.

Environment (from CTest): KV_WINE_RUN, KV_BUILD_DIR, KV_SOURCE_DIR, KV_DEVICES_NETNS_DRIVER, KV_TEST_RESULT.
Needs root and iproute2; without them it prints that it was skipped and passes.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import netns_world  # noqa: E402
from netns_world import Printer, World, check, windows_path  # noqa: E402

SUBNET = "10.78.0"
MODEL = "Simulated Printers SimPrinter-Alpha"          # manufacturer and model as the responder announces them
PRINTERS = [
    Printer(f"{SUBNET}.11", "KVN-P1-0001", {}),
    Printer(f"{SUBNET}.12", "KVN-P2-0002", {"vars": {"wsd_services": ""}}),   # services from the metadata
    Printer(f"{SUBNET}.13", "KVN-P3-0003", {"model": "OtherPrinter-1"}),          # not the configured model
]
QUIET_ADDRESS = f"{SUBNET}.30"                   # a host where nothing listens
STALE_ADDRESS = f"{SUBNET}.99"                   # no host at all
UNKNOWN_UUID = "urn:uuid:00000000-0000-4000-8000-0000000000ff"

OK = 0
DISCOVERY_TIMEOUT = 0x83E8FAF0
DEVICE_FILTERED = 0x83E8FAEF
DEVICE_NOT_FOUND = 0x83E8FAFD
NO_ADAPTER = 0x83E8FAF1          # also what the library's "could not send" becomes

DRIVER = os.environ.get("KV_DEVICES_NETNS_DRIVER", "")
NETINSTALL = os.environ.get("KV_NETINSTALL", "")


class Output:
    """What one run of the driver printed."""

    def __init__(self, text):
        self.text = text
        self.devices = [line[len("DEVICE "):].split("|") for line in text.splitlines() if line.startswith("DEVICE ")]
        self.callbacks = [line[len("CALLBACK "):] for line in text.splitlines() if line.startswith("CALLBACK ")]
        self.steps = dict(line.split()[1:3] for line in text.splitlines() if line.startswith("STEP "))
        result = re.search(r"^RESULT 0x([0-9A-F]{8}) (\d+)$", text, re.M)
        self.result = int(result.group(1), 16) if result else None
        self.millis = int(result.group(2)) if result else None
        found = re.search(r"^FOUND (.*)$", text, re.M)
        self.found = found.group(1) if found else None
        held = re.search(r"^HELD (\d+) (\d+)$", text, re.M)
        self.held = (int(held.group(1)), int(held.group(2))) if held else None

    def listed(self, name):
        return [{"uuid": d[1], "ip": d[2], "model": d[3], "serial": d[4], "host": d[5], "online": d[6] == "1",
                 "print": d[7] == "1", "management": d[8] == "1"} for d in self.devices if d[0] == name]


class Devices(World):
    def __init__(self, work):
        super().__init__("kvn", SUBNET, work, os.path.join(os.environ["KV_BUILD_DIR"], "devices", "netns-wineprefix"))
        self.product = os.path.join(work, "product")
        self.runs = 0

    def write_config(self):
        os.makedirs(os.path.join(self.product, "data"))
        with open(os.path.join(self.product, "config.ini"), "w") as f:
            f.write("[Directories]\nDataFolder=%s\n[DeviceInfo]\nModelName=%s\n"
                    % (windows_path(os.path.join(self.product, "data")), MODEL))

    def driver(self, *args, timeout=60):
        self.runs += 1
        output = os.path.join(self.work, f"driver{self.runs}.txt")
        code = self.run_program([DRIVER, windows_path(self.product)] + list(args), output, timeout)
        with open(output, encoding="utf-8", errors="replace") as f:
            out = Output(f.read())
        check(code == 0, f"driver {' '.join(args)}: exit code {code}\n{out.text}\n{self.wine_messages(output)}")
        check(out.held == (0, 0), f"the manager still holds {out.held} after everything went back\n{out.text}")
        return out


def expect_printer(device, printer, what, functions=True):
    check(device["uuid"] == "urn:uuid:" + printer.uuid, f"{what}: identifier {device['uuid']}")
    check(device["ip"] == printer.address, f"{what}: address {device['ip']}")
    check(device["serial"] == printer.serial, f"{what}: serial {device['serial']}")
    check(device["model"] == "Simulated Printers " + printer.settings.get("model", "SimPrinter-Alpha"),
          f"{what}: model {device['model']}")
    check(device["online"], f"{what}: offline")
    # A device made from a discovery alone offers what the printer announced (print, management);
    # one with a record offers what its record holds.
    if functions:
        check(device["print"] and device["management"], f"{what}: print and management expected: {device}")


# ----- the cases -----------------------------------------------------------------------------

def case_search_by_type_finds_every_printer_of_the_configured_model(world):
    out = world.driver("type")
    check(out.result == OK, f"result {out.result:#x}\n{out.text}")
    check(out.millis < 30000, f"the search took {out.millis} ms")
    filtered = out.listed("filtered")
    check(sorted(d["serial"] for d in filtered) == ["KVN-P1-0001", "KVN-P2-0002"],
          f"filtered collection (each printer once, the other model left out):\n{out.text}")
    for printer in PRINTERS[:2]:
        expect_printer(next(d for d in filtered if d["serial"] == printer.serial), printer, printer.serial)
    unfiltered = out.listed("unfiltered")
    check(sorted(d["serial"] for d in unfiltered) == [p.serial for p in PRINTERS], f"unfiltered:\n{out.text}")
    expect_printer(next(d for d in unfiltered if d["serial"] == "KVN-P3-0003"), PRINTERS[2], "other model")
    check(sorted(out.callbacks) == ["ADD KVN-P1-0001", "ADD KVN-P2-0002", "COMPLETE"],
          f"the client was told {out.callbacks}")
    check(PRINTERS[1].events("wsd-metadata"), "the printer without services in its answer was not asked for them")


def case_search_by_identifier_resolves_one_printer(world):
    cases = [
        # name, text searched, printer found (None: none), result
        ("urn form", "urn:uuid:" + PRINTERS[0].uuid, PRINTERS[0], OK),
        ("urn form, second printer", "urn:uuid:" + PRINTERS[1].uuid, PRINTERS[1], OK),
        ("nobody has it", UNKNOWN_UUID, None, DISCOVERY_TIMEOUT),
        # A bare identifier is searched as "uuid:" + identifier; these printers' endpoints are
        # "urn:uuid:" + identifier, so none of them answers (the form the device manager asks for).
        ("bare identifier", PRINTERS[1].uuid, None, DISCOVERY_TIMEOUT),
    ]
    for name, text, printer, result in cases:
        resolves = [len(p.events("wsd-resolve")) for p in PRINTERS]
        out = world.driver("id", text)
        check(out.result == result, f"{name}: result {out.result:#x}\n{out.text}")
        found = out.listed("found")
        if printer is None:
            check(found == [] and out.callbacks == [f"FAILED 0x{DISCOVERY_TIMEOUT:08X}"], f"{name}:\n{out.text}")
            check(out.millis < 20000, f"{name}: took {out.millis} ms")
            check([len(p.events("wsd-resolve")) for p in PRINTERS] == resolves, f"{name}: a printer answered")
            continue
        check(len(found) == 1, f"{name}: {len(found)} devices\n{out.text}")
        expect_printer(found[0], printer, name)
        check(out.callbacks == [f"ADD {printer.serial}", "COMPLETE"], f"{name}: told {out.callbacks}")
        check(len(printer.events("wsd-resolve")) > resolves[PRINTERS.index(printer)],
              f"{name}: no Resolve reached the printer")
        check(out.millis < 8000, f"{name}: took {out.millis} ms (the search ends at the first match)")


def case_search_by_address_sends_a_directed_probe(world):
    cases = [
        # name, address, printer found (None: none), results allowed
        ("printer", PRINTERS[0].address, PRINTERS[0], {OK}),
        ("printer of another model", PRINTERS[2].address, None, {DEVICE_FILTERED}),
        ("host without a printer", QUIET_ADDRESS, None, {DISCOVERY_TIMEOUT, NO_ADAPTER}),
    ]
    for name, address, printer, results in cases:
        asked = next((p for p in PRINTERS if p.address == address), None)
        directed = len(asked.events("wsd-directed-probe")) if asked else 0
        multicast = [len(p.events("wsd-probe")) for p in PRINTERS]
        out = world.driver("address", address)
        check(out.result in results, f"{name}: result {out.result:#x}\n{out.text}")
        check(out.millis < 10000, f"{name}: took {out.millis} ms")
        found = out.listed("found")
        if printer is None:
            check(found == [], f"{name}: a device was handed out\n{out.text}")
        else:
            check(len(found) == 1, f"{name}:\n{out.text}")
            expect_printer(found[0], printer, name)
        if asked:
            check(len(asked.events("wsd-directed-probe")) == directed + 1, f"{name}: no directed probe arrived")
        check([len(p.events("wsd-probe")) for p in PRINTERS] == multicast, f"{name}: a multicast Probe was sent")


def case_moved_printer_is_found_again_by_its_identity(world):
    printer = PRINTERS[0]
    resolves = len(printer.events("wsd-resolve"))
    out = world.driver("moved", "urn:uuid:" + printer.uuid, STALE_ADDRESS)
    check(out.steps == {"find": "0x00000000", "record": "1", "open": "0x00000000", "refresh": "0x00000000"},
          f"steps {out.steps}\n{out.text}")
    recorded = out.listed("recorded")
    check(len(recorded) == 1 and recorded[0]["ip"] == STALE_ADDRESS and not recorded[0]["online"],
          f"opened from its record:\n{out.text}")
    moved = out.listed("moved")
    check(len(moved) == 1, out.text)
    expect_printer(moved[0], printer, "after the refresh", functions=False)
    check(len(printer.events("wsd-resolve")) == resolves + 2, "the find and the refresh did not both Resolve")
    record = os.path.join(world.product, "data", "NetworkDevices", printer.serial + ".ini")
    check(os.path.exists(record), f"no record {record}")


def hardware_address(printer):
    """The MAC address the printer announces, as a scanner's devnode stores it (no colons)."""
    return "0200" + "".join("%02X" % int(octet) for octet in printer.address.split("."))


def case_search_by_mac_gives_the_printers_address(world):
    cases = [
        # name, MAC searched, address found ("" for none)
        ("printer of the configured model", hardware_address(PRINTERS[1]), PRINTERS[1].address),
        ("lower case: compared exactly", hardware_address(PRINTERS[1]).lower(), ""),
        ("printer of another model: the search keeps only the configured one", hardware_address(PRINTERS[2]), ""),
        ("nobody has it", "0200DEADBEEF", ""),
    ]
    for name, mac, address in cases:
        out = world.driver("findmac", mac, timeout=150)
        check(out.found == address, f"{name}: found {out.found!r}\n{out.text}")
        check(out.result == (OK if address else DEVICE_NOT_FOUND), f"{name}: result {out.result:#x}\n{out.text}")


def case_netinstall_takes_the_mac_as_online_prints_it(world):
    """The support tool's findmac with the MAC as its online operation prints it (with colons), and
    typed in the other letter case: hexadecimal digits have none."""
    plain = hardware_address(PRINTERS[1])
    colons = ":".join(plain[i:i + 2] for i in range(0, 12, 2))
    for mac in [colons, colons.lower()]:
        world.runs += 1
        output = os.path.join(world.work, f"netinstall{world.runs}.txt")
        code = world.run_program([NETINSTALL, "--product-folder", windows_path(world.product), "findmac", mac],
                                 output, 150)
        with open(output, encoding="utf-8", errors="replace") as f:
            text = f.read().replace("\r", "")
        check(code == 0 and f"Address: {PRINTERS[1].address}\n" in text,
              f"findmac {mac}: exit code {code}\n{text}\n{world.wine_messages(output)}")


CASES = [
    case_search_by_type_finds_every_printer_of_the_configured_model,
    case_search_by_identifier_resolves_one_printer,
    case_search_by_address_sends_a_directed_probe,
    case_moved_printer_is_found_again_by_its_identity,
    case_search_by_mac_gives_the_printers_address,
    case_netinstall_takes_the_mac_as_online_prints_it,
]


def prepare(world):
    world.quiet_host("quiet", QUIET_ADDRESS)
    world.start_printers(PRINTERS)
    world.write_config()


if __name__ == "__main__":
    sys.exit(netns_world.main("devices_netns_discovery", Devices, prepare, CASES, "netns_discovery_test"))
