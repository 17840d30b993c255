#!/usr/bin/env python3
"""Random GS scenes through the hardware renderer (OpenGL, Direct3D 11) and the
CPU back end against the software renderer, any number from any seed.

    python3 scripts/gs_stream_differential.py --seed 1000 --count 4000
    python3 scripts/gs_stream_differential.py --seed 1000 --count 400 --accuracy 5 --shrink 3
    python3 scripts/gs_stream_differential.py --seed 1000 --count 400 --integer-coords --sprites-only
    python3 scripts/gs_stream_differential.py --seed 1000 --count 2000 --single-draw --prims triangle,sprite
    python3 scripts/gs_stream_differential.py --seed 1000 --count 4000 --targets cpu --integer-coords --sprites-only --without-cpu-own-rules

Runs the campaign test of gs_stream_differential_tests in up to --jobs
processes (under nice -n 10), then prints per target the share of scenes that
differ by more than 8 in a channel on more than 1% of the drawn area, the
exact share, shader compile failures, Direct3D 11 against OpenGL within one
step, and the per-feature mismatch shares. --shrink N shrinks the first N
failing scenes of each process and target to their fewest packets and prints
them; --shrink-vs-gl N does the same for scenes where Direct3D 11 differs from
OpenGL by more than one step, against OpenGL. --integer-coords puts every
vertex on whole pixels, --sprites-only makes every draw a sprite: both
together leave no edge to fill rules. --without-cpu-own-rules leaves out what
the CPU back end draws by rules of its own rather than the GS's; with the two
above, the CPU back end must be exact. --plain-sampling samples every
texture texel for texel (nearest, no mip levels, no region modes, UVs one
texel a pixel on sprites) and --no-z32 puts Z_24 where Z_32 would be: with
the two edge options they leave the uploads, moves and targets the texture
cache keeps. --pixels N prints the packets and
first N differing pixels of every scene that is not exact. --single-draw
makes each scene one draw of one primitive type in plain
state but for one feature (none, Gouraud, texture, blend, a test, a format,
...), so the per-feature shares name the failing feature; --prims limits the
PRIM types drawn (point, line, linestrip, triangle, tristrip, trifan, sprite);
--feature names the one feature of every single draw ("textured").
--float-depth draws triangle depth from the float interpolant instead of the
exact planes (the renderer's default setting, which is faster).
--edge-coverage 0 draws AA1 lines and triangles as plain ones; by default
(and with 1) they are drawn with coverage alpha (EdgeCoverageAlpha, which
the test binary turns on).
--gl-copies makes the OpenGL device read its targets through copies, as the
Direct3D 11 device does, so that the renderer chooses alike for both.
--no-aa1 leaves AA1 out of every draw, the rest of each scene as it was.
--full-depth-words draws Z_32 values over all 32 bits wherever one is drawn,
the rest of each scene as it was.
Nothing is written to disk but --log, when given.
"""
import argparse
import os
import subprocess
import sys
import threading
from collections import defaultdict

NAMES = {"gl": "OpenGL", "d3d11": "Direct3D 11", "cpu": "CPU back end"}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--first", type=int, default=0)
    ap.add_argument("--count", type=int, default=400)
    ap.add_argument("--targets", default="gl,d3d11,cpu")
    ap.add_argument("--accuracy", type=int, help="BlendingAccuracy (default: the configured default)")
    ap.add_argument("--shrink", type=int, default=0)
    ap.add_argument("--shrink-vs-gl", type=int, default=0, help="shrink the first N scenes of each process where "
                    "Direct3D 11 differs from OpenGL by more than one step, against OpenGL")
    ap.add_argument("--integer-coords", action="store_true", help="every vertex on whole pixels")
    ap.add_argument("--sprites-only", action="store_true", help="every draw a sprite")
    ap.add_argument("--without-cpu-own-rules", action="store_true",
                    help="leave out what the CPU back end draws by rules of its own (ZTE 0, mip levels, bilinear, "
                    "dither, COLCLAMP 0, AA1 lines and triangles, fog, DATE on C_24, textures without TEXFLUSH, textured points and lines, sprite maps other than one texel "
                    "per pixel, sprites of two Qs or no extent)")
    ap.add_argument("--plain-sampling", action="store_true", help="textures texel for texel, nearest")
    ap.add_argument("--no-z32", action="store_true", help="Z_24 where Z_32 would be")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--single-draw", action="store_true", help="one draw per scene, one feature at a time")
    ap.add_argument("--feature", default="", help="with --single-draw: every draw's one feature, by its name in "
                    "the feature table (\"textured\", \"plain state\", ...)")
    ap.add_argument("--prims", default="", help="PRIM types to draw, comma-separated (default: all)")
    ap.add_argument("--pixels", type=int, default=0, help="print the packets and first N differing pixels of "
                    "every scene that is not exact")
    ap.add_argument("--float-depth", action="store_true", help="triangle depth from the float interpolant "
                    "(GSOptionExactDepth off, the default setting)")
    ap.add_argument("--log", help="keep every process's output here")
    ap.add_argument("--edge-coverage", type=int, choices=(0, 1), help="AA1 edges with coverage alpha "
                    "(EdgeCoverageAlpha; default: on, as the test binary sets it)")
    ap.add_argument("--gl-copies", action="store_true", help="the OpenGL device reads its targets through copies "
                    "instead of texture barriers, as Direct3D 11 does: what still differs between the two is then "
                    "no choice of the renderer's")
    ap.add_argument("--no-aa1", action="store_true", help="no AA1 draws (the rest of each scene as it was)")
    ap.add_argument("--shrink-aa1", action="store_true", help="shrink only scenes with AA1 lines or triangles, "
                    "and keep one such draw in every shrunk scene")
    ap.add_argument("--full-depth-words", action="store_true", help="Z_32 values over all 32 bits wherever one is "
                    "drawn (the rest of each scene as it was)")
    args = ap.parse_args()
    if args.count <= 0 or args.jobs <= 0 or args.jobs > 4:
        sys.exit("--count must be positive and --jobs 1 to 4")
    known = {"point", "line", "linestrip", "triangle", "tristrip", "trifan", "sprite"}
    unknown = [p for p in args.prims.split(",") if p and p not in known] if args.prims else []
    if unknown:
        sys.exit(f"--prims: unknown type {unknown[0]} (known: {', '.join(sorted(known))})")
    binary = os.path.join(args.build, "tests/GS/DX11/gs_stream_differential_tests")
    if not os.access(binary, os.X_OK):
        sys.exit(f"{binary}: not built (cmake --build {args.build} --target gs_stream_differential_tests)")

    per = (args.count + args.jobs - 1) // args.jobs
    procs = []
    for j in range(args.jobs):
        first = args.first + j * per
        count = min(per, args.first + args.count - first)
        if count <= 0:
            break
        env = dict(os.environ, LYR_STREAMS_SEED=str(args.seed), LYR_STREAMS_FIRST=str(first),
                   LYR_STREAMS_COUNT=str(count), LYR_STREAMS_TARGETS=args.targets,
                   LYR_STREAMS_SHRINK=str(args.shrink),
                   LYR_STREAMS_SHRINK_VS_GL=str(args.shrink_vs_gl), LYR_STREAMS_INTEGER=str(int(args.integer_coords)),
                   LYR_STREAMS_SPRITES=str(int(args.sprites_only)), LYR_STREAMS_SINGLE=str(int(args.single_draw)),
                   LYR_STREAMS_NO_CPU_RULES=str(int(args.without_cpu_own_rules)),
                   LYR_STREAMS_PRIMS=args.prims, LYR_STREAMS_FEATURE=args.feature,
                   LYR_STREAMS_PLAIN_SAMPLING=str(int(args.plain_sampling)), LYR_STREAMS_NO_Z32=str(int(args.no_z32)), LYR_STREAMS_PIXELS=str(args.pixels),
                   LYR_STREAMS_EXACT_DEPTH=str(int(not args.float_depth)),
                   LYR_STREAMS_GL_COPIES=str(int(args.gl_copies)), LYR_STREAMS_NO_AA1=str(int(args.no_aa1)),
                   LYR_STREAMS_SHRINK_AA1=str(int(args.shrink_aa1)),
                   LYR_STREAMS_FULL_DEPTH_WORDS=str(int(args.full_depth_words)))
        if args.accuracy is not None:
            env["LYR_STREAMS_ACCURACY"] = str(args.accuracy)
        if args.edge_coverage is not None:
            env["LYR_STREAMS_EDGE_COVERAGE"] = str(args.edge_coverage)
        procs.append(subprocess.Popen(
            ["nice", "-n", "10", binary, "--gtest_also_run_disabled_tests",
             "--gtest_filter=StreamDifferential.DISABLED_Campaign"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True))
    # Read every process at once: one left waiting on a full pipe would stop
    # its scenes until the processes before it had finished.
    outputs = [""] * len(procs)

    def drain(k):
        outputs[k] = procs[k].communicate()[0]

    readers = [threading.Thread(target=drain, args=(k,)) for k in range(len(procs))]
    for r in readers:
        r.start()
    for r in readers:
        r.join()
    failed = [p.returncode for p in procs if p.returncode != 0]
    if args.log:
        with open(args.log, "w") as f:
            f.write("\n".join(outputs))

    scenes = defaultdict(dict)  # target -> index -> row
    shrunk = []
    features = {}  # bit -> name, as the test binary names them
    for out in outputs:
        lines = out.splitlines()
        for n, line in enumerate(lines):
            parts = line.split("\t")
            if parts[0] == "feature" and len(parts) == 3:
                features[int(parts[1])] = parts[2]
            elif parts[0] == "scene" and len(parts) == 11:
                t, _, i, drawn, beyond, exact, differs, feats, fails, vs_gl = parts[1:]
                scenes[t][int(i)] = dict(drawn=int(drawn), beyond=int(beyond), exact=exact == "1",
                                         differs=differs == "1", features=int(feats, 16), fails=int(fails),
                                         vs_gl=int(vs_gl))
                if args.pixels and len(lines) > n + 1 and lines[n + 1].startswith("  "):
                    block = [f"inexact\t{t}\t{i}"]
                    for follow in lines[n + 1:]:
                        if not follow.startswith("  "):
                            break
                        block.append(follow)
                    shrunk.append("\n".join(block))
            elif parts[0] == "shrunk":
                block = [line]
                for follow in lines[n + 1:]:
                    if not follow.startswith("  "):
                        break
                    block.append(follow)
                shrunk.append("\n".join(block))

    print(f"seed {args.seed}, scenes {args.first} to {args.first + args.count - 1}, accuracy "
          f"{args.accuracy if args.accuracy is not None else 'default'}"
          f"{', whole-pixel vertices' if args.integer_coords else ''}{', sprites only' if args.sprites_only else ''}"
          f"{', single draws' if args.single_draw else ''}{', prims ' + args.prims if args.prims else ''}"
          f"{', without the CPU back end rules of its own' if args.without_cpu_own_rules else ''}"
          f"{', float depth' if args.float_depth else ''}{', OpenGL through copies' if args.gl_copies else ''}"
          f"{', edge coverage ' + ('on' if args.edge_coverage else 'off') if args.edge_coverage is not None else ''}"
          f"{', plain sampling' if args.plain_sampling else ''}{', no Z_32' if args.no_z32 else ''}"
          f"{', no AA1' if args.no_aa1 else ''}")
    for t in args.targets.split(","):
        rows = scenes.get(t, {})
        if not rows:
            print(f"{NAMES.get(t, t)}: no scenes ran")
            continue
        n = len(rows)
        differ = sum(r["differs"] for r in rows.values())
        exact = sum(r["exact"] for r in rows.values())
        fails = sum(r["fails"] > 0 for r in rows.values())
        print(f"{NAMES.get(t, t)}: {n} scenes, {exact} exact ({100 * exact / n:.1f}%), {differ} differ by more "
              f"than 8 in a channel on more than 1% of the drawn area ({100 * differ / n:.1f}%), "
              f"{fails} with shader compile failures")
        vs = [r["vs_gl"] for r in rows.values() if r["vs_gl"] >= 0]
        if vs:
            print(f"  within 1 step of OpenGL: {sum(vs)} of {len(vs)} ({100 * sum(vs) / len(vs):.2f}%)")
        share = []
        for b, name in sorted(features.items()):
            with_f = [r for r in rows.values() if r["features"] >> b & 1]
            if not with_f:
                continue
            d = sum(r["differs"] for r in with_f)
            inexact = sum(not r["exact"] for r in with_f)
            share.append((d / len(with_f), name, d, len(with_f), inexact))
        print("  per feature (differing scenes of those with it; not exact):")
        for s, name, d, m, inexact in sorted(share, reverse=True):
            print(f"    {name:22s} {d:5d} of {m:5d}  {100 * s:5.1f}%   {100 * inexact / m:5.1f}%")
    for block in shrunk:
        print(block)
    if failed:
        sys.exit(f"{len(failed)} processes failed (exit codes {failed})")


if __name__ == "__main__":
    main()
