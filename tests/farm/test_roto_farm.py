#!/usr/bin/env python3
"""Tests of roto-farm's own logic: reading the frame options and the document as roto reads
them, the frames and chunks of a range, and whole local runs against a stand-in roto that can
fail or leave a frame unwritten on request.

    test_roto_farm.py ROTO_FARM
"""

import importlib.machinery
import importlib.util
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
FAKE_ROTO = os.path.join(HERE, "fake_roto.py")
ROTO_FARM = None  # set from the command line
farm = None

sys.path.insert(0, HERE)
import mkshot  # noqa: E402


def load_farm(path):
    loader = importlib.machinery.SourceFileLoader("roto_farm", path)
    found = importlib.util.spec_from_loader("roto_farm", loader)
    module = importlib.util.module_from_spec(found)
    loader.exec_module(module)
    return module


class FrameOptions(unittest.TestCase):
    def test_scan_as_roto_does(self):
        cases = [
            # id, arguments, -a/-z/-s found, arguments kept for the chunks, roto's own arguments
            ("range", ["s.mp", "-a", "1", "-z", "100", "-s", "2"],
             {"-a": 1, "-z": 100, "-s": 2}, ["s.mp"], ["s.mp"]),
            ("later-wins", ["-a", "1", "s.mp", "-a", "4"], {"-a": 4}, ["s.mp"], ["s.mp"]),
            ("viewport-one-arg", ["-V", "0 0 47 31", "-a", "3"], {"-a": 3},
             ["-V", "0 0 47 31"], []),
            ("viewport-four-args", ["-V", "0", "0", "47", "31", "-z", "9", "x"], {"-z": 9},
             ["-V", "0", "0", "47", "31", "x"], ["x"]),
            # "-c" takes any text, so this "-a" is its value and not the first frame.
            ("c-takes-any", ["-c", "-a", "5", "x"], {}, ["-c", "-a", "5", "x"], ["5", "x"]),
            # A -V with bad values stays in the vector (roto reports it); the -s after it counts.
            ("bad-viewport-stays", ["-V", "0", "0", "-s", "2"], {"-s": 2},
             ["-V", "0", "0"], ["-V", "0", "0"]),
            ("negative", ["-a", "-5", "-z", "-1"], {"-a": -5, "-z": -1}, [], []),
        ]
        for cid, args, values, kept, rest in cases:
            with self.subTest(cid):
                self.assertEqual(farm.scan_frame_options(args)[:3], (values, kept, rest))

    def test_bad_range_flags_are_refused(self):
        for args in (["-a", "x"], ["-z"], ["-s", "1.5"], ["-a", "-"]):
            with self.subTest(args=args):
                with self.assertRaises(farm.FarmError):
                    farm.scan_frame_options(args)

    def test_document_and_output_prefix(self):
        cases = [  # arguments, (where the document name stands, output prefix)
            (["s.mp", "-o", "out/x."], (0, "out/x.")),
            (["-source", "plates/a.", "-batch", "s.mp"], (3, None)),
            (["-o", "a.", "-o", "b.", "-tiff"], (None, "b.")),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(farm.roto_options(args), expected)


class FramesAndChunks(unittest.TestCase):
    def test_frames_of_a_range(self):
        cases = [
            ("plain", 1, 8, 1, True, list(range(1, 9))),
            ("step-hits-end", 1, 10, 3, True, [1, 4, 7, 10]),
            ("step-short-of-end", 1, 9, 3, True, [1, 4, 7]),
            # roto's frame count truncates toward zero: an end less than one step before the
            # start still gives the start frame; a full step before gives nothing.
            ("end-just-before-start", 10, 8, 3, True, [10]),
            ("end-before-start", 10, 5, 1, True, []),
            ("document-range", 10, 8, 3, False, []),
        ]
        for cid, first, last, step, given, frames in cases:
            with self.subTest(cid):
                self.assertEqual(farm.roto_frames(first, last, step, given), frames)

    def test_chunks_cover_every_frame_once(self):
        cases = [
            ("even", list(range(1, 9)), 2, [(1, 2), (3, 4), (5, 6), (7, 8)]),
            ("ragged", list(range(1, 8)), 3, [(1, 3), (4, 6), (7, 7)]),
            ("stepped", [1, 4, 7, 10, 13], 2, [(1, 4), (7, 10), (13, 13)]),
            ("one-chunk", [5, 6], 10, [(5, 6)]),
        ]
        for cid, frames, size, chunks in cases:
            with self.subTest(cid):
                self.assertEqual(farm.split_chunks(frames, size), chunks)

    def test_slurm_task_ids(self):
        cases = [("3", [3]), ("0-7", list(range(8))), ("1,3-5", [1, 3, 4, 5]),
                 ("2-7%4", list(range(2, 8))), ("0-9:3", [0, 3, 6]), ("6-12", [6, 7])]
        for text, ids in cases:
            with self.subTest(text):
                self.assertEqual(farm.parse_task_ids(text, 8), ids)


class ChunkStates(unittest.TestCase):
    def test_state_of_a_chunk(self):
        ok = {"exit": 0, "missing": []}
        cases = [
            ("done", ok, "COMPLETED", ("COMPLETED", True)),
            ("done-local", ok, None, ("COMPLETED", True)),
            # A task that Slurm calls COMPLETED but that never reported did not run its chunk.
            ("silent", None, "COMPLETED", ("FAILED (the chunk reported nothing)", False)),
            ("timeout", None, "TIMEOUT", ("TIMEOUT", False)),
            ("roto-failed", {"exit": 255, "missing": [3]}, "FAILED",
             ("FAILED (roto exit status 255)", False)),
            ("cancelled", {"exit": -15, "missing": [3]}, "CANCELLED",
             ("CANCELLED (roto killed by signal 15)", False)),
            ("missing", {"exit": 0, "missing": [3, 4]}, "FAILED",
             ("FAILED (no frame file for 3 4)", False)),
        ]
        for cid, report, slurm, expected in cases:
            with self.subTest(cid):
                self.assertEqual(farm.chunk_state(report, slurm), expected)


class Scratch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="roto_farm_test.")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def at(self, *names):
        return os.path.join(self.dir, *names)


class Document(Scratch):
    def test_preferences_of_a_document(self):
        mkshot.main(self.dir)
        prefs = farm.read_preferences(self.at("shot.mp"))
        self.assertEqual(prefs[0][2], "out/doc.")
        self.assertEqual(farm.preference(prefs, "generate_max"), 8)
        self.assertEqual(farm.preference(prefs, "Exposure time"), 0.5)

    def test_damaged_documents_are_refused(self):
        mkshot.main(self.dir)
        with open(self.at("shot.mp"), "rb") as f:
            good = f.read()
        cases = [
            ("bad-magic", b"\0\0\xba\xfe" + good[4:]),
            # cut inside the preferences record, which comes last
            ("truncated", good[:-20]),
            ("huge-name", good[:8] + good[8:52] + b"\x7f\xff\xff\xff" + good[56:]),
        ]
        for cid, data in cases:
            with self.subTest(cid):
                with open(self.at("bad.mp"), "wb") as f:
                    f.write(data)
                with self.assertRaises(farm.FarmError):
                    farm.read_preferences(self.at("bad.mp"))

    def test_written_frames_are_new_or_changed_files(self):
        os.mkdir(self.at("out"))
        prefix = self.at("out", "x.")
        for name in ("x.0002.rgb", "x.3.tif", "x.12.rgb", "y.0001.rgb", "x.0001.rgb.bak0"):
            open(self.at("out", name), "w").close()
        before = farm.frame_files(prefix, [1, 2, 3])
        self.assertEqual({f: sorted(os.path.basename(n) for n in files)
                          for f, files in before.items()},
                         {1: [], 2: ["x.0002.rgb"], 3: ["x.3.tif"]})
        os.utime(self.at("out", "x.3.tif"), ns=(1, 1))  # rewritten by the run
        open(self.at("out", "x.1"), "w").close()       # written by the run, no extension
        after = farm.frame_files(prefix, [1, 2, 3])
        self.assertEqual(farm.unwritten_frames(before, after), [2])


class LocalRuns(Scratch):
    """Whole runs of roto-farm --local against the stand-in roto."""

    def run_farm(self, farm_args, roto_args, env=None):
        e = dict(os.environ)
        for name in ("minframe", "maxframe", "step", "FAKE_ROTO_SKIP", "FAKE_ROTO_FAIL"):
            e.pop(name, None)
        e.update(env or {})
        return subprocess.run([sys.executable, ROTO_FARM, "--local", "--roto", FAKE_ROTO,
                               "--logs", self.at("logs")] +
                              farm_args + ["--"] + roto_args, cwd=self.dir, env=e,
                              capture_output=True, text=True, stdin=subprocess.DEVNULL)

    def frame_args(self, frame, prefix="out/f."):
        with open(self.at(prefix + "%04d.rgb" % frame)) as f:
            return json.load(f)

    def test_chunks_render_every_frame(self):
        os.mkdir(self.at("out"))
        r = self.run_farm(["--chunk", "3", "--jobs", "2"],
                          ["s.mp", "-a", "1", "-z", "8", "-o", "out/f.", "-V", "0 0 9 9"])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(r.stdout.splitlines()[:3], [
            "chunk 1/3 frames 1-3: COMPLETED",
            "chunk 2/3 frames 4-6: COMPLETED",
            "chunk 3/3 frames 7-8: COMPLETED",
        ])
        # Each chunk ran roto in batch mode on its own part of the range, the other arguments
        # kept in order.
        self.assertEqual(self.frame_args(5), ["-batch", "s.mp", "-o", "out/f.", "-V", "0 0 9 9",
                                              "-a", "4", "-z", "6", "-s", "1"])
        self.assertEqual(self.frame_args(8)[-6:], ["-a", "7", "-z", "8", "-s", "1"])

    def test_range_from_the_environment_with_step(self):
        os.mkdir(self.at("out"))
        r = self.run_farm(["--chunk", "2"], ["s.mp", "-o", "out/f.", "-s", "3"],
                          env={"minframe": "2", "maxframe": "12"})
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("chunk 1/2 frames 2-5 by 3: COMPLETED", r.stdout)
        self.assertIn("chunk 2/2 frames 8-11 by 3: COMPLETED", r.stdout)
        self.assertEqual(sorted(os.listdir(self.at("out"))),
                         ["f.0002.rgb", "f.0005.rgb", "f.0008.rgb", "f.0011.rgb"])

    def test_failed_chunk_fails_the_run(self):
        os.mkdir(self.at("out"))
        r = self.run_farm(["--chunk", "2"], ["s.mp", "-a", "1", "-z", "6", "-o", "out/f."],
                          env={"FAKE_ROTO_FAIL": "4"})
        self.assertEqual(r.returncode, 1)
        self.assertIn("chunk 1/3 frames 1-2: COMPLETED", r.stdout)
        self.assertIn("chunk 2/3 frames 3-4: FAILED (roto exit status 255)\n"
                      "    fake roto: failing on frame 4\n", r.stdout)
        self.assertIn("roto-farm: 1 of 3 chunks failed", r.stderr)

    def test_missing_frame_fails_the_run_despite_an_old_file(self):
        os.mkdir(self.at("out"))
        # A file of frame 5 from an earlier run does not stand in for this run's.
        with open(self.at("out", "f.0005.rgb"), "w") as f:
            f.write("old")
        r = self.run_farm(["--chunk", "4"], ["s.mp", "-a", "1", "-z", "8", "-o", "out/f."],
                          env={"FAKE_ROTO_SKIP": "5"})
        self.assertEqual(r.returncode, 1)
        self.assertIn("chunk 1/2 frames 1-4: COMPLETED", r.stdout)
        self.assertIn("chunk 2/2 frames 5-8: FAILED (no frame file for 5)", r.stdout)

    def test_file_names_reach_roto_unchanged(self):
        weird = "o'ut $(touch pwned); `touch pwned2` \"x\" *"
        os.mkdir(self.at(weird))
        prefix = weird + "/f."
        r = self.run_farm(["--chunk", "1"], ["my shot;rm -rf x.mp", "-a", "1", "-z", "2",
                                             "-o", prefix])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.frame_args(2, prefix),
                         ["-batch", "my shot;rm -rf x.mp", "-o", prefix, "-a", "2", "-z", "2",
                          "-s", "1"])
        self.assertFalse(os.path.exists(self.at("pwned")))
        self.assertFalse(os.path.exists(self.at("pwned2")))

    def test_command_line_errors(self):
        cases = [
            ("no-range", ["s.mp", "-o", "f."], [], "roto-farm: give the frame range with -a "
             "first -z last\n"),
            ("zero-step", ["s.mp", "-a", "1", "-z", "3", "-s", "0"], [],
             "roto-farm: the frame step must be positive, not 0\n"),
            ("bad-flag", ["s.mp", "-a", "one", "-z", "3"], [], "roto-farm: bad -a flag\n"),
            ("empty-range", ["s.mp", "-a", "5", "-z", "1"], [],
             "roto-farm: the range 5 to 1 holds no frame\n"),
            ("damaged-document", ["bad.mp", "-a", "1", "-z", "2"], [],
             "roto-farm: bad.mp is not a readable mp file\n"),
        ]
        with open(self.at("bad.mp"), "wb") as f:
            f.write(b"not a document")
        for cid, roto_args, farm_args, message in cases:
            with self.subTest(cid):
                r = self.run_farm(farm_args, roto_args)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stderr, message)
                self.assertEqual(r.stdout, "")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    ROTO_FARM = os.path.abspath(sys.argv.pop(1))
    farm = load_farm(ROTO_FARM)
    unittest.main()
