#!/usr/bin/env python3
"""The program's own binary carries the configuration service and its start-up registration.

A static library member that nothing references is dropped by the linker, and with it the static
object that registers service 2: the program would then start without the service and every
device query would fail. This check reads the symbols of UnitRefresh.exe: the registrar's file with
its static initialiser (which constructs the registrar before the entry point), the registrar, the
factory that creates the service and the service's initialisation.
"""
import os
import shutil
import subprocess
import sys

EXE = os.environ["KV_UNITREFRESH_EXE"]
NM = shutil.which("x86_64-w64-mingw32-nm") or shutil.which("nm")

REQUIRED = [
    ("the registrar's file is linked", "g_kvConfigServiceRegistrarLink"),
    ("its static initialiser runs before the entry point", "_GLOBAL__sub_I_g_kvConfigServiceRegistrarLink"),
    ("the registrar", "KvDeviceModel::CServiceFactoryRegistrar::CServiceFactoryRegistrar()"),
    ("the registry", "KvDeviceModel::CServiceRegistry::RegisterServiceFactory(int, KvDeviceModel::IServiceFactory*)"),
    ("the service's factory", "KvDeviceModel::CServiceFactory<KvDeviceModel::CConfigService>::CreateInstance("),
    ("the service's start", "KvDeviceModel::TServiceModelBase<KvDeviceModel::IConfigService, "
                            "KvDeviceModel::CConfigXmlDocumentFactoryAggregator, KvDeviceModel::CConfigDataAdaptor, "
                            "78456ul>::InitializeStack("),
]


def main():
    if NM is None:
        print("0 passed, 1 failed: no nm for the program's symbols")
        return 1
    symbols = subprocess.run([NM, "-C", EXE], capture_output=True, text=True, check=True).stdout
    failures = 0
    for what, symbol in REQUIRED:
        if symbol in symbols:
            print("PASS", what)
        else:
            failures += 1
            print("FAIL", what, "-", symbol, "is not in", EXE)
    print("%d passed, %d failed" % (len(REQUIRED) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
