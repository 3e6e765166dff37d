#!/usr/bin/env python3
"""Writes a chart of 32767 star lines for the end-to-end comparison: positions
spread over 20000 x 20000 chart units, magnitudes in tenths taking 24 values,
a legend per star (the same shape as the crowded chart of chart_load_bench).

    make_crowded_chart.py OUT.CHT
"""
import random
import sys


def main():
    rng = random.Random(1)
    with open(sys.argv[1], "w", newline="") as out:
        out.write("Chart of a crowded field, epoch 2000\r\nframe 60'\r\nSCALE 0.05\r\n")
        for i in range(1, 32768):
            mag = rng.randrange(24) * 5 - 10
            out.write("%d %d %d %d BD+%d\r\n" % (rng.randrange(20000), rng.randrange(20000),
                                                 mag, i % 7, i))
        out.write("\r\nreletter=A=B=C=@2\r\n")


if __name__ == "__main__":
    main()
