#!/usr/bin/env python3
"""The peer of skyplot's batch export in the end-to-end comparison: reads the
star lines of a chart, sizes the dots by magnitude (brighter is larger), and
writes a 640 x 480 PNG with scatter; with --labels also the legend of every
star with text.

    matplotlib_chart.py [--labels] CHART OUT.png
"""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def read_stars(path):
    """Star lines: those after the frame line and the line after it, up to the
    first line with fewer than three blanks: x, y, magnitude, code, legend."""
    stars = []
    with open(path, encoding="latin-1") as f:
        lines = [line.rstrip("\r\n") for line in f]
    start = next(i for i, line in enumerate(lines) if "frame" in line.lstrip()[:6]) + 2
    for line in lines[start:]:
        if line.count(" ") < 3:
            break
        x, y, mag, code, *legend = line.split(" ")
        stars.append((int(x), int(y), int(mag), " ".join(legend)))
    return stars


def main():
    labels = "--labels" in sys.argv[1:]
    chart, out = [a for a in sys.argv[1:] if a != "--labels"]
    stars = read_stars(chart)
    mags = [m for _, _, m, _ in stars]
    brightest, faintest = min(mags), max(mags)
    span = max(faintest - brightest, 1)
    xs = [x for x, _, _, _ in stars]
    ys = [y for _, y, _, _ in stars]
    # Radius 2 pixels at the faintest magnitude, 10 at the brightest; scatter
    # takes areas in points squared (72 points an inch at 100 dots an inch).
    sizes = [(2 + 8 * (faintest - m) / span) ** 2 * 0.72 ** 2 * 3.14 for m in mags]
    fig = plt.figure(figsize=(6.4, 4.8), dpi=100)
    ax = fig.add_axes([0, 0, 1, 1])
    ax.set_facecolor("black")
    ax.scatter(xs, ys, s=sizes, c="white", linewidths=0)
    if labels:
        for x, y, _, legend in stars:
            ax.text(x, y, legend, color="cyan", fontsize=6)
    ax.set_xlim(min(xs), max(xs))
    ax.set_ylim(max(ys), min(ys))  # y grows downwards on a chart
    ax.set_axis_off()
    fig.savefig(out, dpi=100, facecolor="black")


if __name__ == "__main__":
    main()
