"""Simulated printers: a test peer that answers as the printers do (see ../README.md)."""

from .config import (ScenarioError, build_fleet, load_scenario_file, make_firmware,
                     normalise_schema_domain, PROFILE_PRESETS)
from .fleet import Fleet, FleetError, ThreadedFleet

__all__ = ["ScenarioError", "build_fleet", "load_scenario_file", "make_firmware",
           "normalise_schema_domain", "PROFILE_PRESETS", "Fleet", "FleetError", "ThreadedFleet"]
