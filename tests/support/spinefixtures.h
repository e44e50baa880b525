#pragma once
// Small hand-written skeleton JSON and atlas texts shared by the skeletal-animation
// tests and the fuzz seeds. The tests beside them hold the hand-computed poses.

namespace spinefixture
{

/// Two bones: "root" at (10, 20) turned 90 degrees, "arm" 30 along it that does not inherit
/// rotation, turned 30 degrees. Slot "body" on root shows the weighted triangle "tri";
/// slot "hand" on arm shows the 20 x 10 region "box" placed 5 along the arm. Animation
/// "move" turns root 0 -> 90 degrees (linear) and moves arm by (10, 20) on a Bézier
/// curve, both over 1 second.
inline constexpr const char* kTwoBones = R"({
"skeleton": { "width": 100, "height": 100 },
"bones": [
  { "name": "root", "x": 10, "y": 20, "rotation": 90 },
  { "name": "arm", "parent": "root", "length": 20, "x": 30, "rotation": 30,
    "inheritRotation": false, "inheritScale": true }
],
"slots": [
  { "name": "body", "bone": "root", "attachment": "tri" },
  { "name": "hand", "bone": "arm", "color": "ffffffff", "attachment": "box" }
],
"skins": { "default": {
  "body": { "tri": { "type": "mesh", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2], "hull": 3,
                     "vertices": [1, 0, 0, 0, 1,  2, 0, 10, 0, 0.5, 1, 10, 0, 0.5,  1, 1, 0, 10, 1] } },
  "hand": { "box": { "x": 5, "width": 20, "height": 10 } }
} },
"animations": {
  "move": {
    "bones": {
      "root": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 1, "angle": 90 } ] },
      "arm": { "translate": [ { "time": 0, "x": 0, "y": 0, "curve": [0.25, 0, 0.75, 0.5] },
                              { "time": 1, "x": 10, "y": 20 } ] }
    }
  }
}
})";

/// Two pages; "head" on the first is rotated and trimmed, "hand" on the second is neither.
inline constexpr const char* kTwoPageAtlas = R"(
first.png
size: 256, 128
format: RGBA8888
filter: Linear, Linear
repeat: none
head
  rotate: true
  xy: 10, 20
  size: 30, 40
  orig: 36, 50
  offset: 2, 4
  index: -1

second.png
size: 64,32
format: RGB565
filter: Nearest,MipMapLinearLinear
repeat: xy
hand
  rotate: false
  xy: 4, 8
  size: 16, 12
  orig: 16, 12
  offset: 0, 0
  index: 3
)";

/// Attachments of every kind read through kTwoPageAtlas: a region on "head", a mesh on
/// "hand" with a linked mesh on it, a bounding box and a path, plus a path constraint.
inline constexpr const char* kAtlasSkeleton = R"({
"bones": [ { "name": "root" } ],
"slots": [
  { "name": "face", "bone": "root", "attachment": "head" },
  { "name": "hand", "bone": "root", "attachment": "hand" },
  { "name": "box", "bone": "root", "attachment": "hit" },
  { "name": "rail", "bone": "root", "attachment": "rail" }
],
"path": [ { "name": "follow", "bones": ["root"], "target": "rail" } ],
"skins": {
  "default": {
    "face": { "head": { "width": 36, "height": 50 } },
    "hand": { "hand": { "type": "mesh", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 0, 2, 3],
                        "vertices": [0, 0, 16, 0, 16, -12, 0, -12], "hull": 4, "width": 16, "height": 12 } },
    "box": { "hit": { "type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 5, 0, 0, 5] } },
    "rail": { "rail": { "type": "path", "vertexCount": 3, "vertices": [0, 0, 1, 1, 2, 2], "lengths": [3] } }
  },
  "gloves": {
    "hand": { "hand": { "type": "linkedmesh", "parent": "hand", "skin": "default", "path": "head" } }
  }
}
})";

/// Three slots for slot, skin, draw-order, deform and layering timelines. "a" shows "one"
/// of the default skin (the "red" skin has its own "one"); "b" shows the plain mesh
/// "quad" on bone "other" at (5, 0); "c" is half-transparent red.
inline constexpr const char* kSlots = R"({
"bones": [ { "name": "root" }, { "name": "other", "parent": "root", "x": 5 } ],
"slots": [
  { "name": "a", "bone": "root", "attachment": "one" },
  { "name": "b", "bone": "other", "attachment": "quad" },
  { "name": "c", "bone": "other", "color": "ff000080" }
],
"skins": {
  "default": {
    "a": { "one": { "width": 2, "height": 2 }, "two": { "width": 4, "height": 4 } },
    "b": { "quad": { "type": "mesh", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 0, 2, 3],
                     "vertices": [0, 0, 4, 0, 4, 4, 0, 4] } }
  },
  "red": { "a": { "one": { "width": 6, "height": 6 } } }
},
"events": { "step": { "int": 1 } },
"animations": {
  "tint": { "slots": { "c": { "color": [ { "time": 0, "color": "ffffffff" }, { "time": 2, "color": "00000000" } ] } } },
  "order": { "drawOrder": [ { "time": 0.5, "offsets": [ { "slot": "c", "offset": -2 } ] } ],
             "events": [ { "time": 3, "name": "step" } ] },
  "lift": { "bones": { "root": { "translate": [ { "time": 0 }, { "time": 1, "x": 0, "y": 8 } ] } } },
  "turn": { "bones": { "root": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 1, "angle": 40 } ] } } },
  "swap": { "slots": { "a": { "attachment": [ { "time": 0, "name": "two" }, { "time": 1, "name": null } ] } } },
  "squash": { "deform": { "default": { "b": { "quad": [
    { "time": 0 }, { "time": 1, "offset": 2, "vertices": [2, 2] } ] } } } }
}
})";

/// IK and transform constraints: "upper" and "lower" (10 long each) reach for "goal" at
/// (10, 10), "aim" looks at it, "follower" copies "leader"; "relax" flips the bend.
inline constexpr const char* kConstraints = R"({
"bones": [ { "name": "root" }, { "name": "upper", "parent": "root", "length": 10 },
           { "name": "lower", "parent": "upper", "x": 10, "length": 10, "rotation": 30 },
           { "name": "goal", "parent": "root", "x": 10, "y": 10 },
           { "name": "aim", "parent": "root", "length": 5 },
           { "name": "follower", "parent": "root", "x": 1 },
           { "name": "leader", "parent": "root", "x": 4, "y": 2, "rotation": 30 } ],
"ik": [ { "name": "arm", "bones": ["upper", "lower"], "target": "goal" },
        { "name": "look", "bones": ["aim"], "target": "goal" } ],
"transform": [ { "name": "copy", "bones": ["follower"], "target": "leader" } ],
"animations": { "relax": { "ik": { "arm": [ { "time": 0, "mix": 1, "bendPositive": false } ] } } }
})";

} // namespace spinefixture
