#!/usr/bin/env python3
"""jalv and the LV2 build agree: the values jalv shows are the ones heard,
and a state loaded while running is heard.

jalv (its GTK front end, with its own generic controls, under a virtual
display, on a dummy JACK server of this check's own) asks the plug-in for its
parameter values with patch:Get when it starts, and shows what comes back;
with -d it prints every message between plug-in and controls. This check
starts jalv twice and compares the values the plug-in reports with those of
`dravel-render --print-params` for the same state:

- a new instance: preset 0 (dravel 0.535), not the parameters' defaults;
- the factory preset "Kondens" chosen from the bundle's presets by jalv -p.

Then jalv's console front end runs DRAVEL on a click track (jack_metro) and,
while it runs, loads with its "preset" command a preset holding a whole state
as a host saves one (dravel-render's state with the output level at -24 dB):
the recorded output (jack_rec) drops by those 24 dB. Its "presets" command
lists the 48 factory presets by their names, and no preset without one.

usage: jalv_values.py ARTEFACTS DRAVEL_RENDER
Exits 0 when the values agree, 1 when not, 77 when jalv, jackd or xvfb-run
is missing.
"""

import math
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import wave

from dravel_state import factory_preset_names, juce_base64_encode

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
    # Columns: id, English name (may hold spaces), value ending before column 49, text.
    return {line.split()[0]: float(line[:48].split()[-1]) for line in out.splitlines() if line.strip()}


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


def host_preset(work, render_tool, name, settings):
    """A preset bundle holding the plug-in's whole state, as a host saves one.
    Everything is in its manifest: jalv 1.6's console loads a preset from what
    it read at start (its preset command follows no rdfs:seeAlso)."""
    state_file = os.path.join(work, name + ".state")
    subprocess.run([render_tool] + sum((["--set", s] for s in settings), []) + ["--state-out", state_file],
                   check=True, stdout=subprocess.DEVNULL)
    with open(state_file, "rb") as f:
        state = juce_base64_encode(f.read())
    bundle = os.path.join(work, "presets", name + ".preset.lv2")
    os.makedirs(bundle)
    uri = "file://" + os.path.join(bundle, name + ".ttl")
    with open(os.path.join(bundle, "manifest.ttl"), "w") as f:
        f.write("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                '<%s> a pset:Preset ; lv2:appliesTo <%s> ; rdfs:label "%s" ;\n  state:state [ <%s:StateString> "%s" ] .\n'
                % (uri, PLUGIN, name, PLUGIN, state))
    return uri


def recorded_rms(env, path, seconds=2):
    # On a loaded machine jack_rec has been seen to wait forever for its
    # first buffer: a stalled recorder is retried, a wrong level is not.
    for attempt in range(3):
        try:
            subprocess.run(["jack_rec", "-f", path, "-d", str(seconds), "-b", "16", "DRAVEL:audio_out_1"], env=env,
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
            break
        except subprocess.TimeoutExpired:
            if attempt == 2:
                raise
    with wave.open(path) as w:
        data = w.readframes(w.getnframes())
    samples = [int.from_bytes(data[i:i + 2], "little", signed=True) for i in range(0, len(data), 2)]
    return math.sqrt(sum(v * v for v in samples) / max(1, len(samples)))


def console_session(env, preset_uri, work):
    """jalv's console on a click track: how far the output level moves, in dB,
    when it loads PRESET_URI while running, and its list of presets."""
    metro = subprocess.Popen(["jack_metro", "-n", "metro", "-b", "240", "-f", "880", "-A", "0.5", "-D", "40"], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    jalv = subprocess.Popen(["jalv", PLUGIN], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    # Read jalv's console as it writes, so that a full pipe never stops it.
    printed = []
    reader = threading.Thread(target=lambda: printed.extend(jalv.stdout), daemon=True)
    reader.start()
    try:
        end = time.monotonic() + 60
        while time.monotonic() < end:
            ports = subprocess.run(["jack_lsp"], env=env, stdout=subprocess.PIPE, text=True).stdout
            if "DRAVEL:audio_out_1" in ports and "metro:240_bpm" in ports:
                break
            time.sleep(0.5)
        for port in ("DRAVEL:audio_in_1", "DRAVEL:audio_in_2"):
            subprocess.run(["jack_connect", "metro:240_bpm", port], env=env, check=True)
        time.sleep(1)
        before = recorded_rms(env, os.path.join(work, "before.wav"))
        jalv.stdin.write("preset %s\n" % preset_uri)
        jalv.stdin.flush()
        time.sleep(1)
        after = recorded_rms(env, os.path.join(work, "after.wav"))
        jalv.stdin.write("presets\n")
    finally:
        jalv.stdin.close()
        jalv.wait(timeout=30)
        reader.join(timeout=30)
        metro.terminate()
        metro.wait(timeout=30)
    out = "".join(printed)
    listed = re.findall(r"^(?:> )*(\S+) \((.*)\)$", out, re.M)
    if before <= 0 or after <= 0:
        return None, listed
    return 20 * math.log10(after / before), listed


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if not all(shutil.which(t) for t in ("jalv", "jalv.gtk3", "jackd", "jack_wait", "jack_metro", "jack_rec", "xvfb-run")):
        print("jalv, jackd or xvfb-run is not installed: skipped")
        return 77
    artefacts, render_tool = os.path.abspath(sys.argv[1]), sys.argv[2]
    server = "dravel-jalv-%d" % os.getpid()
    # jalv's preset command takes a URI of letters, digits and _:/-.# only.
    work = tempfile.mkdtemp(prefix="dravel_jalv_")
    env = dict(os.environ, JACK_DEFAULT_SERVER=server, LV2_PATH=os.path.join(artefacts, "LV2") + ":" + os.path.join(work, "presets"),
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

        quiet = host_preset(work, render_tool, "quiet", ["ut=-24"])
        change, listed = console_session(env, quiet, work)
        factory = [label for uri, label in listed if uri.startswith(PLUGIN + ":")]
        names = factory_preset_names(render_tool)
        unnamed = [uri for uri, label in listed if not label.strip()]
        print("jalv lists %d presets of the bundle, %d without a name" % (len(factory), len(unnamed)))
        if sorted(factory) != sorted(names) or unnamed:
            failures.append("jalv lists %s, unnamed %s; the factory presets are %s" % (factory, unnamed, names))
        print("a whole state with the level at -24 dB, loaded while running: the output moved %s dB"
              % ("?" if change is None else "%.1f" % change))
        if change is None or abs(change + 24) > 2:
            failures.append("the state loaded while running did not reach the sound")
    finally:
        jackd.terminate()
        jackd.wait(timeout=30)
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
