#!/usr/bin/env python3
"""Writes the pathlist golden fixtures: small .mp documents built byte by byte from the file
format, and the expected standard output and standard error of every case in expected/.

The expected texts are computed here, independently of the program, from the listing rules:
"\\npath %s (%s)\\n", constants "%20.20s %10.5f\\n", the header "Type      " and "%11.11s ",
rows "%10.10s" (or "%7.7s%3d" for codes above 5) and "%11.4f ". Run it from this folder;
the files it writes are committed, so run it again only when a case changes.
"""
import struct

WORDS = ["Unknown", "Bspline", "Linear", "Pblend", "Mono", "Bezier"]
JUNK = 0xDEADBEEF  # the words with no meaning hold stale addresses in stored files


def f32(v):
    return struct.unpack(">f", struct.pack(">f", v))[0]


def name_bytes(s):
    b = s.encode()
    return struct.pack(">I", len(b)) + b


def mp_bytes(paths):
    out = struct.pack(">II", 47871, JUNK)
    for idx, p in enumerate(paths):
        last = idx == len(paths) - 1
        out += struct.pack(">IBBHIiiiIIIII", JUNK, p["closed"], p.get("spare", 0), 0,
                           0 if last else JUNK, len(p["constants"]), len(p["tracks"]),
                           len(p["points"]), JUNK, JUNK, JUNK, JUNK, JUNK)
        out += name_bytes(p["name"])
        for n, _ in p["constants"]:
            out += name_bytes(n)
        for n in p["tracks"]:
            out += name_bytes(n)
        for _, v in p["constants"]:
            out += struct.pack(">f", v)
        for brk, typ, values in p["points"]:
            out += struct.pack(">BBHI", brk, typ, 0, JUNK)
            for v in values:
                out += struct.pack(">f", v)
    return out


def listing(paths, args):
    """The listing of pathlist for the arguments after the file name."""
    want = args[0] if len(args) > 0 else None
    first = args[1] if len(args) > 1 else None
    second = args[2] if len(args) > 2 else None

    def passes(n):
        return first is None or n == first or (second is not None and n == second)

    out = ""
    for p in paths:
        if want is not None and p["name"] != want:
            continue
        out += "\npath %s (%s)\n" % (p["name"], "Closed" if p["closed"] else "Open")
        consts = dict()
        for n, v in p["constants"]:
            consts.setdefault(n, v)  # a name reads the first constant of that name
        for n, _ in p["constants"]:
            if passes(n):
                out += "%20.20s %10.5f\n" % (n, f32(consts[n]))
        shown = [(k, n) for k, n in enumerate(p["tracks"]) if passes(n)]
        out += "Type      " + "".join("%11.11s " % n for _, n in shown) + "\n"
        first_index = {}
        for k, n in enumerate(p["tracks"]):
            first_index.setdefault(n, k)
        for _, typ, values in p["points"]:
            out += ("%10.10s" % WORDS[typ]) if typ <= 5 else ("%7.7s%3d" % ("Invalid", typ))
            out += "".join("%11.4f " % f32(values[first_index[n]]) for _, n in shown)
            out += "\n"
    return out


DOC = [
    {"name": "circle", "closed": 1, "spare": 7,
     "constants": [("interior", 1.0), ("blur", 0.8408964)],
     "tracks": ["x", "y", "x-", "y+"],
     "points": [(0, 1, [10.5, 20.25, 9.0, 21.0]),
                (1, 2, [-3.125, 1000.0, -4.0, 999.5]),
                (0, 5, [0.0, -0.00004, 123456.78, -0.5])]},
    {"name": "notracks", "closed": 0, "constants": [("valid", 2.0)], "tracks": [],
     "points": [(0, 3, []), (0, 4, [])]},
    {"name": "noconstants", "closed": 0, "constants": [], "tracks": ["t"],
     "points": [(0, 0, [7.0])]},
    {"name": "badtype", "closed": 2, "constants": [], "tracks": ["x"],
     "points": [(0, 9, [1.0]), (0, 200, [2.0]), (0, 6, [3.0])]},
    {"name": "a_path_with_a_rather_long_name", "closed": 0,
     "constants": [("a_constant_name_longer_than_twenty", -12345.678)],
     "tracks": ["track_name_longer_than_eleven", "y"],
     "points": [(0, 1, [1.0, 2.0])]},
    {"name": "empty", "closed": 0, "constants": [], "tracks": [], "points": []},
    {"name": "twins", "closed": 0, "constants": [("c", 1.0), ("c", 2.0)], "tracks": ["v", "v"],
     "points": [(0, 2, [5.0, 6.0])]},
]

MANY = [{"name": "many", "closed": 1, "constants": [],
         "tracks": ["t%d" % k for k in range(70)],
         "points": [(0, 1, [float(k) for k in range(70)]), (0, 1, [k / 4 for k in range(70)])]}]

USAGE = "usage: pathlist file.mp [path [track [track]]]\n"
FORM = ("%S                      Input file\n"
        "[%S [%S [%S]]]          Path name and track names\n")

# id: (arguments after the program name, standard output, standard error)
CASES = {
    "header_only": (["header.mp"], "", ""),
    "all": (["doc.mp"], listing(DOC, []), ""),
    "one_path": (["doc.mp", "circle"], listing(DOC, ["circle"]), ""),
    "no_such_path": (["doc.mp", "nothere"], "", ""),
    "one_track": (["doc.mp", "circle", "y"], listing(DOC, ["circle", "y"]), ""),
    "track_and_constant": (["doc.mp", "circle", "x", "interior"],
                           listing(DOC, ["circle", "x", "interior"]), ""),
    "constant_only": (["doc.mp", "circle", "blur"], listing(DOC, ["circle", "blur"]), ""),
    "filter_matches_nothing": (["doc.mp", "circle", "zzz"], listing(DOC, ["circle", "zzz"]), ""),
    "no_tracks": (["doc.mp", "notracks"], listing(DOC, ["notracks"]), ""),
    "invalid_type": (["doc.mp", "badtype"], listing(DOC, ["badtype"]), ""),
    "long_names": (["doc.mp", "a_path_with_a_rather_long_name"],
                   listing(DOC, ["a_path_with_a_rather_long_name"]), ""),
    "twin_names": (["doc.mp", "twins"], listing(DOC, ["twins"]), ""),
    "many_tracks": (["many.mp"], listing(MANY, []), ""),
    "missing_file": (["nofile.mp"], "",
                     "mp ERROR: cannot open path file nofile.mp\nERROR: cannot open nofile.mp\n"),
    "not_multipath": (["notmp.mp"], "",
                      "mp ERROR: notmp.mp is not a Corvelight mp file\n"
                      "ERROR: cannot open notmp.mp\n"),
    "truncated": (["truncated.mp"], "",
                  "mp ERROR: truncated.mp is damaged\nERROR: cannot open truncated.mp\n"),
    "padded": (["padded.mp"], "", "mp ERROR: padded.mp is damaged\nERROR: cannot open padded.mp\n"),
    "directory": (["expected"], "",
                  "mp ERROR: cannot open path file expected\nERROR: cannot open expected\n"),
    "no_arguments": ([], "", "regular arg %S (Input file) not set\n" + USAGE),
    "extra_argument": (["doc.mp", "circle", "x", "y", "z"], "", "extra arg: z\n" + USAGE),
    "lone_dash": (["-"], "", FORM + USAGE),
    "bad_flag": (["doc.mp", "-v"], "", "unrecognized arg: -v\n" + USAGE),
    "stdin": (["-stdin"], listing(DOC, ["circle", "y"]), ""),
    "stdin_missing_file": (["-stdin"], "", "regular arg %S (Input file) not set\n" + USAGE),
}


def main():
    with open("header.mp", "wb") as f:
        f.write(struct.pack(">II", 47871, 0))
    with open("doc.mp", "wb") as f:
        f.write(mp_bytes(DOC))
    with open("many.mp", "wb") as f:
        f.write(mp_bytes(MANY))
    with open("notmp.mp", "wb") as f:  # one byte off the magic
        f.write(struct.pack(">II", 47870, 0) + mp_bytes(DOC)[8:])
    # Cut where the second path block would start: the first record's link word says it follows.
    with open("truncated.mp", "wb") as f:
        f.write(mp_bytes(DOC)[:len(mp_bytes(DOC[:1]))])
    with open("padded.mp", "wb") as f:  # a whole document, then zero bytes
        f.write(mp_bytes(DOC) + bytes(4096))
    for case, (_, out, err) in CASES.items():
        with open("expected/%s.out" % case, "w") as f:
            f.write(out)
        with open("expected/%s.err" % case, "w") as f:
            f.write(err)


if __name__ == "__main__":
    main()
