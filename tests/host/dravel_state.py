"""DRAVEL's state block as host tests handle it: the framework's binary XML
wrapper ("VC2!", a little-endian length, the XML text, a zero byte), carried
in LV2 states as the framework's own base64 text (the byte count, a dot, then
six bits a character, low bits first); and the factory presets' names."""

import re
import subprocess

JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64_decode(text):
    count, body = text.split(".", 1)
    value = 0
    for i, c in enumerate(body):
        value |= JUCE_BASE64.index(c) << (6 * i)
    return value.to_bytes(int(count) + 8, "little")[:int(count)]


def juce_base64_encode(data):
    value = int.from_bytes(data, "little")
    return "%d.%s" % (len(data), "".join(JUCE_BASE64[(value >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6)))


def state_xml(block):
    """The XML text of a state block."""
    if block[:4] != b"VC2!" or int.from_bytes(block[4:8], "little") != len(block) - 9 or block[-1] != 0:
        raise ValueError("not a DRAVEL state block")
    return block[8:-1].decode("utf-8")


def state_block(xml):
    text = xml.encode("utf-8")
    return b"VC2!" + len(text).to_bytes(4, "little") + text + b"\0"


def factory_preset_names(render_tool):
    """The 48 names, in table order, as dravel-render --list-presets prints them."""
    out = subprocess.run([render_tool, "--list-presets"], stdout=subprocess.PIPE, text=True, check=True).stdout
    names = [re.sub(r"^\s*\d+\s+", "", line) for line in out.splitlines() if line.startswith(" ")]
    if len(names) != 48:
        raise RuntimeError("dravel-render listed %d presets:\n%s" % (len(names), out))
    return names
