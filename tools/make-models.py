#!/usr/bin/env python3
"""Writes the glTF models the tests and the sample game use, with their buffers embedded as
data URIs (the player imports models from memory, so nothing may live beside the file).

  make-models.py tests OUTDIR    skinned models with 4, 60 and 61 bones and known key times,
                                 one with two animations, a box beside the origin, a four-material model and two of
                                 its textures, and a small square standing in front of a large one
  make-models.py moth OUTDIR     the sample game's moth: a body and two wings that beat
  make-models.py seeds OUTDIR    the seeds of the model fuzz target: the small glTF models above
                                 and one box each as OBJ, text and binary PLY, text .x (with a
                                 frame and an animation) and Collada

Only the Python standard library is used."""

import base64
import json
import math
import os
import struct
import sys
import zlib


class Gltf:
    """Collects one buffer of accessors and the nodes, meshes, skins and animations around it."""

    def __init__(self):
        self.data = bytearray()
        self.doc = {"asset": {"version": "2.0", "generator": "make-models.py"}, "scene": 0,
                    "scenes": [{"nodes": []}], "nodes": [], "meshes": [], "accessors": [],
                    "bufferViews": [], "materials": []}

    def accessor(self, values, kind, component=5126, target=None, bounds=False):
        """values: list of tuples (or numbers for SCALAR); component 5126 float, 5123 ushort,
        5125 uint."""
        fmt = {5126: "f", 5123: "H", 5125: "I"}[component]
        while len(self.data) % 4:
            self.data.append(0)
        offset = len(self.data)
        flat = []
        for v in values:
            flat.extend(v if isinstance(v, (tuple, list)) else [v])
        self.data.extend(struct.pack("<%d%s" % (len(flat), fmt), *flat))
        view = {"buffer": 0, "byteOffset": offset, "byteLength": len(self.data) - offset}
        if target:
            view["target"] = target
        self.doc["bufferViews"].append(view)
        acc = {"bufferView": len(self.doc["bufferViews"]) - 1, "componentType": component,
               "count": len(values), "type": kind}
        if bounds:
            n = len(values[0])
            acc["min"] = [min(v[i] for v in values) for i in range(n)]
            acc["max"] = [max(v[i] for v in values) for i in range(n)]
        self.doc["accessors"].append(acc)
        return len(self.doc["accessors"]) - 1

    def node(self, node, root=False):
        self.doc["nodes"].append(node)
        index = len(self.doc["nodes"]) - 1
        if root:
            self.doc["scenes"][0]["nodes"].append(index)
        return index

    def material(self, name, colour):
        self.doc["materials"].append({"name": name, "pbrMetallicRoughness": {
            "baseColorFactor": list(colour), "metallicFactor": 0.0, "roughnessFactor": 1.0}})
        return len(self.doc["materials"]) - 1

    def write(self, path):
        uri = "data:application/octet-stream;base64," + base64.b64encode(bytes(self.data)).decode()
        self.doc["buffers"] = [{"byteLength": len(self.data), "uri": uri}]
        with open(path, "w") as out:
            json.dump(self.doc, out, indent=1)
            out.write("\n")


def triangle_at(x, y, size):
    return [(x, y, 0.0), (x + size, y, 0.0), (x, y + size, 0.0)]


def primitive(g, positions, material, uvs=None, joints=None, weights=None, normals=None):
    attributes = {
        "POSITION": g.accessor(positions, "VEC3", target=34962, bounds=True),
        "NORMAL": g.accessor(normals or [(0.0, 0.0, 1.0)] * len(positions), "VEC3", target=34962),
    }
    if uvs:
        attributes["TEXCOORD_0"] = g.accessor(uvs, "VEC2", target=34962)
    if joints:
        attributes["JOINTS_0"] = g.accessor(joints, "VEC4", component=5123, target=34962)
        attributes["WEIGHTS_0"] = g.accessor(weights, "VEC4", target=34962)
    indices = g.accessor(list(range(len(positions))), "SCALAR", component=5123, target=34963)
    return {"attributes": attributes, "indices": indices, "material": material}


def skinned(bones, keys):
    """One triangle per bone, each bound wholly to its bone; an animation 'wave' moves every
    bone by translation, rotation and scaling keys at the given times (seconds)."""
    g = Gltf()
    material = g.material("skin", (0.8, 0.6, 0.4, 1.0))
    positions, joints, weights = [], [], []
    for b in range(bones):
        positions += triangle_at(float(b % 10), float(b // 10), 0.5)
        joints += [(b, 0, 0, 0)] * 3
        weights += [(1.0, 0.0, 0.0, 0.0)] * 3
    g.doc["meshes"].append({"name": "body", "primitives": [primitive(g, positions, material, None, joints, weights)]})
    root = g.node({"name": "Armature", "children": []}, root=True)
    joint_nodes = []
    for b in range(bones):
        joint_nodes.append(g.node({"name": "bone_%d" % b}))
    g.doc["nodes"][root]["children"] = list(joint_nodes)
    identity = (1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0)
    inverse = g.accessor([identity] * bones, "MAT4")
    g.doc["skins"] = [{"joints": joint_nodes, "inverseBindMatrices": inverse, "skeleton": root}]
    mesh_node = g.node({"name": "body", "mesh": 0, "skin": 0})
    g.doc["nodes"][root]["children"].append(mesh_node)

    times = g.accessor([(t,) for t in keys], "SCALAR", bounds=True)
    samplers, channels = [], []
    for b, node in enumerate(joint_nodes):
        moves = g.accessor([(0.0, 0.1 * i, 0.0) for i in range(len(keys))], "VEC3")
        turns = g.accessor([(0.0, 0.0, math.sin(0.2 * i), math.cos(0.2 * i)) for i in range(len(keys))], "VEC4")
        sizes = g.accessor([(1.0 + i, 1.0 + i, 1.0 + i) for i in range(len(keys))], "VEC3")
        for path, output in (("translation", moves), ("rotation", turns), ("scale", sizes)):
            samplers.append({"input": times, "output": output, "interpolation": "LINEAR"})
            channels.append({"sampler": len(samplers) - 1, "target": {"node": node, "path": path}})
    g.doc["animations"] = [{"name": "wave", "samplers": samplers, "channels": channels}]
    return g


def two_animations():
    """The four-bone model with a second animation 'walk' that holds every bone one unit aside,
    so that the two animations pose it differently from their first key on."""
    g = skinned(4, [0.0, 1.0])
    times = g.accessor([(0.0,), (1.0,)], "SCALAR", bounds=True)
    samplers, channels = [], []
    for node in range(1, 5):
        moved = g.accessor([(1.0, 0.0, 0.0), (1.0, 0.0, 0.0)], "VEC3")
        samplers.append({"input": times, "output": moved, "interpolation": "LINEAR"})
        channels.append({"sampler": len(samplers) - 1, "target": {"node": node, "path": "translation"}})
    g.doc["animations"].append({"name": "walk", "samplers": samplers, "channels": channels})
    return g


def offset_box():
    """A box beside the origin (x 1 .. 1.5, y 0 .. 0.5, z -0.25 .. 0.25) with outward faces, so
    that what is drawn at the origin (a shadow) is not hidden by it."""
    g = Gltf()
    material = g.material("box", (0.7, 0.7, 0.7, 1.0))
    x0, x1, y0, y1, z0, z1 = 1.0, 1.5, 0.0, 0.5, -0.25, 0.25
    faces = [  # four corners counter-clockwise seen from outside, and the outward normal
        ([(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)], (0, 0, 1)),
        ([(x1, y0, z0), (x0, y0, z0), (x0, y1, z0), (x1, y1, z0)], (0, 0, -1)),
        ([(x1, y0, z1), (x1, y0, z0), (x1, y1, z0), (x1, y1, z1)], (1, 0, 0)),
        ([(x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0)], (-1, 0, 0)),
        ([(x0, y1, z1), (x1, y1, z1), (x1, y1, z0), (x0, y1, z0)], (0, 1, 0)),
        ([(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)], (0, -1, 0)),
    ]
    positions, normals = [], []
    for corners, normal in faces:
        for i in (0, 1, 2, 0, 2, 3):
            positions.append(corners[i])
            normals.append(tuple(float(v) for v in normal))
    attributes = {"POSITION": g.accessor(positions, "VEC3", target=34962, bounds=True),
                  "NORMAL": g.accessor(normals, "VEC3", target=34962)}
    indices = g.accessor(list(range(len(positions))), "SCALAR", component=5123, target=34963)
    g.doc["meshes"].append({"name": "box", "primitives": [
        {"attributes": attributes, "indices": indices, "material": material}]})
    g.node({"name": "box", "mesh": 0}, root=True)
    return g


def four_materials():
    """Four squares side by side, each its own mesh and material, with texture coordinates."""
    g = Gltf()
    colours = [(1.0, 0.0, 0.0, 1.0), (0.0, 1.0, 0.0, 1.0), (0.0, 0.0, 1.0, 1.0), (1.0, 1.0, 0.0, 1.0)]
    root = g.node({"name": "root", "children": []}, root=True)
    for i, colour in enumerate(colours):
        material = g.material("material_%d" % i, colour)
        x = float(i) - 2.0
        positions = [(x, 0.0, 0.0), (x + 0.9, 0.0, 0.0), (x + 0.9, 0.9, 0.0), (x, 0.0, 0.0), (x + 0.9, 0.9, 0.0),
                     (x, 0.9, 0.0)]
        uvs = [(0.0, 1.0), (1.0, 1.0), (1.0, 0.0), (0.0, 1.0), (1.0, 0.0), (0.0, 0.0)]
        g.doc["meshes"].append({"name": "square_%d" % i, "primitives": [primitive(g, positions, material, uvs)]})
        g.doc["nodes"][root]["children"].append(g.node({"name": "square_%d" % i, "mesh": i}))
    return g


def step():
    """A small square standing 0.3 in front of a large one, both facing +z: the large square is
    occluded around the small one."""
    g = Gltf()
    material = g.material("step", (0.8, 0.8, 0.8, 1.0))
    positions = []
    for x0, y0, size, z in ((-0.8, -0.8, 1.6, 0.0), (-0.2, -0.2, 0.4, 0.3)):
        x1, y1 = x0 + size, y0 + size
        positions += [(x0, y0, z), (x1, y0, z), (x1, y1, z), (x0, y0, z), (x1, y1, z), (x0, y1, z)]
    g.doc["meshes"].append({"name": "step", "primitives": [primitive(g, positions, material)]})
    g.node({"name": "step", "mesh": 0}, root=True)
    return g


def two_sided(triangles):
    """Each triangle as given (normal +z) and turned round (normal -z), so that it shows from
    both sides; returns positions and normals."""
    positions, normals = [], []
    for a, b, c in triangles:
        positions += [a, b, c, a, c, b]
        normals += [(0.0, 0.0, 1.0)] * 3 + [(0.0, 0.0, -1.0)] * 3
    return positions, normals


def moth():
    """A body and two wings bound to three bones, seen from both sides; 'flutter' beats the
    wings over one second."""
    g = Gltf()
    body_material = g.material("body", (0.45, 0.35, 0.25, 1.0))
    wing_material = g.material("wings", (0.85, 0.8, 0.65, 1.0))
    body, body_normals = two_sided([((-0.1, -0.5, 0.0), (0.1, -0.5, 0.0), (0.0, 0.5, 0.0))])
    left, left_normals = two_sided([((-0.05, 0.3, 0.0), (-0.9, 0.6, 0.0), (-0.7, -0.4, 0.0))])
    right, right_normals = two_sided([((0.05, 0.3, 0.0), (0.7, -0.4, 0.0), (0.9, 0.6, 0.0))])
    prims = [primitive(g, body, body_material, None, [(0, 0, 0, 0)] * len(body),
                       [(1.0, 0.0, 0.0, 0.0)] * len(body), body_normals),
             primitive(g, left + right, wing_material, None, [(1, 0, 0, 0)] * len(left) + [(2, 0, 0, 0)] * len(right),
                       [(1.0, 0.0, 0.0, 0.0)] * (len(left) + len(right)), left_normals + right_normals)]
    g.doc["meshes"].append({"name": "moth", "primitives": prims})
    root = g.node({"name": "Armature", "children": []}, root=True)
    joints = [g.node({"name": name}) for name in ("thorax", "wing_left", "wing_right")]
    g.doc["nodes"][root]["children"] = list(joints)
    identity = (1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0)
    g.doc["skins"] = [{"joints": joints, "inverseBindMatrices": g.accessor([identity] * 3, "MAT4"), "skeleton": root}]
    g.doc["nodes"][root]["children"].append(g.node({"name": "moth", "mesh": 0, "skin": 0}))
    keys = [0.0, 0.25, 0.5, 0.75, 1.0]
    times = g.accessor([(t,) for t in keys], "SCALAR", bounds=True)
    samplers, channels = [], []
    for node, sign in ((joints[1], 1.0), (joints[2], -1.0)):
        angles = [0.0, 0.6, 0.0, -0.6, 0.0]
        turns = [(0.0, math.sin(sign * a / 2.0), 0.0, math.cos(a / 2.0)) for a in angles]
        samplers.append({"input": times, "output": g.accessor(turns, "VEC4"), "interpolation": "LINEAR"})
        channels.append({"sampler": len(samplers) - 1, "target": {"node": node, "path": "rotation"}})
    g.doc["animations"] = [{"name": "flutter", "samplers": samplers, "channels": channels}]
    return g


def write_png(path, width, height, rgb):
    """A plain RGB PNG of one colour."""
    row = b"\x00" + bytes(rgb) * width
    raw = zlib.compress(row * height)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", raw) + chunk(b"IEND", b""))

# A unit box: eight corners and six quads, the faces of the seeds in other formats.
BOX_CORNERS = [(x, y, z) for z in (0.0, 1.0) for y in (0.0, 1.0) for x in (0.0, 1.0)]
BOX_QUADS = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]


def box_obj():
    lines = ["# a unit box", "mtllib none.mtl", "o box"]
    lines += ["v %g %g %g" % c for c in BOX_CORNERS]
    lines += ["vt 0 0", "vt 1 0", "vt 1 1", "vt 0 1", "vn 0 0 1"]
    lines += ["f " + " ".join("%d/%d/1" % (i + 1, k + 1) for k, i in enumerate(q)) for q in BOX_QUADS]
    return ("\n".join(lines) + "\n").encode()


def box_ply(binary):
    header = ["ply", "format %s 1.0" % ("binary_little_endian" if binary else "ascii"), "comment a unit box",
              "element vertex %d" % len(BOX_CORNERS), "property float x", "property float y", "property float z",
              "property uchar red", "property uchar green", "property uchar blue",
              "element face %d" % len(BOX_QUADS), "property list uchar int vertex_indices", "end_header"]
    data = ("\n".join(header) + "\n").encode()
    if binary:
        for c in BOX_CORNERS:
            data += struct.pack("<3f3B", *c, 200, 100, 50)
        for q in BOX_QUADS:
            data += struct.pack("<B4i", 4, *q)
    else:
        data += "".join("%g %g %g 200 100 50\n" % c for c in BOX_CORNERS).encode()
        data += "".join("4 %d %d %d %d\n" % q for q in BOX_QUADS).encode()
    return data


def box_x():
    corners = ",\n".join("%g;%g;%g;" % c for c in BOX_CORNERS) + ";"
    quads = ",\n".join("4;%d,%d,%d,%d;" % q for q in BOX_QUADS) + ";"
    identity = "1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;"
    return ("xof 0303txt 0032\n"
            "Frame Root {\n FrameTransformMatrix { %s }\n"
            " Frame Lid {\n  FrameTransformMatrix { %s }\n"
            "  Mesh Box {\n%d;\n%s\n%d;\n%s\n"
            "   MeshMaterialList { 1; %d; %s; Material { 0.8;0.5;0.2;1.0;; 10.0; 1.0;1.0;1.0;; 0.0;0.0;0.0;; } }\n"
            "  }\n }\n}\n"
            "AnimationSet Lift {\n Animation { {Lid}\n"
            "  AnimationKey { 2; 2; 0; 3; 0.0,0.0,0.0;;, 10; 3; 0.0,1.0,0.0;;; }\n }\n}\n"
            % (identity, identity, len(BOX_CORNERS), corners, len(BOX_QUADS), quads, len(BOX_QUADS),
               ",".join("0" for _ in BOX_QUADS))).encode()


def box_collada():
    positions = " ".join("%g %g %g" % c for c in BOX_CORNERS)
    counts = " ".join("4" for _ in BOX_QUADS)
    indices = " ".join(" ".join(str(i) for i in q) for q in BOX_QUADS)
    return ("""<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
 <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
 <library_geometries><geometry id="box" name="box"><mesh>
  <source id="box-p"><float_array id="box-pa" count="%d">%s</float_array>
   <technique_common><accessor source="#box-pa" count="%d" stride="3">
    <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
   </accessor></technique_common></source>
  <vertices id="box-v"><input semantic="POSITION" source="#box-p"/></vertices>
  <polylist count="%d"><input semantic="VERTEX" source="#box-v" offset="0"/>
   <vcount>%s</vcount><p>%s</p></polylist>
 </mesh></geometry></library_geometries>
 <library_visual_scenes><visual_scene id="scene"><node id="lid" name="lid">
  <translate>0 1 0</translate><instance_geometry url="#box"/></node></visual_scene></library_visual_scenes>
 <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
""" % (3 * len(BOX_CORNERS), positions, len(BOX_CORNERS), len(BOX_QUADS), counts, indices)).encode()


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("tests", "moth", "seeds"):
        sys.stderr.write(__doc__)
        return 2
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    if sys.argv[1] == "moth":
        moth().write(os.path.join(out, "moth.gltf"))
        return 0
    keys = [0.0, 0.5, 1.0]
    if sys.argv[1] == "seeds":
        skinned(4, keys).write(os.path.join(out, "skinned4.gltf"))
        four_materials().write(os.path.join(out, "materials4.gltf"))
        two_animations().write(os.path.join(out, "twoanims.gltf"))
        offset_box().write(os.path.join(out, "offsetbox.gltf"))
        moth().write(os.path.join(out, "moth.gltf"))
        for name, data in (("box.obj", box_obj()), ("box.ply", box_ply(False)), ("box-binary.ply", box_ply(True)),
                           ("box.x", box_x()), ("box.dae", box_collada())):
            with open(os.path.join(out, name), "wb") as f:
                f.write(data)
        return 0
    for bones in (4, 60, 61):
        skinned(bones, keys).write(os.path.join(out, "skinned%d.gltf" % bones))
    four_materials().write(os.path.join(out, "materials4.gltf"))
    two_animations().write(os.path.join(out, "twoanims.gltf"))
    offset_box().write(os.path.join(out, "offsetbox.gltf"))
    step().write(os.path.join(out, "step.gltf"))
    write_png(os.path.join(out, "texture0.png"), 4, 4, (255, 0, 255))
    write_png(os.path.join(out, "texture2.png"), 4, 4, (0, 255, 255))
    return 0


if __name__ == "__main__":
    sys.exit(main())
