"""The documents as a client receives them: well-formed, with the root, namespaces and values that
the printers' protocol prescribes."""

import json
import os
import unittest
import xml.etree.ElementTree as ET

from support import request, start_fleet
from simprinter import normalise_schema_domain

# The fleet takes the build's schema domain from the environment when none is given.
DOMAIN = normalise_schema_domain(os.environ.get("KV_SCHEMA_DOMAIN") or "schemas.unitrefresh.example")

# path -> (namespace path after the schema domain, local name of the root element)
ROOTS = {
    "/DevMgmt/DiscoveryTree.xml": ("/schemas/imaging/con/vedra/2007/09/21", "DiscoveryTree"),
    "/DevMgmt/ProductConfigDyn.xml": ("/schemas/imaging/con/vedra/productconfigdyn/2009/03/16",
                                      "ProductConfigDyn"),
    "/DevMgmt/ProductConfigCap.xml": ("/schemas/imaging/con/vedra/productconfigcap/2009/03/16",
                                      "ProductConfigCap"),
    "/DevMgmt/ProductStatusDyn.xml": ("/schemas/imaging/con/vedra/productstatusdyn/2007/10/31",
                                      "ProductStatusDyn"),
    "/DevMgmt/InternalPrintCap.xml": ("/schemas/imaging/con/vedra/internalprintcap/2008/03/21",
                                      "InternalPrintCap"),
    "/DevMgmt/InternalPrintDyn.xml": ("/schemas/imaging/con/vedra/internalprintdyn/2008/03/21",
                                      "InternalPrintDyn"),
    "/Jobs/JobList": ("/schemas/imaging/con/vedra/jobs/2009/04/30", "JobList"),
    "/IoMgmt/IoMgmtManifest.xml": ("/schemas/imaging/con/vedra/manifest/2009/03/24", "Manifest"),
    # The configuration documents, written in the saved form of the program's bindings.
    "/DevMgmt/ConsumableConfigDyn.xml": ("/schemas/imaging/con/vedra/consumableconfigdyn/2007/11/19", "ConsumableConfigDyn"),
    "/DevMgmt/ConsumableConfigCap.xml": ("/schemas/imaging/con/vedra/consumableconfigcap/2007/11/19", "ConsumableConfigCap"),
    "/DevMgmt/ShopForSupplies.xml": ("/schemas/imaging/tns/shopforsuppliesrequest/2007/11/07", "ShopForSuppliesRequest"),
    "/DevMgmt/ProductUsageDyn.xml": ("/schemas/imaging/con/vedra/productusagedyn/2007/12/11", "ProductUsageDyn"),
    "/DevMgmt/MediaHandlingCap.xml": ("/schemas/imaging/con/vedra/mediahandlingcap/2009/06/25", "MediaHandlingCap"),
    "/DevMgmt/NetAppsDyn.xml": ("/schemas/imaging/con/vedra/netappdyn/2009/06/24", "NetAppsDyn"),
    "/DevMgmt/NetAppsCap.xml": ("/schemas/imaging/con/vedra/netappcap/2009/06/24", "NetAppsCap"),
    "/ConsumableSubscription/Info": ("/schemas/imaging/con/vedra/consumablesubscription/2012/06/18", "ConsumableSubscriptionInfo"),
    "/ConsumableSubscription/Config": ("/schemas/imaging/con/vedra/consumablesubscription/2012/06/18", "ConsumableSubscriptionConfig"),
    "/ConsumableSubscription/UnsecureConfig": ("/schemas/imaging/con/vedra/consumablesubscription/2012/06/18", "ConsumableSubscriptionUnsecureConfig"),
    "/Calibration/State": ("/schemas/imaging/con/qlo/markingagentcalibration/2009/04/08", "CalibrationState"),
    "/Calibration/Capabilities": ("/schemas/imaging/con/qlo/markingagentcalibration/2009/04/08", "Capabilities"),
    "/Calibration/ManualSupportedPatterns": ("/schemas/imaging/con/qlo/markingagentcalibration/2009/04/08", "ManualSupportedPatterns"),
    "/Calibration/ManualSelectedPatterns": ("/schemas/imaging/con/qlo/markingagentcalibration/2009/04/08", "ManualSelectedPatterns"),
    "/IoMgmt/Adapters": ("/schemas/imaging/con/vedra/iomgmt/2008/11/30", "Adapters"),
    "/IoMgmt/Adapters/Eth0": ("/schemas/imaging/con/vedra/iomgmt/2008/11/30", "Adapter"),
    "/IoMgmt/Profiles": ("/schemas/imaging/con/vedra/iomgmt/2008/11/30", "Profiles"),
    "/IoMgmt/Profiles/Active": ("/schemas/imaging/con/vedra/iomgmt/2008/11/30", "Profile"),
    "/IoMgmt/Protocols": ("/schemas/imaging/con/vedra/iomgmt/2008/11/30", "Protocols"),
    "/IoMgmt/WifiNetworks": ("/schemas/imaging/con/vedra/iomgmt/2008/11/30", "WifiNetworks"),
    "/IoMgmt/VsaCodes": ("/schemas/imaging/con/vedra/iomgmt/2008/11/30", "VsaCodes"),
    "/NetAppsSecure/NetAppsSecureDyn": ("/schemas/imaging/con/vedra/netappsecdyn/2012/11/15", "NetAppsSecureDyn"),
    "/NetAppsSecure/NetAppsSecureCap": ("/schemas/imaging/con/vedra/netappseccap/2012/11/15", "NetAppsSecureCap"),
    "/Nimbulo/NimbuloConfigDyn": ("/schemas/imaging/con/nimbulo/2010/04/30", "NimbuloConfigDyn"),
    "/Nimbulo/NimbuloConfigCap": ("/schemas/imaging/con/vedra/NimbuloConfigCap/2010/04/30", "NimbuloConfigCap"),
    "/Nimbulo/UsageDataCollectionSetting": ("/schemas/imaging/con/nimbulo/2010/04/30", "UsageDataCollectionSetting"),
    "/Gen2CloudService/ClaimPostcard": ("/schemas/imaging/con/gen2cloudservice/2015/07/27", "Postcard"),
    "/OOBE/Status": ("/schemas/imaging/con/vedra/oobe/2015/12/14", "OOBEStatus"),
    "/WebFirmwareUpdate/State": ("/schemas/imaging/con/webfirmwareupdatedyn/2010/09/29", "WebFirmwareUpdateState"),
    "/FirmwareUpdate/State": ("/schemas/imaging/con/vedra/firmwareupdatedyn/2010/12/12", "FirmwareUpdateState"),
    "/FirmwareUpdate/Config": ("/schemas/imaging/con/vedra/firmwareupdatedyn/2010/12/12", "FirmwareUpdateConfig"),
    "/DiskDrive/DiskDriveCap": ("/schemas/imaging/con/vedra/diskdrivecap/2013/08/03", "DiskDriveCap"),
    "/DiskDrive/DiskClaimState": ("/schemas/imaging/con/vedra/diskdrive/2013/08/03", "DiskClaimState"),
}

DD = DOMAIN + "/schemas/imaging/con/dictionaries/1.0/"
VEDRA = DOMAIN + "/schemas/imaging/con/vedra/2007/09/21"
PRDCFGDYN = DOMAIN + "/schemas/imaging/con/vedra/productconfigdyn/2007/11/05"
PSDYN = DOMAIN + "/schemas/imaging/con/vedra/productstatusdyn/2007/10/31"
PSCAT = DOMAIN + "/schemas/imaging/con/vedra/productstatuscategories/2007/10/31"
AD = DOMAIN + "/schemas/imaging/con/vedra/alertdetails/2007/10/31"


def q(ns, name):
    return "{%s}%s" % (ns, name)


def fetch_xml(address, path):
    status, headers, body = request(address, "GET", path)
    if status != 200:
        raise AssertionError(f"GET {path}: status {status}")
    return headers, ET.fromstring(body)


class DocumentTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fleet = start_fleet({
            "printers": [{
                "serial": "SIM2AB34CD", "model": "SimPrinter Kappa & Co", "version": "2.1.0",
                "download_id": "0A1B2C3D", "status": ["ready", "inPowerSave"],
                "alerts": [{"id": "cartridgeLow", "severity": "Warning", "priority": 3,
                            "marker_colors": ["Cyan"], "user_actions": ["pressOK"]}]}]},
            base="127.61.1.1")
        cls.address = cls.fleet.printers[0].address

    @classmethod
    def tearDownClass(cls):
        cls.fleet.stop()

    def test_every_document_is_well_formed_with_its_root_and_namespace(self):
        for path, (ns_path, local) in ROOTS.items():
            with self.subTest(path=path):
                headers, root = fetch_xml(self.address, path)
                self.assertEqual(root.tag, q(DOMAIN + ns_path, local))
                self.assertEqual(headers["content-type"], "text/xml")
                self.assertTrue(headers["etag"].startswith('"'))

    def test_discovery_tree_announces_only_resources_the_printer_serves_with_that_root(self):
        _, tree = fetch_xml(self.address, "/DevMgmt/DiscoveryTree.xml")
        entries = [(e.find(q(DD, "ResourceURI")), e) for e in tree.findall(q(VEDRA, "SupportedTree"))]
        entries += [(e.find(q(VEDRA, "ManifestURI")), e) for e in tree.findall(q(VEDRA, "SupportedIfc"))]
        self.assertGreaterEqual(len(entries), 5)
        types = set()
        for uri, entry in entries:
            self.assertIsNotNone(uri)
            self.assertTrue(entry.find(q(DD, "Revision")).text)
            types.add(entry.find(q(DD, "ResourceType")).text)
            _, doc = fetch_xml(self.address, uri.text)
            ns_path, local = ROOTS[uri.text]
            self.assertEqual(doc.tag, q(DOMAIN + ns_path, local))
        self.assertTrue({"vedra:orvVedraProductConfigDyn", "vedra:orvVedraProductStatusDyn",
                         "vedra:orvVedraIoMgmt"} <= types)

    def test_product_configuration_carries_the_printers_identity(self):
        _, doc = fetch_xml(self.address, "/DevMgmt/ProductConfigDyn.xml")
        info = doc.find(q(PRDCFGDYN, "ProductInformation"))
        cases = [
            ("dd:Version/dd:Revision", "2.1.0"),
            ("dd:SerialNumber", "SIM2AB34CD"),
            ("dd:MakeAndModel", "SimPrinter Kappa & Co"),
            ("dd:FirmwareDownloadID", "0A1B2C3D"),
            ("dd:PasswordStatus", "notSet"),
            ("prdcfgdyn:Manufacturer/dd:Name", "Simulated Printers"),
        ]
        for path, expected in cases:
            with self.subTest(path=path):
                element = info.find(path, {"dd": DD, "prdcfgdyn": PRDCFGDYN})
                self.assertIsNotNone(element, path)
                self.assertEqual(element.text, expected)

    def test_product_status_lists_categories_and_alerts(self):
        _, doc = fetch_xml(self.address, "/DevMgmt/ProductStatusDyn.xml")
        categories = [s.find(q(PSCAT, "StatusCategory")).text for s in doc.findall(q(PSDYN, "Status"))]
        self.assertEqual(categories, ["ready", "inPowerSave"])
        table = doc.find(q(PSDYN, "AlertTable"))
        self.assertIsNotNone(table.find(q(DD, "ModificationNumber")))
        alert = table.find(q(PSDYN, "Alert"))
        self.assertEqual(alert.find(q(AD, "ProductStatusAlertID")).text, "cartridgeLow")
        self.assertEqual(alert.find(q(AD, "Severity")).text, "Warning")
        self.assertEqual(alert.find(q(DD, "SequenceNumber")).text, "1")
        details = alert.find(q(AD, "AlertDetails"))
        self.assertEqual([c.tag for c in details],
                         [q(AD, "AlertDetailsMarkerColor"), q(AD, "AlertDetailsUserAction")])


class ConfigurationSampleTests(unittest.TestCase):
    def test_every_configuration_sample_is_served(self):
        folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "templates")
        with open(os.path.join(folder, "resources.json"), encoding="utf-8") as f:
            served = {r["template"] for r in json.load(f)["resources"]}
        samples = {"config/" + name for name in os.listdir(os.path.join(folder, "config")) if name.endswith(".xml")}
        self.assertEqual(samples - served, set(), "samples no resource serves")


class ScenarioResourceTests(unittest.TestCase):
    def test_scenario_removes_replaces_and_adds_resources(self):
        fleet = start_fleet({"printers": [{"resources": {
            "/DevMgmt/ProductConfigCap.xml": None,
            "/DevMgmt/ProductConfigDyn.xml": {"type": "vedra:orvVedraProductConfigDyn",
                                              "announce": "tree", "root": "x:Other",
                                              "text": '<x:Other xmlns:x="${ns_dd}">${serial}</x:Other>'},
            "/Extra/Thing.xml": {"type": "vedra:orvVedraThing", "announce": "tree",
                                 "text": "<thing/>", "privacy": "anonymous"}}}]},
            base="127.61.2.20")
        try:
            address = fleet.printers[0].address
            self.assertEqual(request(address, "GET", "/DevMgmt/ProductConfigCap.xml")[0], 404)
            _, root = fetch_xml(address, "/DevMgmt/ProductConfigDyn.xml")
            self.assertEqual((root.tag, root.text), (q(DD, "Other"), fleet.printers[0].serial))
            _, tree = fetch_xml(address, "/DevMgmt/DiscoveryTree.xml")
            types = [e.find(q(DD, "ResourceType")).text for e in tree.findall(q(VEDRA, "SupportedTree"))]
            self.assertNotIn("vedra:orvVedraProductConfigCap", types)
            self.assertIn("vedra:orvVedraThing", types)
            thing = tree.findall(q(VEDRA, "SupportedTree"))[types.index("vedra:orvVedraThing")]
            self.assertEqual(thing.find(f"{q(VEDRA, 'PrivacySupported')}/{q(VEDRA, 'Privacy')}").text,
                             "anonymous")
        finally:
            fleet.stop()

    def test_template_with_an_unknown_variable_stops_the_start(self):
        from simprinter import FleetError
        with self.assertRaisesRegex(FleetError, r"unknown variable \$\{colour\}"):
            start_fleet({"printers": [{"resources": {"/x": {"text": "<a>${colour}</a>"}}}]},
                        base="127.61.2.30")


class SchemaDomainTests(unittest.TestCase):
    CASES = [
        ("bare host gets the http scheme", "schemas.example.test", "http://schemas.example.test"),
        ("a scheme is kept", "https://other.example.test/", "https://other.example.test"),
    ]

    def test_namespaces_follow_the_schema_domain(self):
        for name, given, expected in self.CASES:
            with self.subTest(name):
                fleet = start_fleet(base="127.61.2.1", schema_domain=given)
                try:
                    _, root = fetch_xml(fleet.printers[0].address, "/DevMgmt/ProductConfigDyn.xml")
                    self.assertEqual(root.tag, q(expected + ROOTS["/DevMgmt/ProductConfigDyn.xml"][0],
                                                 "ProductConfigDyn"))
                finally:
                    fleet.stop()


if __name__ == "__main__":
    unittest.main()
