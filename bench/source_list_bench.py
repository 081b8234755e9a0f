#!/usr/bin/env python3
"""Runs bench_source_list_bench at each size several times and prints the medians.

Usage: bench/source_list_bench.py [--binary PATH] [--sizes 0,1000,10000,20000,50000]
                                  [--repeats 3] [--work DIR] [--stat median|min|both]

Each run is a fresh process (the window under Qt's offscreen platform). The figures are wall
milliseconds on the window's thread; the machine may be shared, so medians of several runs are
shown, and "x10" is the growth per tenfold size: about 10 for linear work, 100 for quadratic.
"""
import argparse
import math
import os
import statistics
import subprocess
import sys

ORDER = [
    "appear_ms", "construct_ms", "save_ms", "keep_toggle_ms", "add_ms", "select_every_4th_ms",
    "remove_ms", "run_start_ms", "run_lines_ms", "run_end_ms", "live_list_ms", "scroll_ms", "select_all_ms",
    "peak_rss_mib",
]


def run_once(binary, items, work):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_SCALE_FACTOR="1",
               QT_ENABLE_HIGHDPI_SCALING="0")
    out = subprocess.run([binary, "--items", str(items), "--work", work], env=env,
                         capture_output=True, text=True, check=True).stdout
    figures = {}
    for line in out.splitlines():
        key, _, value = line.partition("=")
        if value:
            figures[key] = float(value)
    return figures


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(
        here, "..", "build", "default", "tests", "bench_source_list_bench"))
    parser.add_argument("--sizes", default="0,1000,10000,20000,50000")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--work", default="/tmp/vexmoor-source-list-bench")
    parser.add_argument("--stat", choices=["median", "min", "both"], default="both",
                        help="min: the least disturbed run, when other work shares the cores")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]

    # Sizes take turns, so a burst of other work on the machine does not fall on one size only.
    all_runs = {size: [] for size in sizes}
    for _ in range(args.repeats):
        for size in sizes:
            all_runs[size].append(run_once(args.binary, size, args.work))
    for stat in (["median", "min"] if args.stat == "both" else [args.stat]):
        print_table(sizes, all_runs, stat, args.repeats)


def print_table(sizes, all_runs, stat, repeats):
    pick = statistics.median if stat == "median" else min
    medians = {size: {key: pick([r[key] for r in all_runs[size] if key in r])
                      for key in ORDER if any(key in r for r in all_runs[size])}
               for size in sizes}
    shown = [s for s in sizes if s > 0]
    print("\n| figure (%s of %d, ms) | " % (stat, repeats) +
          " | ".join(f"{s:,}" for s in sizes) + " | x10 |")
    print("|---|" + "---:|" * (len(sizes) + 1))
    for key in ORDER:
        cells = [f"{medians[s][key]:.1f}" if key in medians[s] else "" for s in sizes]
        growth = ""
        have = [s for s in shown if key in medians[s] and medians[s][key] > 0]
        if len(have) >= 2 and key != "peak_rss_mib":
            low, high = have[0], have[-1]
            ratio = medians[high][key] / medians[low][key]
            growth = f"{ratio ** (1 / math.log10(high / low)):.1f}"
        print(f"| {key} | " + " | ".join(cells) + f" | {growth} |")
    if 0 in medians and 20000 in medians:
        print(f"\nwindow appears with 20,000 items in "
              f"{medians[20000]['appear_ms'] / medians[0]['appear_ms']:.2f}x the time with none")


if __name__ == "__main__":
    main()
