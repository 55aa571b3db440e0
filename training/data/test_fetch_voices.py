#!/usr/bin/python3
"""Checks of the rules that decide which fetched files may be trained on:
licence parsing (a wrong parse would let reserved or non-free files in),
speaker grouping (a person split across train and validation leaks), and the
digital-silence and voice screens.

    /usr/bin/python3 training/data/test_fetch_voices.py
"""
import io
import os
import sys
import unittest

import numpy as np
import soundfile as sf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fetch_voices as V  # noqa: E402

GCOMPRIS_LICENCE = """\
./ru/alphabet:
U0430.ogg   Alexey V. Lubimov 2003 / GPL
U0431.ogg   Susan Rich 2003 / GPL

./ru/misc:
bravo.ogg   Alexey Lubimov 2004 / GPL

./fr/geography:
paris.ogg  Baptiste Wijas 2002 / FDL
lyon.ogg
nice.ogg  Zohra Coudoin 2015 / GPL V3+

./en/words:
cat.ogg  http://www.art4apps.org/ Creative Common License BY-SA

./es/words:
gato.ogg  Smart4Kids.com Creative Common License BY-SA

./tr/colors:
red.ogg   GPL V3+

./gd/colors:
red.ogg   Public Domain
"""

ESC50_LICENCE = """\
101 - Dog:
- [1-100032-A.ogg]: clip derived from rose_bark.wav (http://www.freesound.org/people/nfrae/sounds/100032/) by nfrae [CC0]
- [1-110389-A.ogg]: clip derived from dog (x).wav (http://www.freesound.org/people/a/sounds/110389/) by a b [CC-BY]
- [1-30226-A.ogg]: clip derived from dogs.aiff (http://www.freesound.org/people/H/sounds/30226/) by H [CC-BY-NC]
- [1-17367-A.ogg]: clip derived from rain.wav (http://www.freesound.org/people/R/sounds/17367/) by R [CC-Sampling+]
- [1-7456-A.ogg]: clip derived from baby.wav (http://www.freesound.org/people/B/sounds/7456/) by B [CC0]
"""
ESC50_META = """filename,fold,target,category,esc10,src_file,take
1-100032-A-0.wav,1,0,dog,True,100032,A
1-110389-A-0.wav,1,0,dog,True,110389,A
1-30226-A-0.wav,1,0,dog,True,30226,A
1-17367-A-10.wav,1,10,rain,True,17367,A
1-7456-A-20.wav,1,20,crying_baby,True,7456,A
"""


class FakeRepo:
    def __init__(self, texts, files):
        self.texts, self.paths = texts, files

    def text(self, path):
        return self.texts[path]

    def files(self):
        return {p: "blob-" + p for p in self.paths}


def wav_bytes(x, sr):
    buf = io.BytesIO()
    sf.write(buf, x, sr, format="WAV", subtype="PCM_16")
    return buf.getvalue()


class Licences(unittest.TestCase):
    def test_gcompris_keeps_only_gpl_and_public_domain(self):
        files = ["ru/alphabet/U0430.ogg", "ru/misc/bravo.ogg", "fr/geography/paris.ogg", "fr/geography/lyon.ogg",
                 "fr/geography/nice.ogg", "fr/geography/unlisted.ogg", "en/words/cat.ogg", "es/words/gato.ogg",
                 "tr/colors/red.ogg", "gd/colors/red.ogg", "README"]
        cands = {c["file"]: c for c in V.gcompris_candidates(FakeRepo({"LICENSE": GCOMPRIS_LICENCE}, files))}
        expected = {
            "ru/alphabet/U0430.ogg": None, "ru/misc/bravo.ogg": None, "fr/geography/nice.ogg": None,
            "tr/colors/red.ogg": None, "gd/colors/red.ogg": None,
            "fr/geography/paris.ogg": "licence FDL",
            "fr/geography/lyon.ogg": "no licence entry",
            "fr/geography/unlisted.ogg": "no licence entry",
            "en/words/cat.ogg": "reserved for evaluation (art4apps)",
            "es/words/gato.ogg": "licence CC BY-SA, not GPL",
        }
        self.assertEqual({f: c["excluded"] for f, c in cands.items()}, expected)

    def test_gcompris_groups_a_person_across_folders_and_years(self):
        cands = {c["file"]: c["speaker"] for c in V.gcompris_candidates(FakeRepo(
            {"LICENSE": GCOMPRIS_LICENCE}, ["ru/alphabet/U0430.ogg", "ru/alphabet/U0431.ogg", "ru/misc/bravo.ogg",
                                            "tr/colors/red.ogg"]))}
        self.assertEqual(cands["ru/alphabet/U0430.ogg"], cands["ru/misc/bravo.ogg"])
        self.assertNotEqual(cands["ru/alphabet/U0430.ogg"], cands["ru/alphabet/U0431.ogg"])
        self.assertEqual(cands["tr/colors/red.ogg"], "gcompris/tr-unnamed")

    def test_esc50_takes_cc0_and_cc_by_of_allowed_classes_only(self):
        files = ["audio/1-100032-A-0.wav", "audio/1-110389-A-0.wav", "audio/1-30226-A-0.wav",
                 "audio/1-17367-A-10.wav", "audio/1-7456-A-20.wav"]
        cands = {c["file"]: c for c in V.esc50_candidates(
            FakeRepo({"LICENSE": ESC50_LICENCE, "meta/esc50.csv": ESC50_META}, files))}
        self.assertEqual({f: c["excluded"] for f, c in cands.items()}, {
            "audio/1-100032-A-0.wav": None,
            "audio/1-110389-A-0.wav": None,
            "audio/1-30226-A-0.wav": "licence CC-BY-NC",
            "audio/1-17367-A-10.wav": "licence CC-Sampling+",
            "audio/1-7456-A-20.wav": "class left out (crying_baby)",
        })
        self.assertEqual(cands["audio/1-110389-A-0.wav"]["licence"], "CC-BY")
        self.assertIn("http://www.freesound.org/people/a/sounds/110389/",
                      cands["audio/1-110389-A-0.wav"]["attribution"])


class Screening(unittest.TestCase):
    def test_gate_cannot_hide_a_noise_floor(self):
        # Words with a -45 dBFS hiss under them, digital silence between:
        # the floor must be the hiss, not the silence.
        sr = 16000
        rng = np.random.default_rng(1)
        t = np.arange(sr // 2) / sr
        word = 0.3 * np.sin(2 * np.pi * 220 * t) * np.hanning(len(t)) + 10 ** (-45 / 20) * rng.standard_normal(len(t))
        x = np.concatenate([np.zeros(sr // 4), word, np.zeros(sr // 2), word, np.zeros(sr // 4)])
        figures, verdict, _ = V.examine("voices16k", wav_bytes(x, sr))
        self.assertEqual(verdict, "noise floor")
        self.assertGreater(figures["floor_dbfs"], -55)
        self.assertAlmostEqual(figures["silent_fraction"], 1 / 3, delta=0.05)  # between the words

    def test_all_zero_file_is_digital_silence(self):
        _, verdict, x = V.examine("noises_extra", wav_bytes(np.zeros(16000), 16000))
        self.assertEqual((verdict, x), ("digital silence", None))

    def test_voicing_separates_a_mew_from_steady_noise(self):
        sr = 16000
        rng = np.random.default_rng(2)
        t = np.arange(sr) / sr
        glide = np.sin(2 * np.pi * np.cumsum(np.linspace(420, 300, sr)) / sr) * (1 + 0.3 * np.sin(2 * np.pi * 3 * t))
        self.assertGreater(V.voiced_share(glide + 0.05 * rng.standard_normal(sr), sr), 0.5)
        self.assertLess(V.voiced_share(rng.standard_normal(sr), sr), 0.05)
        brown = np.cumsum(rng.standard_normal(sr))
        self.assertLess(V.voiced_share(brown - np.mean(brown), sr), V.VOICED_LIMIT)


class SoundCatalogue(unittest.TestCase):
    """The effects catalogue is read entry by entry from its offset table; a
    wrong offset would hand the screen a shifted file or another's name."""

    def test_entries_keep_their_names_and_audio(self):
        import struct
        import fetch_sfx
        waves = [wav_bytes(np.full(800, 0.1 * (i + 1)), 8000) for i in range(2)]
        names = [b'"Horn". License: CC0\0', b'"Saw"\0']
        bodies = [bytes([len(n)]) + n + w for n, w in zip(names, waves)]
        table_size = 8 * len(bodies)
        offsets = [table_size, table_size + len(bodies[0])]
        table = b"".join(struct.pack("<II", o | 0x80000000, len(b)) for o, b in zip(offsets, bodies))
        entries = fetch_sfx.catalogue_entries(table + b"".join(bodies))
        self.assertEqual([n for n, _ in entries], ['"Horn". License: CC0', '"Saw"'])
        x, sr = sf.read(io.BytesIO(entries[1][1]))
        self.assertEqual((sr, len(x)), (8000, 800))
        self.assertAlmostEqual(float(x[0]), 0.2, places=3)


if __name__ == "__main__":
    unittest.main()
