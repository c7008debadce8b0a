#!/usr/bin/python3
"""Writes the DXF drawings the import is tested on, with Debian's ezdxf.

    dxffixtures.py FOLDER            the fixtures (tst_dxfimport)
    dxffixtures.py FOLDER --big N    big.dxf: N entities in shuffled paths (bench_dxfimport)

Most drawings hold the same part, "the arch": a leg of 300 along +x, a half
circle of radius 480 turning right (clockwise) round the centre (300, -480),
and a leg of 300 back along -x; in mm unless a file says another unit, where
its numbers are the arch's in that unit. Beside a drawing with a curve,
NAME.points holds points of that curve as ezdxf computes them (x y a line,
in the drawing's unit), to measure the import's arcs against.
"""
import math
import random
import sys
from pathlib import Path

import ezdxf

INSUNITS = {"mm": 4, "cm": 5, "m": 6, "inch": 1, "feet": 2}
FACTOR = {"mm": 1, "cm": 10, "m": 1000, "inch": 25.4, "feet": 304.8}


def drawing(version, unit=None):
    doc = ezdxf.new(version)
    if unit is not None and version != "R12":
        doc.header["$INSUNITS"] = INSUNITS[unit]
    return doc, doc.modelspace()


def arch_entities(msp, s=1.0, layer="0"):
    """The arch as LINE, ARC, LINE, the second leg drawn the other way."""
    a = {"layer": layer}
    msp.add_line((0, 0), (300 * s, 0), dxfattribs=a)
    msp.add_arc((300 * s, -480 * s), 480 * s, 270, 90, dxfattribs=a)  # counterclockwise from the far end
    msp.add_line((0, -960 * s), (300 * s, -960 * s), dxfattribs=a)


def arch_vertices(s=1.0):
    """The arch as polyline vertices (x, y, bulge): a clockwise half circle has bulge -1."""
    return [(0, 0, 0), (300 * s, 0, -1), (300 * s, -960 * s, 0), (0, -960 * s, 0)]


def points(path, xy):
    path.write_text("".join(f"{x!r} {y!r}\n" for x, y in xy))


def fixtures(out):
    # Lines and arcs in each version, and the units.
    for version, unit in [("R12", None), ("R2000", "cm"), ("R2018", "inch"), ("R2018", "m"), ("R2018", "feet")]:
        doc, msp = drawing(version, unit)
        arch_entities(msp, 1 / FACTOR[unit or "mm"])
        doc.saveas(out / f"lines_{version}_{unit or 'none'}.dxf")

    # Polylines with bulges: the old POLYLINE in each version, LWPOLYLINE
    # where it exists.
    for version in ["R12", "R2000", "R2018"]:
        doc, msp = drawing(version, "mm")
        msp.add_polyline2d([v for v in arch_vertices()], format="xyb")
        doc.saveas(out / f"polyline_{version}.dxf")
    for version in ["R2000", "R2018"]:
        doc, msp = drawing(version, "mm")
        msp.add_lwpolyline(arch_vertices(), format="xyb")
        doc.saveas(out / f"lwpolyline_{version}.dxf")

    # The same arch in binary DXF.
    doc, msp = drawing("R2018", "mm")
    msp.add_lwpolyline(arch_vertices(), format="xyb")
    doc.saveas(out / "binary_R2018.dxf", fmt="bin")

    # Extrusion (0, 0, -1): the entity's own plane is the drawing's seen
    # from below, its x the drawing's -x. On layer A the arch of an LWPOLYLINE
    # (a leg), an ARC and a LINE (which lies in the drawing's coordinates
    # whatever its extrusion); on layer B the arch as one LWPOLYLINE.
    down = (0, 0, -1)
    doc, msp = drawing("R2018", "mm")
    msp.add_lwpolyline([(0, 0), (-300, 0)], dxfattribs={"layer": "A", "extrusion": down})
    msp.add_arc((-300, -480), 480, 90, 270, dxfattribs={"layer": "A", "extrusion": down})
    msp.add_line((300, -960), (0, -960), dxfattribs={"layer": "A", "extrusion": down})
    mirrored = [(-x, y, -b) for x, y, b in arch_vertices()]
    msp.add_lwpolyline(mirrored, format="xyb", dxfattribs={"layer": "B", "extrusion": down})
    doc.saveas(out / "extrusion_R2018.dxf")

    # Splines: one by control points, one rational, in R2000 and R2018.
    for version in ["R2000", "R2018"]:
        doc, msp = drawing(version, "mm")
        spline = msp.add_open_spline([(0, 0), (200, 300), (500, -100), (800, 400), (1000, 0)], degree=3)
        doc.saveas(out / f"spline_{version}.dxf")
        points(out / f"spline_{version}.points", [(p.x, p.y) for p in spline.construction_tool().approximate(2000)])
    doc, msp = drawing("R2018", "mm")
    rational = msp.add_rational_spline([(0, 0), (300, 400), (600, 0)], [1, 3, 1], degree=2)
    doc.saveas(out / "rational_R2018.dxf")
    points(out / "rational_R2018.points", [(p.x, p.y) for p in rational.construction_tool().approximate(2000)])
    # A spline given by the points it passes through alone.
    doc, msp = drawing("R2018", "mm")
    msp.add_spline(fit_points=[(0, 0), (300, 200), (600, 0), (900, -200)])
    doc.saveas(out / "fitpoints_R2018.dxf")
    points(out / "fitpoints_R2018.points", [(0, 0), (300, 200), (600, 0), (900, -200)])

    # Ellipses: half of one, and a whole one seen from below (extrusion
    # (0, 0, -1)), whose points ezdxf gives in the drawing's coordinates.
    for version in ["R2000", "R2018"]:
        doc, msp = drawing(version, "mm")
        half = msp.add_ellipse((0, 0), (400, 0), 0.5, 0, math.pi)
        whole = msp.add_ellipse((2000, 0), (300, 300), 0.4, 0, 2 * math.pi,
                                dxfattribs={"extrusion": down, "layer": "B"})
        doc.saveas(out / f"ellipse_{version}.dxf")
        points(out / f"ellipse_{version}.points", [(p.x, p.y) for p in half.vertices(half.params(2000))])
        points(out / f"ellipse_below_{version}.points", [(p.x, p.y) for p in whole.vertices(whole.params(2000))])

    # What the plan cannot use, beside the arch.
    doc, msp = drawing("R2018", "mm")
    arch_entities(msp)
    msp.add_text("arco", dxfattribs={"insert": (0, 100)})
    msp.add_text("R 480", dxfattribs={"insert": (0, 200)})
    msp.add_mtext("tubo 40x2")
    msp.add_linear_dim(base=(0, 50), p1=(0, 0), p2=(300, 0)).render()
    hatch = msp.add_hatch()
    hatch.paths.add_polyline_path([(0, 0), (10, 0), (10, 10)])
    msp.add_point((5, 5))
    msp.add_3dface([(0, 0, 0), (10, 0, 0), (10, 10, 10)])
    msp.add_line((0, 0, 0), (0, 0, 100))
    msp.add_arc((0, 0), 50, 0, 90, dxfattribs={"extrusion": (0, 1, 0)})
    doc.layout("Layout1").add_line((0, 0), (50, 50))
    doc.saveas(out / "ignored_R2018.dxf")

    # Several paths: the longest of three straights in a row, an element of
    # 0.01 and an arc drawn in two halves; a short one; three lines that
    # meet at one point; and a line on another layer touching the first path.
    doc, msp = drawing("R2018", "mm")
    msp.add_line((0, 1000), (100, 1000))
    for a, b in [((0, 0), (100, 0)), ((100, 0), (250, 0)), ((250, 0), (400, 0)), ((400, 0), (400.01, 0))]:
        msp.add_line(a, b)
    msp.add_arc((400.01, 200), 200, -90, 0)
    msp.add_arc((400.01, 200), 200, 0, 90)
    for b in [(1900, 0), (2100, 0), (2000, 100)]:
        msp.add_line((2000, 0), b)
    msp.add_line((400.01, 400), (300, 400), dxfattribs={"layer": "ALTRO"})
    doc.saveas(out / "paths_R2018.dxf")

    # The arch in a block, inserted turned a quarter and twice as large,
    # mirrored, and stretched along x.
    doc, msp = drawing("R2018", "mm")
    block = doc.blocks.new("ARCO")
    arch_entities(block)
    msp.add_blockref("ARCO", (5000, 0), dxfattribs={"rotation": 90, "xscale": 2, "yscale": 2})
    msp.add_blockref("ARCO", (10000, 0), dxfattribs={"xscale": -1})
    msp.add_blockref("ARCO", (15000, 0), dxfattribs={"xscale": 2, "yscale": 1})
    doc.saveas(out / "blocks_R2018.dxf")

    # A ring: a circle, and a closed polyline of two half circles whose last
    # vertex repeats its first.
    doc, msp = drawing("R2000", "mm")
    msp.add_circle((0, 0), 500)
    doc.saveas(out / "circle_R2000.dxf")
    doc, msp = drawing("R2018", "mm")
    msp.add_lwpolyline([(0, 0, 1), (1000, 0, 1), (0, 0, 0)], format="xyb", close=True)
    doc.saveas(out / "ring_R2018.dxf")

    # Files that cannot be read: cut short, with a line that is no group
    # code, with a table of a negative size (for which the library asks for
    # an array of negative length), and files that are no DXF at all.
    whole = (out / "lwpolyline_R2000.dxf").read_bytes()
    (out / "cut.dxf").write_bytes(whole[: len(whole) // 2])
    lines = whole.split(b"\n")
    at = lines.index(b"LWPOLYLINE")
    damaged = lines[: at + 3] + [b"not a group code"] + lines[at + 4:]
    (out / "damaged.dxf").write_bytes(b"\n".join(damaged))
    table = (out / "lines_R12_none.dxf").read_bytes().split(b"\n")
    at = table.index(b"APPID")
    assert table[at + 1].strip() == b"70"
    table[at + 2] = b"-5"
    (out / "negative.dxf").write_bytes(b"\n".join(table))
    (out / "text.dxf").write_text("Questo non è un disegno.\n")
    (out / "empty.dxf").write_bytes(b"")
    (out / "picture.dxf").write_bytes(b"\x89PNG\r\n\x1a\n" + bytes(range(256)))


def big(out, n):
    """n entities: paths of 100 each, a zigzag of lines and quarter arcs
    turning left and right in turn, side by side; in shuffled order, a third
    of the lines drawn backwards."""
    rng = random.Random(7)
    doc, msp = drawing("R2018", "mm")
    entities = []
    for p in range((n + 99) // 100):
        x, y, h = 0.0, p * 1000.0, 0.0
        for i in range(min(100, n - p * 100)):
            k = i % 4
            c, s = math.cos(math.radians(h)), math.sin(math.radians(h))
            if k in (0, 2):
                length = 40 if k == 0 else 20
                entities.append(("line", (x, y), (x + length * c, y + length * s)))
                x, y = x + length * c, y + length * s
            elif k == 1:  # a quarter to the left
                cx, cy = x - 10 * s, y + 10 * c
                entities.append(("arc", (cx, cy), 10, h - 90, h))
                x, y, h = cx + 10 * c, cy + 10 * s, h + 90
            else:  # a quarter to the right
                cx, cy = x + 10 * s, y - 10 * c
                entities.append(("arc", (cx, cy), 10, h, h + 90))
                x, y, h = cx + 10 * c, cy + 10 * s, h - 90
    rng.shuffle(entities)
    for e in entities:
        if e[0] == "line":
            a, b = e[1], e[2]
            if rng.random() < 0.33:
                a, b = b, a
            msp.add_line(a, b)
        else:
            msp.add_arc(e[1], e[2], e[3], e[4])
    doc.saveas(out / "big.dxf")


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    if len(sys.argv) == 4 and sys.argv[2] == "--big":
        big(out, int(sys.argv[3]))
    else:
        fixtures(out)


if __name__ == "__main__":
    main()
