#!/usr/bin/env python3
"""How often Ardour 7's headless export aborts, with and without a plug-in.

A diagnostic, not a test: Ardour 7.3's export tool sometimes aborts with heap
corruption ("double free or corruption", "free(): invalid next size") after
writing the file. This builds one session per case (mono or stereo tracks,
no plug-in, DRAVEL's LV2 or VST3, or another LV2), exports each several
times and prints how many exports aborted, so a crash can be told from a
plug-in's fault: it is Ardour's when it happens with no plug-in loaded.

usage: ardour_export_crash.py ARTEFACTS [EXPORTS] [CASE ...]
  CASE: channels,outputs,tracks,plugin, e.g. 1,1,2,none  1,1,2,lv2:URI
With VALGRIND=1 each export runs under valgrind's memcheck and its report is
kept beside the session.
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile

from ardour_groove import HERE, RATE, ardour_installed, private_home, run, write_float_wav

DRAVEL_LV2 = "lv2:https://zandrek.se/plugins/dravel"
DRAVEL_VST3 = "vst3:ABCDEF019182FAEB5A6E64724472766C"
DEFAULT_CASES = ["1,1,2,none", "1,1,2," + DRAVEL_LV2, "1,1,2," + DRAVEL_VST3, "1,1,2,lv2:urn:ardour:a-reverb",
                 "2,2,2,none"]
SECONDS = 8


def material():
    """A low sine with a burst every quarter second: steady and transient."""
    return [0.3 * math.sin(2 * math.pi * 110 * n / RATE) + (0.4 if n % 12000 < 200 else 0.0)
            for n in range(SECONDS * RATE)]


def exports(index, case, artefacts, work, count):
    channels, outputs, tracks, plugin = case.split(",", 3)
    env = private_home(artefacts, work, "/usr/lib/lv2")
    session = os.path.join(work, "session-%d" % index)
    out = run(["ardour7-lua", os.path.join(HERE, "ardour_export_session.lua"), session, channels, outputs, tracks,
               plugin, str(SECONDS * RATE)], env, "the session set-up")
    audio = material()
    for line in out.splitlines():
        if line.startswith("source "):
            write_float_wav(line.split(" ", 1)[1], audio)
    shutil.rmtree(os.path.join(session, "peaks"), ignore_errors=True)

    aborted = []
    for i in range(count):
        command = ["ardour7-export", "-b", "float", "-o", os.path.join(work, "out.wav"), session, "session"]
        if os.environ.get("VALGRIND"):
            command = ["valgrind", "--error-limit=no", "--num-callers=30",
                       "--log-file=" + session + "-memcheck-%d.log" % i] + command
        result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                timeout=1800)
        if result.returncode != 0:
            last = result.stdout.strip().splitlines()[-1:] or [""]
            aborted.append("exit %d: %s" % (result.returncode, last[0].split("\r")[-1]))
    print("%-50s %d of %d exports aborted" % (case, len(aborted), count))
    for reason in sorted(set(aborted)):
        print("    " + reason)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    if not ardour_installed():
        print("Ardour 7's headless tools are not installed")
        return 77
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    cases = sys.argv[3:] or DEFAULT_CASES
    work = tempfile.mkdtemp(prefix="dravel-export-")
    try:
        for index, case in enumerate(cases):
            exports(index, case, sys.argv[1], work, count)
    finally:
        if os.environ.get("VALGRIND") or os.environ.get("DRAVEL_KEEP_ARDOUR_SESSION"):
            print("sessions kept in " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
