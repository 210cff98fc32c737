"""Extra protocol services a printer may run beside HTTP and the firmware port.

A service is named in the scenario's "services" list and built once per printer. It gets the
printer when the fleet starts it, and is told when the printer goes off the network (reboot after a
firmware install) and comes back, so it can close and reopen its own sockets in step with HTTP.
The WS-Discovery responder (Probe/Resolve over multicast, the vendor extension, the metadata
ports 3910/3911) is the service "wsd" in wsd.py; "wsd-directed" is its unicast part alone (the
directed Probe and the metadata ports), which may run on loopback outside a test's namespace.
"""

import importlib

from .config import ScenarioError

# name -> "module:class" inside this package
REGISTRY = {
    "wsd": "wsd:WsDiscoveryService",
    "wsd-directed": "wsd:DirectedDiscoveryService",
}


class PrinterService:
    """Base of a per-printer service; every hook runs on the fleet's event loop."""

    def __init__(self, printer):
        self.printer = printer

    async def start(self):
        """Opens the service's sockets; raise ScenarioError or OSError to stop the fleet's start."""

    async def stop(self):
        """Closes everything the service opened."""

    async def on_down(self):
        """The printer went off the network: stop answering."""

    async def on_up(self):
        """The printer is back (its version may have changed)."""

    async def handle_http(self, request):
        """A request on the printer's HTTP port that this service answers (a Response), else None."""
        return None


def create_services(names, printer):
    services = []
    for name in names:
        if name not in REGISTRY:
            raise ScenarioError(f"services: unknown service {name!r} (known: {', '.join(REGISTRY)})")
        module_name, class_name = REGISTRY[name].split(":")
        module = importlib.import_module("." + module_name, __package__)
        services.append(getattr(module, class_name)(printer))
    return services
