"""A fleet: every printer of a scenario in one asyncio loop, in this process or in a thread."""

import asyncio
import json
import os
import resource
import shutil
import tempfile
import threading

from .config import FleetOptions, ScenarioError
from .documents import DocumentError
from .printer import ListenError, SimPrinter, Shared
from .services import create_services
from . import tlscert


class FleetError(RuntimeError):
    pass


def raise_file_limit(needed):
    """Each printer holds two or three listening sockets plus its connections."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft != resource.RLIM_INFINITY and soft < needed:
        target = needed if hard == resource.RLIM_INFINITY else min(needed, hard)
        resource.setrlimit(resource.RLIMIT_NOFILE, (target, hard))


class Fleet:
    def __init__(self, options: FleetOptions, setups):
        self.options = options
        self.setups = setups
        self.printers = []
        self.certificate = ""
        self._tmpdir = None

    async def start(self):
        raise_file_limit(64 + 8 * len(self.setups))
        ssl_context = None
        if self.options.https_port:
            self._tmpdir = tempfile.mkdtemp(prefix="simprinter-")
            ssl_context, self.certificate = tlscert.make_server_context(
                self._tmpdir, [s.address for s in self.setups])
        if self.options.record_dir:
            os.makedirs(self.options.record_dir, exist_ok=True)
        try:
            shared = Shared(self.options, ssl_context)
            self.printers = [SimPrinter(setup, shared) for setup in self.setups]
            for printer in self.printers:
                printer.services = create_services(self.options.services, printer)
        except (DocumentError, ScenarioError, OSError) as err:
            await self.stop()
            raise FleetError(str(err)) from None
        results = await asyncio.gather(*(p.start() for p in self.printers), return_exceptions=True)
        errors = [r for r in results if isinstance(r, BaseException)]
        if not errors:
            for printer in self.printers:
                for service in printer.services:
                    try:
                        await service.start()
                    except Exception as err:      # a service's own failure ends the start
                        errors.append(err)
                        break
        if errors:
            await self.stop()
            first = errors[0]
            raise FleetError(str(first) if isinstance(first, (ListenError, ValueError, OSError,
                                                              RuntimeError)) else repr(first))

    async def stop(self):
        await asyncio.gather(*(p.stop() for p in self.printers), return_exceptions=True)
        if self._tmpdir:
            shutil.rmtree(self._tmpdir, ignore_errors=True)
            self._tmpdir = None

    def lines(self):
        """One line per printer: address, serial, model, version (the model may hold blanks)."""
        return [f"{p.address} {p.serial} {p.model} {p.version}" for p in self.printers]

    def describe(self):
        return {
            "schema_domain": self.options.schema_domain,
            "ports": {"http": self.options.http_port, "https": self.options.https_port,
                      "raw": self.options.raw_port},
            "certificate": self.certificate,
            "printers": [p.state() for p in self.printers],
        }

    def by_address(self, address):
        for p in self.printers:
            if p.address == address:
                return p
        raise KeyError(address)


class ThreadedFleet:
    """A fleet on an event loop of its own thread, for tests that drive it from plain code.

        with ThreadedFleet(options, setups) as fleet:
            fleet.printers[0].address ...
            fleet.call(fleet.printers[0].wait_changed(5))
    """

    def __init__(self, options, setups):
        self.fleet = Fleet(options, setups)
        self.loop = asyncio.new_event_loop()
        self.thread = threading.Thread(target=self.loop.run_forever, name="simprinter-fleet",
                                       daemon=True)

    @property
    def printers(self):
        return self.fleet.printers

    def call(self, coro, timeout=60):
        return asyncio.run_coroutine_threadsafe(coro, self.loop).result(timeout)

    def run(self, function, *args, timeout=10):
        """Runs a plain function on the fleet's loop (for changing a printer's state safely)."""
        async def wrapper():
            return function(*args)
        return self.call(wrapper(), timeout)

    def start(self):
        self.thread.start()
        try:
            self.call(self.fleet.start())
        except BaseException:
            self._end_loop()
            raise
        return self

    def stop(self):
        if self.thread.is_alive():
            try:
                self.call(self._stop_all())
            finally:
                self._end_loop()

    async def _stop_all(self):
        await self.fleet.stop()
        await cancel_other_tasks()

    def _end_loop(self):
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(10)
        self.loop.close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


async def cancel_other_tasks():
    """Ends the connection handlers still running, so that their sockets close before the loop."""
    current = asyncio.current_task()
    rest = [t for t in asyncio.all_tasks() if t is not current]
    for task in rest:
        task.cancel()
    await asyncio.gather(*rest, return_exceptions=True)
    await asyncio.sleep(0)


def write_ready_file(path, fleet):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(fleet.describe(), f, indent=1)
    os.replace(tmp, path)
