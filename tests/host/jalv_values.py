#!/usr/bin/env python3
"""What jalv shows of the LV2 build: the values the plug-in runs at.

jalv (its GTK front end, with its own generic controls, under a virtual
display, on a dummy JACK server of this check's own) asks the plug-in for its
parameter values with patch:Get when it starts, and shows what comes back;
with -d it prints every message between plug-in and controls. This check
starts jalv twice and compares the values the plug-in reports with those of
`dravel-render --print-params` for the same state:

- a new instance: preset 0 (dravel 0.535), not the parameters' defaults;
- the factory preset "Kondens" chosen from the bundle's presets by jalv -p.

usage: jalv_values.py ARTEFACTS DRAVEL_RENDER
Exits 0 when the values agree, 1 when not, 77 when jalv, jackd or xvfb-run
is missing.
"""

import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PLUGIN = "https://zandrek.se/plugins/dravel"


def reported_values(dump):
    """The last value of each parameter in the plug-in's patch:Set messages to the controls."""
    values = {}
    for block in dump.split("## ")[1:]:
        if not block.startswith("Plugin => UI"):
            continue
        prop = re.search(r"patch:property <" + re.escape(PLUGIN) + r":(\w+)>", block)
        value = re.search(r'patch:value "([^"]+)"', block)
        if prop and value:
            values[prop.group(1)] = float(value.group(1))
    return values


def render_values(render_tool, args):
    out = subprocess.run([render_tool] + args + ["--print-params"], stdout=subprocess.PIPE, text=True, check=True).stdout
    return {line.split()[0]: float(line.split()[1]) for line in out.splitlines() if line.strip()}


def run_jalv(args, env, wanted, deadline=90):
    """jalv until the plug-in has sent WANTED values (or DEADLINE seconds), then
    stopped as a user closes it; its dump so far."""
    jalv = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "jalv.gtk3", "-g", "-d"] + args + [PLUGIN],
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    dump, end = b"", time.monotonic() + deadline
    try:
        while time.monotonic() < end and len(reported_values(dump.decode(errors="replace"))) < wanted:
            if select.select([jalv.stdout], [], [], 1.0)[0]:
                chunk = os.read(jalv.stdout.fileno(), 65536)
                if not chunk:
                    break
                dump += chunk
    finally:
        os.killpg(jalv.pid, signal.SIGINT)
        rest, _ = jalv.communicate(timeout=30)
    return (dump + rest).decode(errors="replace")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if not all(shutil.which(t) for t in ("jalv.gtk3", "jackd", "jack_wait", "xvfb-run")):
        print("jalv, jackd or xvfb-run is not installed: skipped")
        return 77
    artefacts, render_tool = os.path.abspath(sys.argv[1]), sys.argv[2]
    server = "dravel-jalv-%d" % os.getpid()
    work = tempfile.mkdtemp(prefix="dravel-jalv-")
    env = dict(os.environ, JACK_DEFAULT_SERVER=server, LV2_PATH=os.path.join(artefacts, "LV2"),
               HOME=work, XDG_CONFIG_HOME=os.path.join(work, ".config"))
    jackd = subprocess.Popen(["jackd", "-n", server, "-d", "dummy", "-r", "48000", "-p", "512"], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    failures = []
    try:
        subprocess.run(["jack_wait", "-w", "-s", server, "-t", "20"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cases = [("a new instance", [], []),
                 ("the preset Kondens", ["-p", PLUGIN + ":factory09"], ["--preset", "Kondens"])]
        for what, jalv_args, render_args in cases:
            expected = render_values(render_tool, render_args)
            dump = run_jalv(jalv_args, env, len(expected))
            shown = reported_values(dump)
            wrong = [pid for pid in expected
                     if pid not in shown or abs(shown[pid] - expected[pid]) > 1e-5 * max(1.0, abs(expected[pid]))]
            print("%s: jalv was sent %d of %d values, %d differ from dravel-render's"
                  % (what, len(shown), len(expected), len(wrong)))
            if not shown:
                sys.stdout.write(dump[-2000:])
                failures.append("%s: the plug-in sent jalv no values" % what)
                continue
            for pid in wrong:
                failures.append("%s: %s is %s in jalv, %g in dravel-render" % (what, pid, shown.get(pid), expected[pid]))
    finally:
        jackd.terminate()
        jackd.wait(timeout=30)
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
