#!/usr/bin/env python3
"""The groove grid in a real host: Ardour 7, headless.

A straight sixteenth click train sits on a track at an odd sixteenth of the
timeline (so a plug-in running on its own clock from the export's first
sample would see every click with the wrong parity), DRAVEL on the track
plays "909 SHUFFLE" with every other family still, and the session is
exported the way a user bounces it. Only the off-beat sixteenths may move,
by the pattern's own 0.04 beat, and the on-beat ones must stay where they
were: that needs the plug-in to read Ardour's position (bar and beat in the
LV2 build), to know how Ardour dates a latent plug-in's block, and to report
its latency truly.

usage: ardour_groove.py ARTEFACTS [vst3|lv2 ...]
ARTEFACTS is the folder holding VST3/DRAVEL.vst3 and LV2/DRAVEL.lv2. Prints
every click's position; exits 0 when the grid is right, 1 when it is not and
77 when Ardour's headless tools are not installed.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

RATE = 48000
BPM = 120  # a new Ardour session's tempo, 4/4
SIXTEENTH = RATE * 60 // BPM // 4  # 6000 samples
REGION_SIXTEENTH = 21  # the region starts on an off-beat sixteenth (bar 2, beat 2, second sixteenth)
CLICKS = 32  # on sixteenths 22 … 53 of the timeline
REGION_LENGTH = (CLICKS + 16) * SIXTEENTH
SHUFFLE_BEATS = 0.04  # how far "909 SHUFFLE" moves an off-beat sixteenth at full depth
TOLERANCE_MS = 1.5

HERE = os.path.dirname(os.path.abspath(__file__))


def write_float_wav(path, samples):
    data = struct.pack("<%df" % len(samples), *samples)
    fmt = struct.pack("<HHIIHH", 3, 1, RATE, RATE * 4, 4, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_wav_first_channel(path):
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise ValueError(path + ": not a WAV file")
    at, channels, code, bits = 12, 0, 0, 0
    while at + 8 <= len(blob):
        tag, size = blob[at:at + 4], struct.unpack("<I", blob[at + 4:at + 8])[0]
        body = blob[at + 8:at + 8 + size]
        if tag == b"fmt ":
            code, channels = struct.unpack("<HH", body[:4])
            bits = struct.unpack("<H", body[14:16])[0]
            if code == 0xFFFE:
                code = struct.unpack("<H", body[24:26])[0]
        elif tag == b"data":
            if code != 3 or bits != 32:
                raise ValueError(path + ": expected 32-bit float")
            frames = len(body) // (4 * channels)
            values = struct.unpack("<%df" % (frames * channels), body[:frames * channels * 4])
            return list(values[0::channels])
        at += 8 + size + (size & 1)
    raise ValueError(path + ": no audio data")


def click_train():
    """A 1 kHz click with a 1.5 ms decay on each sixteenth after the region's start."""
    import math
    samples = [0.0] * REGION_LENGTH
    for k in range(1, CLICKS + 1):
        for i in range(300):
            t = i / RATE
            samples[k * SIXTEENTH + i] = 0.8 * math.sin(2 * math.pi * 1000 * t) * math.exp(-t / 0.0015)
    return samples


def onsets(samples):
    """The first sample of each click: above a tenth of the peak after a quiet gap."""
    peak = max(abs(v) for v in samples)
    if peak <= 0:
        return []
    found, last = [], -10 * SIXTEENTH
    for n, v in enumerate(samples):
        if abs(v) > 0.1 * peak and n - last > SIXTEENTH // 2:
            found.append(n)
        if abs(v) > 0.1 * peak:
            last = n
    return found


def run(cmd, env, what):
    result = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
    if result.returncode != 0:
        sys.stdout.write(result.stdout)
        raise RuntimeError(what + " failed with exit code %d" % result.returncode)
    return result.stdout


def private_home(artefacts, work, lv2_path=""):
    """The environment for Ardour's tools with a home of their own in WORK:
    its configuration, plug-in cache and the plug-ins it finds (the built
    DRAVEL, plus LV2_PATH) are this check's own."""
    home = os.path.join(work, "home")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               LV2_PATH=os.path.join(home, ".lv2") + (":" + lv2_path if lv2_path else ""))
    if not os.path.isdir(home):
        os.makedirs(os.path.join(home, ".vst3"))
        os.makedirs(os.path.join(home, ".lv2"))
        shutil.copytree(os.path.join(artefacts, "VST3", "DRAVEL.vst3"), os.path.join(home, ".vst3", "DRAVEL.vst3"))
        shutil.copytree(os.path.join(artefacts, "LV2", "DRAVEL.lv2"), os.path.join(home, ".lv2", "DRAVEL.lv2"))
        scanner_env = dict(env, LD_LIBRARY_PATH="/usr/lib/ardour7")
        run(["/usr/lib/ardour7/ardour-vst3-scanner", "-q", "-f", os.path.join(home, ".vst3", "DRAVEL.vst3")],
            scanner_env, "the VST3 scan")
    return env


def ardour_installed():
    return shutil.which("ardour7-lua") is not None and shutil.which("ardour7-export") is not None \
        and os.path.exists("/usr/lib/ardour7/ardour-vst3-scanner")


def check(fmt, artefacts, work):
    env = private_home(artefacts, work)

    session = os.path.join(work, "session-" + fmt)
    out = run(["ardour7-lua", os.path.join(HERE, "ardour_session.lua"), fmt, session,
               str(REGION_SIXTEENTH * SIXTEENTH), str(REGION_LENGTH)], env, "the session set-up")
    sources = [line.split(" ", 1)[1] for line in out.splitlines() if line.startswith("source ")]
    latency = [line.split()[1] for line in out.splitlines() if line.startswith("latency ")]
    if len(sources) != 2:
        sys.stdout.write(out)
        raise RuntimeError("the session set-up named no sources")
    clicks = click_train()
    for source in sources:
        write_float_wav(source, clicks)
    shutil.rmtree(os.path.join(session, "peaks"), ignore_errors=True)

    exported = os.path.join(work, fmt + ".wav")
    export = ["ardour7-export", "-b", "float", "-o", exported, session, "groove"]
    for attempt in range(3):
        result = subprocess.run(export, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                timeout=300)
        if result.returncode == 0:
            break
        # Ardour 7.3's export tool now and then crashes freeing its own export
        # graph once the range is written (ExportGraphBuilder::reset or
        # ~PortExportChannel: "double free or corruption", "free(): invalid
        # next size"), with no plug-in in the session at all: one run in eight
        # to one in three here, mono or stereo tracks alike. The file is
        # complete and the session untouched, so the export is run again.
        sys.stdout.write(result.stdout[-500:])
        if result.returncode not in (-6, -11, 134, 139):
            raise RuntimeError("the export failed with exit code %d" % result.returncode)
        print("ardour7-export crashed (exit code %d), exporting again" % result.returncode)
    else:
        raise RuntimeError("the export crashed three times")
    heard = onsets(read_wav_first_channel(exported))

    shift = SHUFFLE_BEATS * 60.0 / BPM * RATE
    print("%s (latency %s samples): click, timeline sixteenth, expected sample, heard sample, error ms"
          % (fmt.upper(), latency[0] if latency else "?"))
    ok = len(heard) == CLICKS
    if not ok:
        print("  heard %d clicks, expected %d: %s" % (len(heard), CLICKS, heard))
    for k, at in enumerate(heard[:CLICKS], start=1):
        sixteenth = REGION_SIXTEENTH + k
        expected = k * SIXTEENTH + (shift if sixteenth % 2 == 1 else 0.0)
        error_ms = (at - expected) * 1000.0 / RATE
        good = abs(error_ms) <= TOLERANCE_MS
        ok = ok and good
        print("  %2d  %2d  %8.1f  %7d  %+6.2f%s" % (k, sixteenth, expected, at, error_ms, "" if good else "  WRONG"))
    return ok


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    if not ardour_installed():
        print("Ardour 7's headless tools are not installed: skipped")
        return 77
    artefacts = sys.argv[1]
    formats = sys.argv[2:] or ["vst3", "lv2"]
    work = tempfile.mkdtemp(prefix="dravel-ardour-")
    try:
        results = [check(fmt, artefacts, work) for fmt in formats]
    finally:
        if os.environ.get("DRAVEL_KEEP_ARDOUR_SESSION"):
            print("sessions kept in " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
