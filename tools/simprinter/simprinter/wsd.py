"""The WS-Discovery responder of a simulated printer (service "wsd").

It answers Probe and Resolve sent to 239.255.255.250 port 3702 with the printer's endpoint reference
("urn:uuid:" + its uuid), type orvd:orvDevice and the makers' vendor extension, sends Hello when the
printer comes up and Bye when it goes down, answers the directed Probe that arrives by HTTP POST on
the printer's HTTP port, and serves the metadata exchanges on ports 3911 (WS-Transfer Get) and 3910
(WS-Transfer Get and WS-Print GetPrinterElements).

Multicast never leaves a network namespace made for the test: start() refuses to run in the
machine's own namespace.

Per-printer settings come from the printer's "vars":
  wsd_services  the service tokens of the extension (default "Print9100 VEDRA EWS"; "" leaves it out)
  wsd_omit      comma-separated local names of extension elements to leave out (e.g. "SerialNumber")
  wsd_foreign   "1": a foreign element precedes the vendor extension in every message
  wsd_mct       a ManageabilityContractID value
  wsd_device_id the IEEE 1284 id (default "MFG:<manufacturer>;MDL:<model>;CMD:PCL;")
  wsd_ipv6      the printer's IPv6 address: it also answers on FF02::C (joined on wsd_interface,
                default "eth0") and lists the address in the extension's IPv6Address
"""

import asyncio
import random
import socket
import struct
import time
import uuid
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

from .config import DIRECTED_PROBE_PATH, ScenarioError, in_private_network_namespace
from .documents import xml_text
from .http import Response, serve_connection
from .services import PrinterService

GROUP = "239.255.255.250"
GROUP6 = "ff02::c"
PORT = 3702
DIRECTED_PATH = DIRECTED_PROBE_PATH
SOAP = "http://www.w3.org/2003/05/soap-envelope"
WSA = "http://schemas.xmlsoap.org/ws/2004/08/addressing"
WSD = "http://schemas.xmlsoap.org/ws/2005/04/discovery"
ANONYMOUS = WSA + "/role/anonymous"
TO_DISCOVERY = "urn:schemas-xmlsoap-org:ws:2005:04:discovery"
MAX_DATAGRAM = 65535


def _refuse_outside_test_namespace():
    if not in_private_network_namespace():
        raise ScenarioError("the WS-Discovery responder runs only inside a network namespace "
                            "made for the test")


def _text(root, path):
    node = root.find(path, {"s": SOAP, "a": WSA, "d": WSD})
    return (node.text or "").strip() if node is not None else None


class _Datagrams(asyncio.DatagramProtocol):
    def __init__(self, service):
        self.service = service
        self.transport = None

    def connection_made(self, transport):
        self.transport = transport

    def datagram_received(self, data, addr):
        self.service.on_datagram(data, addr, self.transport)


class WsDiscoveryService(PrinterService):
    def __init__(self, printer):
        super().__init__(printer)
        self.transport = None
        self.transport6 = None
        self.metadata_servers = []
        self.seen = []                 # recent MessageIDs of received messages
        self.sequence = 0
        self.instance = int(time.time())
        fields = printer.setup.fields
        self.endpoint = "urn:uuid:" + fields["uuid"]
        self.options = {k: fields.get(k) for k in ("wsd_services", "wsd_omit", "wsd_foreign", "wsd_mct",
                                                    "wsd_device_id", "wsd_ipv6", "wsd_interface")}

    # ----- life cycle ---------------------------------------------------------------------------

    async def start(self):
        _refuse_outside_test_namespace()

    async def on_up(self):
        _refuse_outside_test_namespace()
        loop = asyncio.get_running_loop()
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
        sock.bind(("", PORT))
        local = socket.inet_aton(self.printer.address)
        sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(GROUP) + local)
        sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, local)
        sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 0)
        self.transport, _ = await loop.create_datagram_endpoint(lambda: _Datagrams(self), sock=sock)
        if self.options["wsd_ipv6"]:
            index = socket.if_nametoindex(self.options["wsd_interface"] or "eth0")
            sock6 = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
            sock6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
            sock6.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            sock6.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
            sock6.bind(("::", PORT))
            sock6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_JOIN_GROUP,
                             socket.inet_pton(socket.AF_INET6, GROUP6) + struct.pack("@I", index))
            sock6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_MULTICAST_IF, index)
            self.transport6, _ = await loop.create_datagram_endpoint(lambda: _Datagrams(self), sock=sock6)
        for port in (3910, 3911):
            self.metadata_servers.append(await asyncio.start_server(
                lambda r, w, p=port: serve_connection(r, w, lambda req: self._metadata(req, p)),
                self.printer.address, port))
        self._send_multicast(self._hello_or_bye("Hello"))

    async def on_down(self):
        if self.transport is not None:
            self._send_multicast(self._hello_or_bye("Bye"))
            self.transport.close()
            self.transport = None
        if self.transport6 is not None:
            self.transport6.close()
            self.transport6 = None
        for server in self.metadata_servers:
            server.close()
        self.metadata_servers = []

    async def stop(self):
        await self.on_down()

    # ----- messages -----------------------------------------------------------------------------

    def _envelope(self, action, body, relates_to=None):
        domain = self.printer.options.schema_domain
        self.sequence += 1
        header = (f"<wsa:To>{ANONYMOUS if relates_to else TO_DISCOVERY}</wsa:To>"
                  f"<wsa:Action>{WSD}/{action}</wsa:Action>"
                  f"<wsa:MessageID>urn:uuid:{uuid.uuid4()}</wsa:MessageID>")
        if relates_to:
            header += f"<wsa:RelatesTo>{escape(relates_to)}</wsa:RelatesTo>"
        header += (f'<wsd:AppSequence InstanceId="{self.instance}" '
                   f'MessageNumber="{self.sequence}"></wsd:AppSequence>')
        return (f'<?xml version="1.0" encoding="UTF-8"?>'
                f'<soap:Envelope xmlns:soap="{SOAP}" xmlns:wsa="{WSA}" xmlns:wsd="{WSD}" '
                f'xmlns:orvd="{domain}/schemas/imaging/con/discovery/2006/09/19" '
                f'xmlns:dd="{domain}/schemas/imaging/con/dictionaries/1.0" '
                f'xmlns:pwg="{domain}/schemas/imaging/con/pwg/sm/1.0">'
                f'<soap:Header>{header}</soap:Header><soap:Body>{body}</soap:Body></soap:Envelope>'
                ).encode()

    def _extension(self):
        p = self.printer
        fields = p.setup.fields
        omit = {n.strip() for n in (self.options["wsd_omit"] or "").split(",") if n.strip()}
        octets = [int(o) for o in p.address.split(".")]
        hardware = "02:00:%02X:%02X:%02X:%02X" % tuple(octets)
        device_id = self.options["wsd_device_id"] or \
            f"MFG:{fields.get('manufacturer', '')};MDL:{p.reported('model', p.model)};CMD:PCL;"
        services = self.options["wsd_services"]
        if services is None:
            services = "Print9100 VEDRA EWS"
        elements = [
            ("dd", "HardwareAddress", hardware), ("dd", "UUID", fields["uuid"]),
            ("dd", "IPv4Address", p.address), ("dd", "IPv6Address", None),
            ("dd", "Hostname", p.reported("host_name", p.serial.lower())), ("pwg", "DeviceId", device_id),
            ("pwg", "SerialNumber", p.reported("serial", p.serial)), ("pwg", "Services", services),
            ("pwg", "AdapterType", "Ethernet")]
        if self.options["wsd_mct"]:
            elements.append(("dd", "ManageabilityContractID", self.options["wsd_mct"]))
        ipv6 = self.options["wsd_ipv6"]
        items = f"<item>{escape(ipv6)}</item>" if ipv6 else ""
        inner = "".join(f"<{ns}:{name}>{items if value is None else xml_text(value)}</{ns}:{name}>"
                        for ns, name, value in elements
                        if name not in omit and not (name == "Services" and value == ""))
        foreign = '<x:Foreign xmlns:x="urn:example:foreign">1</x:Foreign>' \
            if self.options["wsd_foreign"] == "1" else ""
        return foreign + f"<orvd:VendorExtension>{inner}</orvd:VendorExtension>"

    def _match_content(self):
        return (f"<wsa:EndpointReference><wsa:Address>{self.endpoint}</wsa:Address></wsa:EndpointReference>"
                f"<wsd:Types>orvd:orvDevice</wsd:Types>"
                f"<wsd:XAddrs>http://{self.printer.address}:3911/</wsd:XAddrs>"
                f"<wsd:MetadataVersion>1</wsd:MetadataVersion>" + self._extension())

    def _hello_or_bye(self, kind):
        return self._envelope(kind, f"<wsd:{kind}>{self._match_content()}</wsd:{kind}>")

    def _probe_matches(self, relates_to):
        return self._envelope("ProbeMatches", "<wsd:ProbeMatches><wsd:ProbeMatch>" + self._match_content()
                              + "</wsd:ProbeMatch></wsd:ProbeMatches>", relates_to)

    def _resolve_matches(self, relates_to):
        return self._envelope("ResolveMatches", "<wsd:ResolveMatches><wsd:ResolveMatch>"
                              + self._match_content() + "</wsd:ResolveMatch></wsd:ResolveMatches>",
                              relates_to)

    def _send_multicast(self, data):
        if self.transport is not None:
            self.transport.sendto(data, (GROUP, PORT))

    def _send_twice(self, data, addr, transport):
        """SOAP-over-UDP sends a unicast answer twice, the copy after a random 50-250 ms."""
        if transport is None or transport.is_closing():
            return
        transport.sendto(data, addr)
        loop = asyncio.get_running_loop()
        loop.call_later(random.uniform(0.05, 0.25),
                        lambda: transport.is_closing() or transport.sendto(data, addr))

    # ----- receiving ----------------------------------------------------------------------------

    def _parse(self, data):
        """(action, message id, root) of a request, or None for anything not worth an answer."""
        if len(data) > MAX_DATAGRAM:
            return None
        try:
            root = ET.fromstring(data)
        except ET.ParseError:
            return None
        message_id = _text(root, "s:Header/a:MessageID")
        action = _text(root, "s:Header/a:Action")
        if not message_id or not action:
            return None
        if message_id in self.seen:
            return None
        self.seen = (self.seen + [message_id])[-200:]
        return action, message_id, root

    def _wants_us(self, root):
        types = _text(root, "s:Body/d:Probe/d:Types")
        return not types or any(t.split(":")[-1] == "orvDevice" for t in types.split())

    def on_datagram(self, data, addr, transport):
        if not self.printer.online:
            return
        parsed = self._parse(data)
        if parsed is None:
            return
        action, message_id, root = parsed
        if action == WSD + "/Probe" and self._wants_us(root):
            self.printer._event("wsd-probe", source=addr[0])
            self._send_twice(self._probe_matches(message_id), addr, transport)
        elif action == WSD + "/Resolve":
            if _text(root, "s:Body/d:Resolve/a:EndpointReference/a:Address") == self.endpoint:
                self.printer._event("wsd-resolve", source=addr[0])
                self._send_twice(self._resolve_matches(message_id), addr, transport)

    async def handle_http(self, request):
        """The directed probe by HTTP POST; None for every other request."""
        if request.path != DIRECTED_PATH:
            return None
        parsed = self._parse(request.body) if request.method == "POST" else None
        if parsed is None or parsed[0] != WSD + "/Probe":
            return Response(400, b"not a WS-Discovery probe", content_type="text/plain")
        self.printer._event("wsd-directed-probe")
        return Response(200, self._probe_matches(parsed[1]), content_type="application/soap+xml")

    # ----- metadata -----------------------------------------------------------------------------

    async def _metadata(self, request, port):
        p = self.printer
        body = request.body.decode("utf-8", "replace")
        if request.method != "POST":
            return Response(405, b"", content_type="text/plain")
        if "transfer/Get" in body:
            self.printer._event("wsd-metadata", port=port, request="Get")
            manufacturer = escape(p.setup.fields.get("manufacturer", ""))
            answer = ("<mex:Metadata><mex:MetadataSection Dialect=\"http://schemas.xmlsoap.org/ws/2006/02/devprof/ThisModel\">"
                      f"<dpws:ThisModel><dpws:Manufacturer>{manufacturer}</dpws:Manufacturer>"
                      f"<dpws:ModelName>{xml_text(p.reported('model', p.model))}</dpws:ModelName></dpws:ThisModel></mex:MetadataSection>"
                      "<mex:MetadataSection Dialect=\"http://schemas.xmlsoap.org/ws/2006/02/devprof/ThisDevice\">"
                      f"<dpws:ThisDevice><dpws:SerialNumber>{xml_text(p.reported('serial', p.serial))}</dpws:SerialNumber></dpws:ThisDevice>"
                      "</mex:MetadataSection><mex:MetadataSection Dialect=\"http://schemas.xmlsoap.org/ws/2006/02/devprof/Relationship\">"
                      "<dpws:Relationship Type=\"http://schemas.xmlsoap.org/ws/2006/02/devprof/host\"><dpws:Hosted>"
                      f"<wsa:EndpointReference><wsa:Address>http://{p.address}:3910/</wsa:Address></wsa:EndpointReference>"
                      "<dpws:Types>wprt:PrinterServiceType</dpws:Types><dpws:ServiceId>uri:prn</dpws:ServiceId>"
                      "</dpws:Hosted></dpws:Relationship></mex:MetadataSection></mex:Metadata>")
            return self._soap_answer("http://schemas.xmlsoap.org/ws/2004/09/transfer/GetResponse", answer)
        if port == 3910 and "GetPrinterElements" in body:
            self.printer._event("wsd-metadata", port=port, request="GetPrinterElements")
            device_id = self.options["wsd_device_id"] or \
                f"MFG:{p.setup.fields.get('manufacturer', '')};MDL:{p.reported('model', p.model)};CMD:PCL;"
            answer = ("<wprt:GetPrinterElementsResponse><wprt:PrinterElements><wprt:ElementData Name=\"wprt:PrinterDescription\" Valid=\"true\">"
                      f"<wprt:PrinterDescription><wprt:DeviceId>{xml_text(device_id)}</wprt:DeviceId></wprt:PrinterDescription>"
                      "</wprt:ElementData></wprt:PrinterElements></wprt:GetPrinterElementsResponse>")
            return self._soap_answer("http://schemas.microsoft.com/windows/2006/08/wdp/print/GetPrinterElementsResponse",
                                     answer)
        return Response(400, b"", content_type="text/plain")

    def _soap_answer(self, action, body):
        text = ('<?xml version="1.0" encoding="utf-8"?>'
                f'<soap:Envelope xmlns:soap="{SOAP}" xmlns:wsa="{WSA}" '
                'xmlns:mex="http://schemas.xmlsoap.org/ws/2004/09/mex" '
                'xmlns:dpws="http://schemas.xmlsoap.org/ws/2006/02/devprof" '
                'xmlns:wprt="http://schemas.microsoft.com/windows/2006/08/wdp/print">'
                f'<soap:Header><wsa:Action>{action}</wsa:Action></soap:Header>'
                f'<soap:Body>{body}</soap:Body></soap:Envelope>')
        return Response(200, text.encode(), content_type="application/soap+xml")


class DirectedDiscoveryService(WsDiscoveryService):
    """Service "wsd-directed": only the unicast part of the responder, so printers on loopback can be
    found by address outside a network namespace. It answers the directed Probe on the printer's HTTP
    port and serves the metadata ports on the printer's own address; it never joins the multicast
    group and never sends Hello or Bye."""

    async def start(self):
        pass

    async def on_up(self):
        for port in (3910, 3911):
            self.metadata_servers.append(await asyncio.start_server(
                lambda r, w, p=port: serve_connection(r, w, lambda req: self._metadata(req, p)),
                self.printer.address, port))
