#!/usr/bin/env python3
"""States and presets of the LV2 build in a real host: Ardour 7, headless.

ardour_presets.lua runs DRAVEL's LV2 in an Ardour session and, while the
session runs, sets six values from the host, saves a host preset, chooses each
factory preset by name, and loads the host preset back; after each step a
snapshot makes Ardour save the plug-in's own state. This script reads those
states back and checks:

- the host's values reached the plug-in;
- the host preset loaded while running restores exactly the state it saved;
- each factory preset gives exactly the state `dravel-render --preset NAME`
  gives from the same start (the host's values: mix, level and the others a
  preset keeps stay as the host set them), and renders the same output as
  `dravel-render --preset NAME`, sample for sample.

usage: ardour_presets.py ARTEFACTS DRAVEL_RENDER
Exits 0 when all hold, 1 when not, 77 when Ardour's headless tools are missing.
"""

import glob
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

from ardour_groove import RATE, ardour_installed, private_home, run, write_float_wav
from dravel_state import factory_preset_names, juce_base64_decode, state_block, state_xml

HERE = os.path.dirname(os.path.abspath(__file__))
def snapshot_state(session, name):
    """The plug-in state Ardour saved with snapshot NAME, as XML text."""
    with open(os.path.join(session, name + ".ardour"), encoding="utf-8") as f:
        state_dir = re.search(r'<lv2 [^>]*state-dir="([^"]+)"', f.read()).group(1)
    ttl = glob.glob(os.path.join(session, "plugins", "*", state_dir, "state.ttl"))
    with open(ttl[0], encoding="utf-8") as f:
        text = re.search(r':StateString>\s*"([^"]+)"', f.read().replace("\n", " ")).group(1)
    return state_xml(juce_base64_decode(text))


def params(xml):
    return dict(re.findall(r'<PARAM id="([^"]+)" value="([^"]+)"', xml))


def test_input(path):
    """Four seconds of clicks on every eighth over a low sine: hits for every stage."""
    samples = []
    for n in range(4 * RATE):
        click = 0.6 * math.exp(-(n % (RATE // 4)) / 60.0) * math.sin(2 * math.pi * 1500 * n / RATE)
        samples.append(0.2 * math.sin(2 * math.pi * 55 * n / RATE) + click)
    write_float_wav(path, samples)


def render(render_tool, work, name, args):
    out = os.path.join(work, name + ".wav")
    run([render_tool] + args + [os.path.join(work, "input.wav"), out], os.environ, "dravel-render " + " ".join(args))
    with open(out, "rb") as f:
        return f.read()


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if not ardour_installed():
        print("Ardour 7's headless tools are not installed: skipped")
        return 77
    artefacts, render_tool = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="dravel-ardour-presets-")
    failures = []
    try:
        names = factory_preset_names(render_tool)
        labels = os.path.join(work, "labels.txt")
        with open(labels, "w", encoding="utf-8") as f:
            f.write("\n".join(names) + "\n")

        env = private_home(artefacts, work)
        session = os.path.join(work, "session")
        run(["ardour7-lua", os.path.join(HERE, "ardour_presets.lua"), session, labels], env, "the Ardour session")

        hostset = snapshot_state(session, "hostset")
        wanted = {"dravel": 0.2, "mix": 0.3, "ut": -6.0, "svang": 0.9, "dna": 2.0, "kast_klick": 1.0}
        for pid, value in wanted.items():
            if abs(float(params(hostset)[pid]) - value) > 1e-6:
                failures.append("the host set %s to %g, the plug-in holds %s" % (pid, value, params(hostset)[pid]))
        reloaded = snapshot_state(session, "reloaded")
        if reloaded != hostset:
            failures.append("the host preset loaded while running did not restore its state:\n  saved    %s\n"
                            "  restored %s" % (hostset, reloaded))
        print("host values and the host preset reloaded while running: %s" % ("ok" if not failures else "WRONG"))

        start = os.path.join(work, "hostset.state")
        with open(start, "wb") as f:
            f.write(state_block(hostset))
        test_input(os.path.join(work, "input.wav"))
        for n, name in enumerate(names, start=1):
            got = snapshot_state(session, "factory%d" % n)
            reference_state = os.path.join(work, "reference.state")
            expected = render(render_tool, work, "reference",
                              ["--state-in", start, "--preset", name, "--state-out", reference_state])
            with open(reference_state, "rb") as f:
                reference = state_xml(f.read())
            got_file = os.path.join(work, "host.state")
            with open(got_file, "wb") as f:
                f.write(state_block(got))
            heard = render(render_tool, work, "host", ["--state-in", got_file])
            same_state, same_sound = got == reference, heard == expected
            print("%2d %-20s state %s, render %s" % (n, name, "same" if same_state else "DIFFERENT",
                                                     "same" if same_sound else "DIFFERENT"))
            if not same_state:
                failures.append("%s: the host's state\n  %s\ndravel-render's\n  %s" % (name, got, reference))
            if not same_sound:
                failures.append("%s: the render differs" % name)
    finally:
        if os.environ.get("DRAVEL_KEEP_ARDOUR_SESSION"):
            print("session kept in " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
