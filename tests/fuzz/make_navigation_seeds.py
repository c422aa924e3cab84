#!/usr/bin/env python3
"""Writes small seed corpora for the navigation and location fuzz targets (area_file, cdo_file,
trn_file, walking_path, cam_path_file, bridge_type) into <out>/<target>/. Everything is built here
from code.

    python3 tests/fuzz/make_navigation_seeds.py /tmp/seeds
    build-fuzz/fuzz/fuzz_area_file /tmp/seeds/area_file -max_total_time=60
"""
import os
import struct
import sys


def area_block(vertices, triangles, edges=(), committed=None, links=None):
    """The area block: triangles are vertex triples, links per triangle three (cost, index)."""
    n = len(triangles)
    out = struct.pack("<ii", n if committed is None else committed, n)
    for t in triangles:
        out += struct.pack("<3i", *t)
    out += struct.pack("<i", len(vertices))
    for v in vertices:
        out += struct.pack("<3f", *v)
    out += struct.pack("<i", len(edges)) + b"".join(struct.pack("<h", e) for e in edges)
    for i in range(n):
        for j in range(3):
            cost, index = (links[i][j] if links else (0.0, -1))
            out += struct.pack("<fi", cost, index)
    out += b"".join(struct.pack("<i", 0) for _ in range(n))   # ground types
    out += b"".join(struct.pack("<i", 0) for _ in range(n))   # walk flags
    out += b"".join(struct.pack("<i", -1) for _ in range(n))  # walk masks
    return out


def grid_area(columns, rows, cell=10.0):
    """A flat walk area over columns x rows cells, both triangles of every cell, and its cell block."""
    vertices = [(u * cell, 0.0, t * cell) for t in range(rows + 1) for u in range(columns + 1)]
    triangles, cells = [], b""
    for t in range(rows):
        for u in range(columns):
            c0 = t * (columns + 1) + u
            c1, c3 = c0 + 1, c0 + columns + 1
            c2 = c3 + 1
            cells += struct.pack("<iiB", len(triangles), len(triangles) + 1, 0xF)
            triangles += [(c2, c1, c0), (c3, c2, c0)]
    return area_block(vertices, triangles), cells


def area_file_seeds():
    block, cells = grid_area(3, 2)
    yield "grid", block + cells + b"\x01"
    yield "no_flag", block + cells
    yield "block_only", block
    yield "empty_area", area_block([], []) + struct.pack("<iiB", -1, -1, 0) * 6 + b"\x00"
    links = [[(1.5, 1), (0.0, -1), (2.0, 7)]]
    yield "sketch", area_block([(0, 0, 0), (10, 0, 0), (0, 0, 10)], [(0, 1, 2)], edges=(0, 1, -1, 2), links=links)


def solid(bottom, height, sides, caps, name=None, bottom_cap=0, top_cap=1):
    count = len(sides)
    out = struct.pack("<i", count | (0x40000000 if name is not None else 0))
    out += b"".join(struct.pack("<h", s) for s in sides)
    out += struct.pack("<i", 0)
    out += struct.pack("<i", len(caps)) + b"".join(struct.pack("<h", c) for c in caps)
    for level in (0.0, height):
        out += struct.pack("<i", len(bottom))
        for x, y, z in bottom:
            out += struct.pack("<3f", x, y + level, z)
    out += struct.pack("<BB", bottom_cap, top_cap)
    if name is not None:
        raw = name.encode() + b"\0"
        out += struct.pack("<i", len(raw)) + raw
    return out


def cdo_file_seeds():
    square = [(0, 0, 0), (10, 0, 0), (10, 0, 10), (0, 0, 10)]
    box = solid(square, 10, (0, 1, 1, 2, 2, 3, 3, 0), (0, 1, 2, 0, 2, 3), name="box", bottom_cap=1)
    yield "one", struct.pack("<i", 1) + box
    yield "two", struct.pack("<i", 2) + box + solid(square, 5, (0, 1), (), name=None)
    yield "empty", struct.pack("<i", 0)


def trn_text(w, h, bridge, size="50.00"):
    """A flat w x h location of the given cell size (50 by default); with bridge, a 1 x 3 bridge on column 1 whose deck
    and pillar are BRIDGE_MODEL entries, anchored at node (3, 3) and marked on its cells."""
    lines = ["(size %d %d %s 0.50)" % (w, h, size), '(txr "data\\locations\\t\\grass" 1 1 1 1)']
    for i in range((w + 1) * (h + 1)):
        lines.append("(vert %d 1 0 0.000 0 0 0)" % i)
    lines.append("(computeNormals)")
    lines.append("(cam 0.000 400.000 300.000 0.00000 -0.80000 -0.60000)")
    if bridge:
        x0, z0 = -w * 25.0, -h * 25.0
        deck_x, deck_z = x0 + 75.0, z0 + 75.0
        for ident, mesh, y in ((1, "deck", 50.0), (2, "pillar", 25.0)):
            lines.append('(obj BRIDGE_MODEL (init "data\\bridges\\%s.mdl")' % mesh)
            lines.append(" (_id %d) (_hide 0) (pos %.3f %.3f %.3f) (dir 1 0 0) (scale 50 50 50))" %
                         (ident, deck_x, y, deck_z))
        lines.append('(brid "data\\bridges\\plank.bridge" 1 1 0 0 1 2 0 1 1)')
        lines.append("(MAX_OBJECT_VERTEX 3)")
        lines.append("(MAX_OBJECT_OVER 4)")
        lines.append("(oVert %d 0 0 0 0 0 0 0 1)" % (3 * (2 * w + 1) + 3))
    for i in range(w * h):
        column, row = i % w, i // w
        marked = bridge and column == 1 and 0 <= row <= 2
        kind = (3 if row == 1 else 1) if marked else 0
        lines.append("(rect %d 0 0 -1 0 -1 0 -1 0 -1 0 0 0 %d %d)" % (i, kind, 1 if marked else 0))
    return ("\n".join(lines) + "\n").encode()


def trn_file_seeds():
    bridge = trn_text(4, 4, True)
    # The bridge's parts as a group that is the location's portal.
    portal = bridge.replace(b"(MAX_OBJECT_VERTEX", b"(gr 1 2)\n(portal 1)\n(MAX_OBJECT_VERTEX")
    # Found: a second group taking every member of the first left the first owned by no one.
    regrouped = bridge.replace(b"(MAX_OBJECT_VERTEX", b"(gr 1 2)\n(gr 2 1)\n(gr 2)\n(MAX_OBJECT_VERTEX")
    # A cell size too small for two decimal places: what is written must still read back.
    return [("flat", trn_text(3, 3, False)), ("bridge", bridge), ("portal", portal), ("regrouped", regrouped),
            ("tiny_cells", trn_text(24, 24, False, "0.003"))]


def walking_path_seeds():
    """The "walkingPath" block as actor definitions and saved games hold it."""
    def point(pos, direction, set_dir, anim, wait_min, wait_max):
        out = "   (point\n    (pos %.3f %.3f %.3f)\n    (dir %.3f %.3f %.3f)\n    (setDir %d)\n" % (
            pos + direction + (set_dir,))
        if anim:
            out += "    (anim %s)\n" % anim
        return out + "    (waitMin %.1f)\n    (waitMax %.1f)\n   )\n" % (wait_min, wait_max)

    three = (point((0, 0, 0), (0, 0, -1), 1, "idle", 1.0, 2.5) + point((40, 0, 10), (1, 0, 0), 0, None, 0, 0) +
             point((80, 5, -20), (0, 0, 1), 1, '"look around"', 0.5, 0.5))
    yield "three", ("(walkingPath\n" + three + "   (randomPoints 0)\n   (actPoint 1 0)\n)\n").encode()
    yield "random", ("(walkingPath\n" + three + "   (actPoint 2 1)\n)\n").encode()
    yield "empty", b"(walkingPath\n)\n"


def cam_path_file_seeds():
    """Camera-path files: segment time, point count, then position and direction rows per point."""
    def path(seconds, points):
        out = "%f\n%d\n" % (seconds, len(points))
        for (x, y, z, t), (dx, dy, dz) in points:
            out += "%f %f %f %f\n%f %f %f %f\n" % (x, y, z, t, dx, dy, dz, 0.0)
        return out.encode()

    yield "four", path(1.0, [((0, 100, 0, 0), (0, -0.6, -0.8)), ((50, 100, 0, 0), (0, -0.6, -0.8)),
                            ((100, 120, 50, 1), (-0.8, -0.6, 0)), ((100, 100, 100, 0), (0, -1, 0))])
    yield "long", path(0.25, [((10 * i, 50, (i % 3) * 20, i % 2), (0, 0, -1)) for i in range(12)])
    yield "none", path(2.0, [])


def bridge_type_seeds():
    """Bridge definitions: the keywords of a kind of bridge."""
    yield "full", (b'(name "stone bridge")\n(model "deck.mdl")\n(size 2 3  1 6  2 3  1 5)\n'
                   b'(pillar 1 "pillar.mdl")\n(pillarBase 2 "base.mdl")\n(roof "roof.mdl")\n'
                   b'(mapTexture "map_bridge")\n(mapColor 1 0.5 0 1)\n(groundType "metal")\n')
    yield "plank", b'(name "plank")\n(model "plank.mdl")\n(size 1 3 1 3 1)\n# a comment\n'
    yield "wide", b'(name "wide")\n(size 6 1 1 2 2 2 2 1)\n(pillar 3 "p.mdl")\n'


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_navigation_seeds.py <output directory>")
    out = sys.argv[1]
    for target, seeds in (("area_file", area_file_seeds), ("cdo_file", cdo_file_seeds),
                          ("trn_file", trn_file_seeds), ("walking_path", walking_path_seeds),
                          ("cam_path_file", cam_path_file_seeds), ("bridge_type", bridge_type_seeds)):
        os.makedirs(os.path.join(out, target), exist_ok=True)
        for name, data in seeds():
            with open(os.path.join(out, target, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
