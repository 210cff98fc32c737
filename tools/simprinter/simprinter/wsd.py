"""Place of the WS-Discovery responder of a simulated printer (not built yet).

What it will do: answer Probe and Resolve sent to 239.255.255.250 / FF02::C port 3702 with the
printer's endpoint reference (its "uuid" field), types and the vendor extension, send Hello when
the printer comes up and Bye when it goes down (see PrinterService.on_up/on_down), and serve the
metadata exchanges on ports 3911 (WS-Transfer Get) and 3910 (WS-Print GetPrinterElements), which
can reuse http.serve_connection with their own handler.

Multicast must never leave a network namespace that the test made: start() refuses to run in the
machine's own namespace.
"""

from .config import ScenarioError, in_private_network_namespace
from .services import PrinterService


class WsDiscoveryService(PrinterService):
    async def start(self):
        if not in_private_network_namespace():
            raise ScenarioError("the WS-Discovery responder runs only inside a network namespace "
                                "made for the test")
        raise ScenarioError("the WS-Discovery responder is not built yet")
