#!/usr/bin/env python3
"""Runs the trace test program with trace logging switched on for everything, in a Wine prefix of
its own (the logging settings live in the registry, which the other tests' prefix shares), against
the scripted HTTP server of http_peers.py on 127.0.7.2 and the same server behind TLS on 127.0.7.5."""
import os
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import http_peers  # noqa: E402

ROOT_KEY = r"HKCU\Software\Orv\Kv\Logging"


def main():
    exe = sys.argv[1]
    env = dict(os.environ)
    env["KV_WINEPREFIX"] = os.path.join(os.environ["KV_BUILD_DIR"], "io-trace-wineprefix")
    wine_run = os.environ["KV_WINE_RUN"]
    log_file = os.path.join(env["KV_WINEPREFIX"], "drive_c", "io-trace.log")
    if os.path.exists(log_file):
        os.unlink(log_file)
    subprocess.run([wine_run, "--init"], env=env, check=True)
    for name, kind, value in (("LogInfoDetailLevel", "REG_DWORD", "15"), ("LogCategories", "REG_DWORD", "0xFFFFFFFF"),
                              ("LogFileName", "REG_SZ", r"C:\io-trace.log")):
        subprocess.run([wine_run, "reg", "add", ROOT_KEY, "/v", name, "/t", kind, "/d", value, "/f"], env=env,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    server = http_peers.listen(http_peers.SCRIPTED)
    here = "%s:%d" % server.getsockname()
    threading.Thread(target=http_peers.serve_scripted, args=(server, here, 0), daemon=True).start()
    env["KV_HTTP_SCRIPTED"] = here
    env["KV_IO_TRACE_LOG"] = r"C:\io-trace.log"
    # A printer behind TLS whose certificate the test pins as another one.
    work = tempfile.mkdtemp(prefix="kv_io_trace_")
    try:
        tls_port, _ = http_peers.start_tls(work, "printer-trace", here, 0)
        env["KV_HTTPS_CHANGED"] = "%s:%d" % (http_peers.TLS, tls_port)
        args = [wine_run, exe]
        if os.environ.get("KV_TEST_RESULT"):
            args.append("--gtest_output=xml:Z:" + os.environ["KV_TEST_RESULT"].replace("/", "\\"))
        return subprocess.run(args + sys.argv[2:], env=env, cwd=os.path.dirname(exe), timeout=240).returncode
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
