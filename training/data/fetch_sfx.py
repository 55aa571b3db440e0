#!/usr/bin/python3
"""Two more kinds of background sound, from Debian packages:

  noises_city    lincity-ng-data's city and industry loops (markets,
                 traffic, mines, farms, harbours; GPL-2+), for training
  noises_unseen  OpenSFX's effects (trains, horns, planes, machinery,
                 crashes, applause; CC BY-SA 3.0 as a collection), never
                 trained on: the selection measures on them how a network
                 meets a kind of noise it has not heard

Both are decoded, mixed to mono, resampled to 48 kHz and screened with the
noise rules of fetch_voices.py, packed in training/cache/audio/, and listed
with version, SHA-256 and verdict in training/manifest_sfx.csv.

    /usr/bin/python3 training/data/fetch_sfx.py
"""
import csv
import glob
import hashlib
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fetch_data as fd  # noqa: E402
import fetch_voices as fv  # noqa: E402

CITY_PACKAGE = "lincity-ng-data"
SFX_PACKAGE = "openttd-opensfx"
SFX_CATALOGUE = "usr/share/games/openttd/baseset/opensfx/opensfx.cat"
MANIFEST = os.path.join(fd.TRAINING, "manifest_sfx.csv")
FIELDS = ["file", "package", "version", "sha256", "kind", "speaker", "split", "verdict", "description",
          "duration_s", "source_rate", "active_dbfs", "floor_dbfs", "snr_db", "peak", "clipped_fraction",
          "high_to_mid_db", "silent_fraction"]

# Animal calls and a crowd's "oooh" are voiced like speech; as with the
# environmental clips, they are left out rather than taught as noise.
VOICED_EFFECTS = re.compile(r"^\"(Sheep|Cow|Horse|Tropical: Lion roar|Tropical: Monkeys|Oooh sound)\"")


def catalogue_entries(data):
    """(description, wave bytes) of each sound in an OpenTTD sound catalogue:
    a table of (offset | 0x80000000, size) pairs, then per entry a length
    byte, a zero-terminated description and a RIFF file."""
    count = (struct.unpack_from("<I", data, 0)[0] & 0x7FFFFFFF) // 8
    out = []
    for i in range(count):
        offset, size = struct.unpack_from("<II", data, i * 8)
        offset &= 0x7FFFFFFF
        n = data[offset]
        name = data[offset + 1:offset + 1 + n].rstrip(b"\0").decode("latin-1")
        out.append((name, data[offset + 1 + n:offset + size]))
    return out


def city_jobs(root):
    for path in sorted(glob.glob(os.path.join(root, "usr/share/games/lincity-ng/sounds/*.wav"))):
        # Numbered takes of one place (Farm1, Farm2) form one group.
        group = "city/" + re.sub(r"\d*\.wav$", "", os.path.basename(path))
        with open(path, "rb") as f:
            data = f.read()
        yield os.path.relpath(path, fd.UNPACKED), group, "", data


def sfx_jobs(root):
    with open(os.path.join(root, SFX_CATALOGUE), "rb") as f:
        entries = catalogue_entries(f.read())
    for i, (name, data) in enumerate(entries):
        yield "%s/%s#%02d" % (SFX_PACKAGE, SFX_CATALOGUE, i), "opensfx/%02d" % i, name, data


def main():
    rows = []
    for kind, pkg, jobs, split in (("noises_city", CITY_PACKAGE, city_jobs, "train"),
                                   ("noises_unseen", SFX_PACKAGE, sfx_jobs, "val")):
        root = fd.unpack(pkg)
        version = fd.package_version(pkg)
        packer = fv.Packer(kind)
        for file, group, description, data in jobs(root):
            row = dict(file=file, package=pkg, version=version, sha256=hashlib.sha256(data).hexdigest(), kind=kind,
                       speaker=group, split=split, description=description)
            if VOICED_EFFECTS.match(description):
                figures, verdict, x = {}, "voiced (animal or crowd call)", None
            else:
                try:
                    figures, verdict, x = fv.examine(kind, data)
                except Exception:  # an entry we cannot decode is left out (the error names an address)
                    figures, verdict, x = {}, "unusable: cannot be decoded", None
            row.update(figures, verdict=verdict)
            rows.append(row)
            if x is not None:
                packer.add(split, {"file": file, "speaker": group, "source": pkg,
                                   "snr_db": figures["snr_db"], "high_to_mid_db": figures["high_to_mid_db"]}, x)
        print(kind, packer.finish(), flush=True)

    def write(f):
        w = csv.DictWriter(f, fieldnames=FIELDS, extrasaction="ignore")
        w.writeheader()
        w.writerows(rows)
    fv.write_atomically(MANIFEST, write)
    verdicts = {}
    for r in rows:
        verdicts[r["verdict"]] = verdicts.get(r["verdict"], 0) + 1
    print(verdicts)


if __name__ == "__main__":
    main()
