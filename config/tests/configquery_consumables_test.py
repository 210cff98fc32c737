#!/usr/bin/env python3
"""configquery --consumables under wine against the consumables printers.

The printers are those of consumables_fleet.json moved to 127.67.5.0/24, so that this driver and
the configuration service's tests (which use the scenario's own addresses) never share a printer.
Each case checks what the tool prints and, for the writes, the bodies the printer recorded byte
for byte: anti-theft on, the default answers to the pending consumable actions, and the offer
status "declaredToOptOut".
"""
import json
import os
import sys

SOURCE = os.environ["KV_SOURCE_DIR"]
BUILD = os.environ["KV_BUILD_DIR"]
WINE_RUN = os.environ["KV_WINE_RUN"]
sys.path.insert(0, os.path.join(SOURCE, "tools", "simprinter"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from configquery_test import blocks, bodies, expect, forget, moved_scenario, run, run_cases  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SCENARIO = os.path.join(HERE, "consumables_fleet.json")
FULL, BARE, MOVED = "127.67.5.1", "127.67.5.2", "127.67.5.3"
# The driver's own printer: no media handling capabilities in its discovery tree.
NO_MEDIA_HANDLING = "127.67.5.200"

# What the program's bindings save (declaration, CR LF, one tab per level).
DOMAIN = os.environ.get("KV_SCHEMA_DOMAIN", "schemas.unitrefresh.example")
CON = "http://%s/schemas/imaging/con" % DOMAIN
CCDYN = CON + "/vedra/consumableconfigdyn/2007/11/19"
DD = CON + "/dictionaries/1.0/"
XSI = "http://www.w3.org/2001/XMLSchema-instance"
CCDYN_ROOT = ('<ConsumableConfigDyn xmlns="%s" xmlns:xsi="%s" xsi:schemaLocation="%s ConsumableConfigDyn.xsd">'
              % (CCDYN, XSI, CCDYN))
ANTI_THEFT_ON = ('<?xml version="1.0" encoding="UTF-8"?>\r\n' + CCDYN_ROOT + '\r\n'
                 '\t<ProductConsumableInfo>\r\n'
                 '\t\t<AntiTheftMode xmlns="%s">enabled</AntiTheftMode>\r\n'
                 '\t</ProductConsumableInfo>\r\n'
                 '</ConsumableConfigDyn>\r\n' % DD).encode()
# K's support message (kind 2, with its type) and its low state (kind 1), each with its default.
ACKNOWLEDGE_DEFAULTS = ('<?xml version="1.0" encoding="UTF-8"?>\r\n' + CCDYN_ROOT + '\r\n'
                        '\t<ConsumableInfo>\r\n'
                        '\t\t<ConsumableLabelCode xmlns="{dd}">K</ConsumableLabelCode>\r\n'
                        '\t\t<SupportMessageAvailableActions xmlns="{dd}">\r\n'
                        '\t\t\t<SelectedAction>none</SelectedAction>\r\n'
                        '\t\t\t<SupportMessageType>serviceMessageB</SupportMessageType>\r\n'
                        '\t\t</SupportMessageAvailableActions>\r\n'
                        '\t</ConsumableInfo>\r\n'
                        '\t<ConsumableInfo>\r\n'
                        '\t\t<ConsumableLabelCode xmlns="{dd}">K</ConsumableLabelCode>\r\n'
                        '\t\t<ConsumableStateAvailableActions xmlns="{dd}">\r\n'
                        '\t\t\t<ConsumableState>low</ConsumableState>\r\n'
                        '\t\t\t<SelectedAction>acknowledge</SelectedAction>\r\n'
                        '\t\t</ConsumableStateAvailableActions>\r\n'
                        '\t</ConsumableInfo>\r\n'
                        '</ConsumableConfigDyn>\r\n').format(dd=DD).encode()
# The offer answer's saved form is the subscription helper's golden file.
with open(os.path.join(SOURCE, "confighelpers", "tests", "golden", "OfferDeclaredToOptOut.xml"), "rb") as golden:
    OFFER_OPT_OUT = golden.read().replace(b"${schema_domain}", DOMAIN.encode())


def case_full_printer_report():
    code, out = run("--consumables", FULL + ":8080")
    b = blocks(out)[FULL + ":8080"]
    expect(code == 0, "exit %d\n%s" % (code, out))
    expect(b["PenCount"] == ["0"] and b["InkSupplyCount"] == ["2"] and b["ConsumablesCount"] == ["2"], out)
    expect(b["Supply"][0] == "inkCartridge K; state low; level 12; reserve 80; capacity_uL unknown; "
                             "family SimInk-Alpha; station left", out)
    expect(b["Supply"][1].startswith("inkCartridge CMY; state ok;"), out)
    expect(b["PendingAction"] == ["K support message; default none; kind 2", "K low; default acknowledge; kind 1"], out)
    expect(b["InkUsed"] == ["K 3.000 mL"], out)
    expect(b["AntiTheft"] == ["disabled"], out)
    expect(b["ADF"] == ["yes"] and b["Duplexer"] == ["yes"], out)
    expect(b["SubscriptionStatus"] == ["connectNowWarning"], out)
    expect(b["RefillaOffer"] == ["declaredToOptOut"], out)
    expect(b["Advertisement"] == ["enabled"], out)
    expect(b["ExtendedWarrantyKey"] == ["present"], out)
    expect("-42" not in out, "the warranty key's value was printed:\n" + out)
    # The printer lists ink and printhead supplies (categories 2 and 3, not consumable types 2 and 3).
    expect(b["ConsumableCategories"] == ["ink printhead"], out)
    for key in ("PenSlotDirectionality", "PenAlignmentMode", "ConsumableReserveInfo"):
        expect(key in b, "%s missing\n%s" % (key, out))


def case_printer_without_subscription_or_consumables_root():
    """What the printer lacks shows its code, each on its own line, and fails nothing: the printer
    could be read."""
    code, out = run("--consumables", BARE + ":8080")
    b = blocks(out)[BARE + ":8080"]
    expect(b["SubscriptionStatus"] == ["not supported"], out)
    expect(b["RefillaOffer"] == ["not supported"], out)
    expect(b["Advertisement"] == ["not supported"], out)
    denied = ["0x80070005 E_ACCESSDENIED"]
    expect(b.get("InkSupplyCount") == denied and b.get("PenCount") == denied, out)
    expect("error" not in b, out)
    # The report goes on after each missing feature.
    expect(b.get("ConsumableCategories") == ["ink printhead"], out)
    expect(code == 0, "exit %d\n%s" % (code, out))


def case_printer_without_media_handling_is_read():
    code, out = run("--consumables", NO_MEDIA_HANDLING + ":8080")
    b = blocks(out)[NO_MEDIA_HANDLING + ":8080"]
    expect(b.get("MediaHandling") == ["0x80070005 E_ACCESSDENIED"], out)
    expect("ADF" not in b and "error" not in b, out)
    expect(b.get("SubscriptionStatus") and b.get("ExtendedWarrantyKey"), "the report stopped early\n" + out)
    expect(code == 0, "exit %d\n%s" % (code, out))


def case_writes_send_the_saved_forms():
    forget(FULL)
    code, out = run("--anti-theft", "on", "--acknowledge-defaults", "--offer-status", "declaredToOptOut",
                    FULL + ":8080")
    b = blocks(out)[FULL + ":8080"]
    expect(code == 0, "exit %d\n%s" % (code, out))
    expect(b["SetAntiTheft"] == ["0x00000000 S_OK"], out)
    expect(b["AcknowledgeDefaults"] == ["0x00000000 S_OK"], out)
    expect(b["SetRefillaOfferStatus"] == ["0x00000000 S_OK"], out)
    puts = bodies(FULL, "PUT", "/DevMgmt/ConsumableConfigDyn.xml")
    expect(len(puts) == 2, puts)
    expect(puts[0] == ANTI_THEFT_ON, "anti-theft body:\n%r" % puts[0])
    expect(puts[1] == ACKNOWLEDGE_DEFAULTS, "acknowledgement body:\n%r" % puts[1])
    offer = bodies(FULL, "PUT", "/ConsumableSubscription/UnsecureConfig")
    expect(offer == [OFFER_OPT_OUT], "offer body:\n%r" % offer)


def case_acknowledgement_goes_to_the_moved_resource():
    forget(MOVED)
    code, out = run("--acknowledge-defaults", MOVED + ":8080")
    expect(code == 0, "exit %d\n%s" % (code, out))
    expect(len(bodies(MOVED, "PUT", "/DevMgmt/Moved/ConsumableConfigDyn.xml")) == 1, out)
    expect(bodies(MOVED, "PUT", "/DevMgmt/ConsumableConfigDyn.xml") == [], out)


CASES = [case_full_printer_report, case_printer_without_subscription_or_consumables_root,
         case_printer_without_media_handling_is_read,
         case_writes_send_the_saved_forms, case_acknowledgement_goes_to_the_moved_resource]


def main():
    scenario = moved_scenario(SCENARIO, "127.67.4.", "127.67.5.")
    try:
        with open(scenario, encoding="utf-8") as f:
            fleet = json.load(f)
        fleet["printers"].append({"address": NO_MEDIA_HANDLING, "serial": "CON0200",
                                  "resources": {"/DevMgmt/MediaHandlingCap.xml": None}})
        with open(scenario, "w", encoding="utf-8") as f:
            json.dump(fleet, f)
        return run_cases("configquery_consumables", CASES, scenario)
    finally:
        os.unlink(scenario)

if __name__ == "__main__":
    sys.exit(main())
