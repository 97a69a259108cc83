#!/usr/bin/env python3
"""A stand-in for `roto -batch` in the roto-farm tests: for every frame of "-a first -z last
-s step" it writes "<-o prefix><frame, 4 digits>.rgb" holding its own argument vector as JSON.

Faults on request, through the environment: FAKE_ROTO_SKIP=N writes no file for frame N but
exits 0; FAKE_ROTO_FAIL=N exits with status 255 before writing anything when its chunk holds
frame N. Without "-batch" it refuses to run, as a farm node could not answer the editor."""

import json
import os
import sys


def main(argv):
    args = argv[1:]
    if "-batch" not in args:
        print("fake roto: only batch mode", file=sys.stderr)
        return 255
    value = {}
    for flag in ("-a", "-z", "-s", "-o"):
        if flag in args:
            value[flag] = args[len(args) - 1 - args[::-1].index(flag) + 1]
    first, last = int(value["-a"]), int(value["-z"])
    step = int(value.get("-s", 1))
    prefix = value.get("-o", "roto_out.")
    frames = range(first, last + 1, step)
    fail = os.environ.get("FAKE_ROTO_FAIL")
    if fail is not None and int(fail) in frames:
        print("fake roto: failing on frame %s" % fail, file=sys.stderr)
        return 255
    skip = os.environ.get("FAKE_ROTO_SKIP")
    for f in frames:
        print("Rendering frame %d" % f)
        if skip is not None and int(skip) == f:
            continue
        with open("%s%04d.rgb" % (prefix, f), "w") as out:
            json.dump(args, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
