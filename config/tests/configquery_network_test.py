#!/usr/bin/env python3
"""configquery --network, --cloud, --register-cloud and --check-web-firmware under wine against the
network printers.

The printers are those of network_fleet.json moved to 127.67.7.0/24, so that this driver and the
configuration service's tests (which use the scenario's own addresses) never share a printer. The
full printer shows its values with its secrets masked; the printer without interface manifests
shows the code of each manifest-backed value and is no failure.
"""
import os
import re
import sys

SOURCE = os.environ["KV_SOURCE_DIR"]
sys.path.insert(0, os.path.join(SOURCE, "tools", "simprinter"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from configquery_test import blocks, expect, forget, moved_scenario, requests_of, run, run_cases  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SCENARIO = os.path.join(HERE, "network_fleet.json")
FULL, BARE, WIFI = "127.67.7.1", "127.67.7.2", "127.67.7.3"
NOT_SUPPORTED = "0x83E8E8FB ServiceError_ResourceNotSupported"


def case_full_printer_report():
    code, out = run("--network", "--wifi-scan", "--cloud", FULL + ":8080")
    b = blocks(out)[FULL + ":8080"]
    expect(code == 0, "exit %d\n%s" % (code, out))
    expect(len(b.get("VsaCode", [])) == 1 and b["VsaCode"][0].startswith("1204 severity "), out)
    expect(b.get("RegistrationState") == ["registered"], out)
    expect(b.get("Registered") == ["yes"], out)
    # Only the ID's last four characters; the postcard only as present or none.
    expect(b.get("PrinterID") == ["...0001"], out)
    expect("SIMPRINTER0001" not in out, out)
    expect(b.get("ClaimPostcard", [""])[0] in ("present", "none"), out)
    expect(b.get("WebFWUpdateConfig") == ["Feature_Enabled Feature_Disabled Power_On"], out)
    expect("WifiNetwork" not in b, "a printer without a Wi-Fi adapter was asked to scan\n" + out)
    for key in ("WifiSupported", "ProxySupported", "WPADConfigEnabled", "ProxyConfigEnabled", "EmailService"):
        expect(key in b, "%s missing\n%s" % (key, out))


def case_printer_without_manifests():
    code, out = run("--network", "--wifi-scan", "--cloud", BARE + ":8080")
    b = blocks(out)[BARE + ":8080"]
    expect(code == 0, "exit %d\n%s" % (code, out))
    expect("WifiNetwork" not in b, "a printer without Wi-Fi was asked to scan\n" + out)
    for key in ("WifiSupported", "VsaCode", "WPADConfigEnabled", "RegistrationState", "PrinterID", "ClaimPostcard",
                "WebFWUpdateConfig"):
        expect(b.get(key) == [NOT_SUPPORTED], "%s: %s\n%s" % (key, b.get(key), out))


def web_firmware_actions(address):
    """The update actions the printer received, in order."""
    return [re.search(r"UpdateAction>([^<]*)<", r["body"]).group(1) for r in requests_of(address)
            if r["method"] == "PUT" and r["target"] == "/WebFirmwareUpdate/Action"]


def scans(address):
    """The printer's Wi-Fi scans: reads of its network list."""
    return [r["target"] for r in requests_of(address) if r["method"] == "GET" and "WifiNetworks" in r["target"]]


def case_wifi_printer_scans_its_networks_only_when_asked():
    # A scan switches the printer's radio on: --network alone must not scan.
    forget(WIFI)
    code, out = run("--network", WIFI + ":8080")
    b = blocks(out)[WIFI + ":8080"]
    expect(code == 0, "exit %d\n%s" % (code, out))
    expect(b.get("WifiSupported") == ["yes"] and b.get("WifiSSID") == ["SimNet"], out)
    expect("WifiNetwork" not in b and scans(WIFI) == [], "scanned unasked: %s\n%s" % (scans(WIFI), out))
    code, out = run("--network", "--wifi-scan", WIFI + ":8080")
    b = blocks(out)[WIFI + ":8080"]
    expect(code == 0, "exit %d\n%s" % (code, out))
    expect(b.get("WifiSupported") == ["yes"] and b.get("WifiAdminDisabled") == ["no"], out)
    expect(b.get("WifiNetwork") == ["AB channel 11 signal 4", "SimNet channel 0 signal 0"], out)
    expect(b.get("WifiSSID") == ["SimNet"], out)
    expect(scans(WIFI), "no scan asked of the printer\n" + out)
    expect("test-only" not in out and "746573742D6F6E6C79" not in out, "a secret in the report\n" + out)


def case_cloud_registration_and_web_firmware_check():
    code, out = run("--register-cloud", "--check-web-firmware", FULL + ":8080", BARE + ":8080")
    full, bare = blocks(out)[FULL + ":8080"], blocks(out)[BARE + ":8080"]
    # The full printer reports itself registered at once.
    expect(full.get("RegisterCloud") == ["0x00000000 S_OK"], out)
    expect(full.get("PrinterID") == ["...0001"], out)
    # Its last update failed to install: the check resets it, then polls past "checking" to
    # "available" (1). A second run meets an available printer and resets it again.
    expect(full.get("CheckWebFirmware") == ["0x00000000 S_OK"], out)
    expect(full.get("WebFWUpdateStatus") == ["1"], out)
    expect(web_firmware_actions(FULL) == ["reset", "check"], web_firmware_actions(FULL))
    again, out = run("--check-web-firmware", FULL + ":8080")
    expect(again == 0 and blocks(out)[FULL + ":8080"].get("WebFWUpdateStatus") == ["1"], out)
    expect(web_firmware_actions(FULL) == ["reset", "check"] * 2, web_firmware_actions(FULL))
    expect(not web_firmware_actions(BARE), "the printer without manifests received an action")
    expect(bare.get("RegisterCloud") == [NOT_SUPPORTED], out)
    expect(bare.get("CheckWebFirmware") == [NOT_SUPPORTED], out)
    expect(code != 0, "a refused procedure is a failure of the run\n%s" % out)


CASES = [case_full_printer_report, case_printer_without_manifests, case_wifi_printer_scans_its_networks_only_when_asked,
         case_cloud_registration_and_web_firmware_check]


def main():
    scenario = moved_scenario(SCENARIO, "127.67.6.", "127.67.7.")
    try:
        return run_cases("configquery_network", CASES, scenario)
    finally:
        os.unlink(scenario)

if __name__ == "__main__":
    sys.exit(main())
