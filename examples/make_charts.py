#!/usr/bin/env python3
"""Writes the sample chart files of this folder (*.CHT).

The charts are invented: star positions, magnitudes and names come from a
seeded random generator, so running the script again gives the same files.
Chart coordinates are in units of 0.02 arcsec (SCALE 0.02), magnitudes in
tenths as on observers' charts (85 = 8.5). The lettering line, where a chart has
one, names the stars in the order skyplot holds them after loading: brightest
first, stars without a magnitude last.

usage: make_charts.py [FOLDER]   (default: the folder of this script)
"""
import os
import random
import sys

LETTERS = "ABCDEFGHJKLMNPQRSTUWXYZ"


def ordered(mags):
    """Positions (0-based, into mags) in skyplot's star order: two selection
    passes, faintest first over all, then brightest first over those above 0."""
    order = list(range(len(mags)))
    n = len(order)
    if n == 1:
        return order

    def mag(i):
        return mags[order[i]]

    for i in range(n - 1):
        best = i
        for j in range(i + 1, n):
            if mag(j) > mag(best):
                best = j
        order[i], order[best] = order[best], order[i]
    k = n - 1
    while mag(k) <= 0 and k >= 1:
        k -= 1
    for i in range(k):
        best = i
        for j in range(i + 1, k + 1):
            if mag(j) < mag(best):
                best = j
        order[i], order[best] = order[best], order[i]
    return order


def catalogue_name(rng, dec):
    kind = rng.choice(["GSC", "GSC", "BD", "HD", "TYC", "SAO"])
    if kind == "GSC":
        return "GSC %04d-%04d" % (rng.randint(1, 4800), rng.randint(1, 2500))
    if kind == "BD":
        return "BD%+03d %d" % (dec, rng.randint(1, 4500))
    if kind == "HD":
        return "HD %d" % rng.randint(1000, 225000)
    if kind == "TYC":
        return "TYC %d-%d-1" % (rng.randint(1, 9500), rng.randint(1, 1900))
    return "SAO %d" % rng.randint(10000, 250000)


def field_mag(rng, brightest, faintest, steepness=0.45):
    # Faint stars are far more common than bright ones.
    u = rng.random() ** steepness
    return int(round(brightest + (faintest - brightest) * u))


def make_chart(chart):
    rng = random.Random(chart["seed"])
    size = chart["field"]
    origin = chart.get("origin", 10000)
    stars = []  # [x, y, mag, code, legend]
    taken = []

    def place(margin=600):
        for _ in range(1000):
            x = origin + rng.randint(0, size)
            y = origin + rng.randint(0, size)
            if all(abs(x - a) + abs(y - b) > margin for a, b in taken):
                taken.append((x, y))
                return x, y
        raise RuntimeError("field too crowded")

    centre = origin + size // 2
    vx, vy = centre + rng.randint(-800, 800), centre + rng.randint(-800, 800)
    taken.append((vx, vy))
    var_mag = chart.get("var_mag", 0)
    stars.append([vx, vy, var_mag, 9, chart["variable"]])

    comps = []
    for _ in range(chart["comparisons"]):
        x, y = place(1500)
        m = rng.randint(chart["brightest"], chart["faintest"] - 10)
        while m in [s[2] for s in comps]:
            m += 1
        star = [x, y, m, 1, catalogue_name(rng, chart["dec"])]
        comps.append(star)
        stars.append(star)
    legends = []
    for _ in range(chart.get("legend_stars", 0)):
        x, y = place()
        star = [x, y, field_mag(rng, chart["brightest"], chart["faintest"]), 2,
                catalogue_name(rng, chart["dec"])]
        legends.append(star)
        stars.append(star)
    while len(stars) < chart["stars"]:
        x, y = place(chart.get("spacing", 600))
        m = field_mag(rng, chart["brightest"] + 5, chart["faintest"], chart.get("steepness", 0.45))
        stars.append([x, y, m, 0, ""])
    # The chart lists its stars in the order they were measured, not by brightness.
    body = stars[:1]
    rest = stars[1:]
    rng.shuffle(rest)
    body = rest[: len(rest) // 2] + body + rest[len(rest) // 2:]

    lines = list(chart["heading"])
    lines.append(chart["frame"])
    lines.append(chart["scale"])
    for x, y, m, code, legend in body:
        line = "%d %d %d %d" % (x, y, m, code)
        if legend:
            line += " " + legend
        lines.append(line)
    lines.extend(chart.get("notes", []))
    if chart.get("lettering", True):
        order = ordered([s[2] for s in body])
        fields = []
        comp_count = 0
        legend_count = 0
        variable = 0
        for position, index in enumerate(order, start=1):
            star = body[index]
            if star[3] == 1:
                fields.append(LETTERS[comp_count % 23] * (comp_count // 23 + 1))
                comp_count += 1
            elif star[3] == 2:
                legend_count += 1
                fields.append("*%d" % legend_count)
            else:
                fields.append("")
            if star[3] == 9:
                variable = position
        lines.append("reletter=" + "".join(f + "=" for f in fields) + "@%d" % variable)
    end = "\n" if chart.get("unix", False) else "\r\n"
    return end.join(lines) + end


def heading(name, kind, ra, dec, epoch="2000", chart="a"):
    return [
        "%s  (%s)   chart %s" % (name, kind, chart),
        "RA %s  Dec %s  (%s)" % (ra, dec, epoch),
    ]


CHARTS = [
    dict(file="V1822LYR.CHT", seed=1822, variable="V1822 Lyr", dec=36, stars=32,
         comparisons=6, legend_stars=2, brightest=92, faintest=148, field=30000,
         heading=heading("V1822 Lyr", "UGSU", "18 52 14", "+36 41.1", chart="11a")
         + ["range 12.1 - 17.4 V, outbursts every 40 days or so"],
         frame="frame 10' x 10', north up, east left", scale="SCALE 0.02 arcsec per unit"),
    dict(file="NGC6838F.CHT", seed=6838, variable="V2301 Sge", dec=18, stars=420,
         comparisons=9, brightest=88, faintest=152, field=60000, spacing=450, var_mag=131,
         steepness=0.15,
         heading=heading("V2301 Sge", "SR", "19 53 46", "+18 46.0", chart="dense field")
         + ["crowded Milky Way field, 20' square"],
         frame="frame 20' x 20'", scale="SCALE 0.02"),
    dict(file="RT_SER.CHT", seed=77, variable="V0933 Ser", dec=12, stars=24, comparisons=5,
         brightest=95, faintest=140, field=27000, lettering=False,
         heading=heading("V0933 Ser", "M", "17 39 52", "+11 40.3"),
         frame="frame 9' x 9'", scale="SCALE 0.02 arcsec",
         notes=["", "comparison sequence from a photoelectric calibration, V band"]),
    dict(file="tx_dra.cht", seed=5, variable="V0611 Dra", dec=60, stars=28, comparisons=5,
         legend_stars=1, brightest=90, faintest=145, field=33000, unix=True,
         heading=heading("V0611 Dra", "SRb", "16 35 05", "+60 28.0", chart="b"),
         frame="frame 11' x 11'", scale="SCALE 0.02"),
    dict(file="V2143CYG.CHT", seed=2143, variable="V2143 Cyg", dec=43, stars=38,
         comparisons=7, brightest=85, faintest=150, field=36000,
         heading=heading("V2143 Cyg", "UGSS", "21 42 43", "+43 35.2"),
         frame="frame 12' x 12'", scale="SCALE 0.02"),
    dict(file="V0417HER.CHT", seed=417, variable="V0417 Her", dec=25, stars=20, comparisons=4,
         brightest=100, faintest=138, field=24000, lettering=False,
         heading=heading("V0417 Her", "EA", "17 02 11", "+25 03.7", epoch="1950"),
         frame="frame 8' x 8'", scale="SCALE 0.02"),
    dict(file="V1290AQL.CHT", seed=1290, variable="V1290 Aql", dec=-2, stars=35,
         comparisons=6, legend_stars=3, brightest=94, faintest=147, field=42000,
         heading=heading("V1290 Aql", "NL", "19 21 30", "-02 11.5"),
         frame="frame 14' x 14'", scale="SCALE 0.02"),
    dict(file="V0722CAS.CHT", seed=722, variable="V0722 Cas", dec=62, stars=26,
         comparisons=5, brightest=89, faintest=142, field=30000, var_mag=118,
         heading=heading("V0722 Cas", "Mira", "00 49 20", "+62 14.8"),
         frame="frame 10' x 10'", scale="SCALE 0.02"),
    dict(file="v0388gem.cht", seed=388, variable="V0388 Gem", dec=22, stars=22,
         comparisons=4, brightest=96, faintest=139, field=25000, unix=True,
         heading=heading("V0388 Gem", "UGZ", "07 31 08", "+22 00.9"),
         frame="frame 8' x 8'", scale="SCALE 0.02"),
    dict(file="V1504PEG.CHT", seed=1504, variable="V1504 Peg", dec=16, stars=30,
         comparisons=6, brightest=91, faintest=146, field=33000, lettering=False,
         heading=heading("V1504 Peg", "UGSU", "22 03 39", "+16 45.6"),
         frame="frame 11' x 11'", scale="SCALE 0.02",
         notes=["", "faint companion 4\" north of the variable"]),
    dict(file="V0859UMA.CHT", seed=859, variable="V0859 UMa", dec=51, stars=18,
         comparisons=4, brightest=102, faintest=150, field=21000,
         heading=heading("V0859 UMa", "AM", "11 29 40", "+51 23.9"),
         frame="frame 7' x 7'", scale="SCALE 0.02"),
    dict(file="V1017ORI.CHT", seed=1017, variable="V1017 Ori", dec=5, stars=40,
         comparisons=8, legend_stars=2, brightest=86, faintest=149, field=45000,
         heading=heading("V1017 Ori", "INT", "05 35 58", "+05 12.4"),
         frame="frame 15' x 15'", scale="SCALE 0.02"),
    dict(file="V0640AND.CHT", seed=640, variable="V0640 And", dec=41, stars=27,
         comparisons=5, brightest=93, faintest=144, field=30000,
         heading=heading("V0640 And", "UGSS", "01 17 36", "+41 05.0"),
         frame="frame 10' x 10'", scale="SCALE 0.02"),
]

# A chart whose star list has not been typed in yet: it has its frame and scale
# lines, but no star lines, so skyplot reports that it cannot read them.
DRAFT = "\r\n".join([
    "V0095 Vul  (UG)   chart draft",
    "RA 20 07 12  Dec +24 52.3  (2000)",
    "frame 10' x 10'",
    "SCALE 0.02",
    "",
    "star list still to be measured",
]) + "\r\n"


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for chart in CHARTS:
        with open(os.path.join(folder, chart["file"]), "w", newline="") as out:
            out.write(make_chart(chart))
    with open(os.path.join(folder, "DRAFT.CHT"), "w", newline="") as out:
        out.write(DRAFT)


if __name__ == "__main__":
    main()
