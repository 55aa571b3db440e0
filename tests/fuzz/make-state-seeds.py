#!/usr/bin/python3
"""Writes the state fuzzer's seed corpus: saved-state blobs as the plug-in
writes them (magic 0x21324356, XML length, one-line XML, a zero byte), from
the defaults, from changed settings, from an older state that lacks entries,
with out-of-range values and with an entry no parameter knows.

    tests/fuzz/make-state-seeds.py   (rewrites tests/fuzz/state-corpus/*.bin)
"""
import pathlib
import struct

DEFAULTS = {
    "denoising_amount": "25.0", "eq_amount": "50.0", "compressor_amount": "25.0",
    "loudness_amount": "0.0", "denoising_toggle": "1.0", "eq_toggle": "1.0",
    "compressor_toggle": "1.0", "loudness_toggle": "1.0", "autolevel_toggle": "0.0",
    "lufs_target": "2.0", "expert_toggle": "0.0", "noise_expert": "1.0", "eq_expert": "1.0",
    "comp_expert": "1.0", "loudness_expert": "1.0", "bypass": "0.0", "link_channels": "1.0",
}
CHANGED = dict(DEFAULTS, denoising_amount="83.19999694824219", eq_amount="12.30000019073486",
               loudness_amount="-7.5", eq_toggle="0.0", autolevel_toggle="1.0", lufs_target="0.0",
               noise_expert="2.0", comp_expert="0.0", bypass="1.0", link_channels="0.0")


def blob(entries):
    params = "".join(f'<PARAM id="{key}" value="{value}"/>' for key, value in entries)
    text = f'<?xml version="1.0" encoding="UTF-8"?><Talkwerks>{params}</Talkwerks>'.encode()
    return struct.pack("<II", 0x21324356, len(text)) + text + b"\0"


SEEDS = {
    "defaults": DEFAULTS.items(),
    "changed": CHANGED.items(),
    "older-partial": [("eq_amount", "80.0"), ("bypass", "1.0")],
    "out-of-range": dict(DEFAULTS, lufs_target="7", loudness_amount="-50", noise_expert="9").items(),
    "unknown-entry": list(DEFAULTS.items()) + [("no_such_thing", "3")],
}

folder = pathlib.Path(__file__).resolve().parent / "state-corpus"
folder.mkdir(exist_ok=True)
for name, entries in SEEDS.items():
    (folder / f"{name}.bin").write_bytes(blob(entries))
