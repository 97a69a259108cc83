#!/usr/bin/env python3
"""Our frame matte against the Cairo peer (../shared/peers/cairo_matte) on the peer's own shapes.

    bench/cairo_peer.py BUILD_DIR [--runs N] [--quick] [--cpu C]

BUILD_DIR is a Release build (cmake --build BUILD_DIR --target bench_cairo_peer builds everything
needed: the peer as cairo_matte_peer, tools/shapes2mp, roto, bench_cairo_peer). For 2048 x 1556
and 4096 x 3112 the script dumps the peer's shapes (10 closed outlines of 40 Bezier points) at
every frame it times, turns them into roto documents with shapes2mp (one key per shape and frame,
an 8-pixel blur as the main panel writes it), and then, N times in turn:

  * whole processes, alternated: `roto DOC -batch -threads 1` rendering the alpha-only mattes of F
    frames, and the peer rendering the same F frames (`-B -o none`), each also with 1 frame, so
    that (time of F frames - time of 1) / (F - 1) is a frame's cost without the start-up of
    either program (reading the document, dynamic linking; the peer's untimed statistics pass).
    The time is the processor time of the process (user + system): both run on one thread, and
    on a shared machine it is far steadier than wall time;
  * in the process: bench_cairo_peer (our frame matte alone, one thread; the median of its
    frames' times) and the peer's own median over its frames; and the ratio of the two programs'
    fastest frames, which the bursts of other load on a shared machine (a third or more, for
    seconds at a time) disturb least.

Every program runs on one processor, the same for both (the first this script may use, or --cpu
C): on a shared virtual machine the processors need not be equally fast (on ours one of the two
ran half again as slow as the other for minutes at a time), and a program left to the scheduler
lands on either.

Configurations: one sample and 10 motion-blur samples (exposure 0.5), blur "Out" (the peer's two
box stages; ours adds the remap between them); and at one sample the same shapes blurred "In" and
"Mid", which the peer does not do (reported against our "Out"). Per-sample figures are per-frame
figures divided by the samples.

It prints every run and the medians of the ratios ours / peer, and checks that the two programs
drew the same picture: the last frame's mattes (roto's SGI file, the peer's PGM) must have close
means (they are different rasterisers, so not the same bytes).

Without the peer (no source or no Cairo) it says so and exits 0, unless the CI variable is set.
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile

SIZES = {"2K": (2048, 1556), "4K": (4096, 3112)}
# name, size, samples, flag, frames timed (F)
# (enough frames that a start-up's jitter, spread over F - 1 frames, stays small)
CONFIGS = [
    ("2K out S1", "2K", 1, "out", 30),
    ("2K out S10", "2K", 10, "out", 6),
    ("4K out S1", "4K", 1, "out", 12),
    ("4K out S10", "4K", 10, "out", 4),
    ("2K in S1", "2K", 1, "in", 30),
    ("2K mid S1", "2K", 1, "mid", 30),
]


def run(cmd, cwd):
    """One whole process: its processor seconds (user + system, the system's own accounting of the
    finished child: on a machine shared with other work, wall time also counts the minutes its
    processors served others), its exit status and its standard output."""
    with tempfile.TemporaryFile(mode="w+") as out:
        p = subprocess.Popen(cmd, cwd=cwd, stdout=out, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        return usage.ru_utime + usage.ru_stime, p.returncode, out.read()


def read_sgi_matte(path):
    """The one-channel 8-bit SGI image roto writes (run-length coded or not): rows bottom first."""
    data = open(path, "rb").read()
    magic, storage, bpc, dim, xs, ys, zs = struct.unpack(">hbbHHHH", data[:12])
    if magic != 474 or bpc != 1:
        raise ValueError(path + ": not an 8-bit SGI image")
    rows = []
    if storage == 0:
        for y in range(ys):
            rows.append(data[512 + y * xs: 512 + (y + 1) * xs])
        return xs, ys, rows
    starts = struct.unpack(">%dI" % (ys * zs), data[512: 512 + 4 * ys * zs])
    for y in range(ys):
        i, row = starts[y], bytearray()
        while True:
            c = data[i]
            i += 1
            n = c & 0x7F
            if n == 0:
                break
            if c & 0x80:
                row += data[i: i + n]
                i += n
            else:
                row += bytes([data[i]]) * n
                i += 1
        rows.append(bytes(row))
    return xs, ys, rows


def read_pgm(path):
    """The peer's PGM (top row first)."""
    data = open(path, "rb").read()
    parts = data.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    pix = parts[4]
    return w, h, [pix[y * w: (y + 1) * w] for y in range(h)]


def picture_check(sgi, pgm):
    """Means of both mattes and their mean absolute difference, rows matched (SGI bottom first)."""
    w, h, ours = read_sgi_matte(sgi)
    pw, ph, peer = read_pgm(pgm)
    if (w, h) != (pw, ph):
        return None
    tot_a = tot_b = diff = 0
    for y in range(h):
        a, b = ours[y], peer[h - 1 - y]
        tot_a += sum(a)
        tot_b += sum(b)
        diff += sum(abs(x - z) for x, z in zip(a, b))
    n = w * h
    return tot_a / n, tot_b / n, diff / n


def prepare(work, peer, shapes2mp, size, frames):
    """Shape files for frames -1 .. frames (peer time t is our frame t + 1) and the documents."""
    w, h = SIZES[size]
    d = os.path.join(work, size)
    os.makedirs(d, exist_ok=True)
    files = []
    for t in range(-1, frames + 1):
        f = os.path.join(d, "k%d.txt" % t)
        subprocess.run([peer, "-w", str(w), "-h", str(h), "-d", f, "-D", str(t), "-B", "-f", "1",
                        "-W", "0", "-o", "none"], check=True, stdout=subprocess.DEVNULL)
        files.append(f)
    docs = {}
    for samples in (1, 10):
        for flag in ("out", "in", "mid"):
            doc = os.path.join(d, "%s_s%d.mp" % (flag, samples))
            subprocess.run([shapes2mp, "-flag", flag, "-samples", str(samples), doc, "0"] + files,
                           check=True)
            docs[(flag, samples)] = doc
    for t in range(0, frames + 2):  # empty plates: alpha-only rendering only looks for them
        open(os.path.join(d, "plate.%d.rgb" % t), "w").close()
    return d, docs


def median(v):
    return statistics.median(v) if v else float("nan")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--quick", action="store_true", help="2K configurations only")
    ap.add_argument("--cpu", type=int, help="the processor both programs run on")
    a = ap.parse_args()
    if hasattr(os, "sched_setaffinity"):
        cpu = a.cpu if a.cpu is not None else min(os.sched_getaffinity(0))
        os.sched_setaffinity(0, {cpu})  # the programs started from here inherit it
        print("cairo_peer: both programs run on processor %d" % cpu)

    b = os.path.abspath(a.build)
    peer = os.path.join(b, "bench", "cairo_matte_peer")
    roto = os.path.join(b, "roto", "editor", "roto")
    shapes2mp = os.path.join(b, "tools", "shapes2mp")
    inproc = os.path.join(b, "bench", "bench_cairo_peer")
    if not os.path.exists(peer):
        print("cairo_peer: the Cairo peer is not built in %s (it needs ../shared/peers/cairo_matte "
              "and Cairo's pkg-config): skipped" % b)
        return 1 if os.environ.get("CI") else 0
    for p in (roto, shapes2mp, inproc):
        if not os.path.exists(p):
            print("cairo_peer: %s is missing (cmake --build %s --target bench_cairo_peer)" % (p, b))
            return 1

    configs = [c for c in CONFIGS if not a.quick or c[1] == "2K"]
    shm = "/dev/shm" if os.path.isdir("/dev/shm") else None
    work = tempfile.mkdtemp(prefix="cairo_peer.", dir=shm)
    try:
        prepared = {}
        for size in sorted({c[1] for c in configs}):
            frames = max(c[4] for c in configs if c[1] == size)
            prepared[size] = prepare(work, peer, shapes2mp, size, frames)

        results = {c[0]: [] for c in configs}
        for r in range(a.runs):
            for name, size, samples, flag, frames in configs:
                d, docs = prepared[size]
                w, h = SIZES[size]
                doc = docs[(flag, samples)]

                def ours(n):
                    return [roto, doc, "-batch", "-threads", "1", "-V", "0", "0", str(w - 1),
                            str(h - 1), "-a", "1", "-z", str(n), "-source", "plate.", "-o",
                            os.path.join(d, "out", "matte.")]

                def theirs(n):
                    return [peer, "-i", os.path.join(d, "k0.txt"), "-w", str(w), "-h", str(h),
                            "-s", str(samples), "-f", str(n), "-W", "1", "-B", "-o",
                            os.path.join(d, "peer.pgm")]

                t = {}
                peer_inproc = peer_min = None
                # A B A B: each program with F frames and with 1, in turn.
                for key, cmd in (("ours_F", ours(frames)), ("peer_F", theirs(frames)),
                                 ("ours_1", ours(1)), ("peer_1", theirs(1))):
                    dt, rc, out = run(cmd, d)
                    if key.startswith("ours") and rc != 0:
                        raise SystemExit("roto failed (%d):\n%s" % (rc, out))
                    t[key] = dt
                    if key == "peer_F":
                        for line in out.splitlines():
                            if line.startswith("result cairo_matte"):
                                peer_inproc = float(line.split()[4])
                                peer_min = float(line.split()[6])
                ours_frame = (t["ours_F"] - t["ours_1"]) / (frames - 1) * 1e3
                peer_frame = (t["peer_F"] - t["peer_1"]) / (frames - 1) * 1e3
                # Our frame matte in the process, over the same frames.
                out = subprocess.run([inproc, doc, str(w), str(h), "1", str(frames),
                                      "--benchmark_min_time=2", "--benchmark_format=csv"],
                                     cwd=d, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True).stdout
                # The median frame, as the peer reports its own.
                ours_inproc = ours_min = None
                header = None
                for line in out.splitlines():
                    f = line.split(",")
                    if line.startswith("name,"):
                        header = [x.strip('"') for x in f]
                    elif line.startswith('"BM_peer_frame_matte') and header:
                        def counter(c):
                            k = header.index(c) if c in header else -1
                            return float(f[k]) if 0 <= k < len(f) and f[k] else None
                        ours_inproc, ours_min = counter("frame_ms_median"), counter("frame_ms_min")
                results[name].append((ours_frame, peer_frame, ours_inproc, peer_inproc, ours_min,
                                      peer_min))
                print("run %d %-10s whole process ms/frame: ours %7.1f peer %7.1f ratio %.2f | "
                      "in process: ours %7.1f peer %7.1f ratio %.2f | fastest frames %.2f" %
                      (r + 1, name, ours_frame, peer_frame, ours_frame / peer_frame,
                       ours_inproc or 0, peer_inproc or 0,
                       (ours_inproc or 0) / (peer_inproc or 1),
                       (ours_min or 0) / (peer_min or 1)), flush=True)

        print("\nmedians over %d runs (ms per frame; per sample = per frame / samples)" % a.runs)
        print("| configuration | ours | peer | ours / peer (whole process) | ours in process | "
              "peer in process | ours / peer (in process) | fastest frames |")
        print("|---|---|---|---|---|---|---|---|")
        out_figure = {}
        for name, size, samples, flag, frames in configs:
            v = results[name]
            o, p = median([x[0] for x in v]), median([x[1] for x in v])
            oi, pi = median([x[2] for x in v]), median([x[3] for x in v])
            rw = median([x[0] / x[1] for x in v])
            ri = median([x[2] / x[3] for x in v])
            rm = median([x[4] / x[5] for x in v if x[4] and x[5]])
            if flag == "out":
                out_figure[(size, samples)] = (o, oi)
            print("| %s | %.1f | %.1f | %.2f | %.1f | %.1f | %.2f | %.2f |" %
                  (name, o, p, rw, oi, pi, ri, rm))
        for name, size, samples, flag, frames in configs:
            if flag != "out" and (size, samples) in out_figure:
                v = results[name]
                o, oi = out_figure[(size, samples)]
                print("%s against %s out S%d: whole process %.2f, in process %.2f" %
                      (name, size, samples, median([x[0] for x in v]) / o,
                       median([x[2] for x in v]) / oi))

        # The same picture: the last frame of the first configuration of each size.
        for size in sorted(prepared):
            d, docs = prepared[size]
            name = next(c for c in configs if c[1] == size and c[3] == "out" and c[2] == 1)
            frames = name[4]
            w, h = SIZES[size]
            subprocess.run([roto, docs[("out", 1)], "-batch", "-threads", "1", "-V", "0", "0",
                            str(w - 1), str(h - 1), "-a", str(frames), "-z", str(frames),
                            "-source", "plate.", "-o", os.path.join(d, "out", "matte.")],
                           cwd=d, stdout=subprocess.DEVNULL, check=True)
            subprocess.run([peer, "-i", os.path.join(d, "k0.txt"), "-w", str(w), "-h", str(h),
                            "-f", str(frames), "-B", "-o", os.path.join(d, "peer.pgm")], cwd=d,
                           stdout=subprocess.DEVNULL, check=True)
            c = picture_check(os.path.join(d, "out", "matte.%d.rgb" % frames),
                              os.path.join(d, "peer.pgm"))
            if c is None:
                print("%s: the mattes differ in size" % size)
                return 1
            print("%s frame %d: mean matte ours %.2f, peer %.2f, mean |difference| %.2f" %
                  (size, frames, c[0], c[1], c[2]))
            if abs(c[0] - c[1]) > 3.0:
                print("%s: the two mattes are not the same picture" % size)
                return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
