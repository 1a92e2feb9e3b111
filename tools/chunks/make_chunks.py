#!/usr/bin/env python3
"""Writes the DarkCastle chunk maps (Tiled JSON, .tmj) from the ASCII layouts below.

The maps open in the Tiled editor; after this first draft, designers may edit the .tmj files
directly (re-running this script overwrites them). Legend: '#' wall, '.' floor, 'T' a torch on
a wall, 'c' a coin (on floor), 'h' a health elixir (on floor).

Every chunk is 30x15 cells of 16 px. Its left and right columns are open floor between the
border walls, so any chunk can follow any other.
"""
import json
import os
import random

W, H, CELL = 30, 15, 16
OUT = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "chunks")
FOLLOWERS = "Chunk_Hall, Chunk_Crypt, Chunk_Pillars"

LAYOUTS = {
    "Chunk_Start": """
##############################
######T#######T#######T#######
#....................c.......#
.............................c
......########c....#####......
......#......#.....#..c#......
......#......#.........#......
...............c..............
......#......#.........#......
......#......#.....#...#......
......########..c..#####......
........................c.....
#........c...................#
######T#######T#######T#######
##############################
""",
    "Chunk_Hall": """
##############################
###T######T########T######T###
#.......c..#......#..........#
...........#....c.#...........
..####.....#......#.....####..
..#..#...c..............#..#..
..#..#.....########.....#..#..
..c......................c....
..#..#....c########.....#..#..
..#..#............c.....#..#..
..####.....#......#.....####..
...........#......#...........
#..........#......#c.........#
###T######T########T######T###
##############################
""",
    "Chunk_Crypt": """
##############################
#####T#########T#########T####
#.....#.....#.....#..c..#....#
......#.....#.....#.....#....c
..##..#..##.#.c##.#..##.#..#..
..##.....##...........c...........
..##...c.##....##....##....#..
..............hc..............
..##..#..##.#..##.#..##c#..#..
..##..#.c##.#..##.#..##.#..#..
......#.....#...c.#.....#.....
......#.....#.....#.....c.....
#........c...................#
#####T#########T#########T####
##############################
""",
    "Chunk_Pillars": """
##############################
####T#####T#####T#####T#####T#
#.......................c....#
.........c....................
...##....##....##c...##....#..
..c##....##....##....##..c.#..
..........c...................
..................c...........
...c......................c...
...##....##c...##....##....#..
...##....##....##..c.##....#..
....c......................c..
#...........c................#
####T#####T#####T#####T#####T#
##############################
""",
}

FLOORS = ["floor_1"] * 24 + ["floor_2", "floor_3", "floor_4", "floor_5", "floor_6"]
WALL_FACES = ["wall_1"] * 6 + ["wall_2", "wall_3", "wall_4"]
TILES = FLOORS[:1] + ["floor_2", "floor_3", "floor_4", "floor_5", "floor_6",
                      "wall_1", "wall_2", "wall_3", "wall_4", "wall_top", "start_rune"]
GID = {name: i + 1 for i, name in enumerate(TILES)}


def grid(text):
    rows = [r for r in text.strip("\n").split("\n")]
    rows = [(r + "#" * W)[:W] for r in rows]
    assert len(rows) == H, (len(rows), text)
    return rows


def wall_at(rows, c, r):
    return 0 <= r < H and 0 <= c < W and rows[r][c] in "#T"


def prop(name, value, kind="string"):
    return {"name": name, "type": kind, "value": value}


def make(name, text, rng):
    rows = grid(text)
    floor, walls = [0] * (W * H), [0] * (W * H)
    objects, next_id = [], 1
    for r in range(H):
        for c in range(W):
            ch = rows[r][c]
            i = r * W + c
            if ch in "#T":
                # A wall with wall below shows only its top; one above open floor shows its face.
                walls[i] = GID["wall_top"] if wall_at(rows, c, r + 1) else GID[rng.choice(WALL_FACES)]
            else:
                floor[i] = GID[rng.choice(FLOORS)]
            if ch in "ch":
                objects.append({"id": next_id, "name": f"{'coin' if ch == 'c' else 'elixir'}_{c}_{r}", "type": "",
                                "x": c * CELL + 8, "y": r * CELL + 8, "width": 0, "height": 0, "point": True,
                                "rotation": 0, "visible": True,
                                "properties": [prop("template", "Coin" if ch == "c" else "Elixr_Health")]})
                next_id += 1
            if ch == "T":
                objects.append({"id": next_id, "name": f"torch_{c}_{r}", "type": "", "x": c * CELL + 8,
                                "y": r * CELL + 10, "width": 0, "height": 0, "point": True,
                                "rotation": 0, "visible": True,
                                "properties": [prop("sprite", "torch_1"), prop("sorting_order", 5, "int"),
                                               prop("components", "Light2D"),
                                               prop("Light2D.radius", 56.0, "float"),
                                               prop("Light2D.intensity", 1.0, "float"),
                                               prop("Light2D.color", "#ffffb066", "color")]})
                next_id += 1
    spawn_pos_id = next_id
    objects.append({"id": next_id, "name": "spawn_pos", "type": "", "x": W * CELL, "y": H * CELL / 2,
                    "width": 0, "height": 0, "point": True, "rotation": 0, "visible": True})
    next_id += 1
    # Asks for the follower while the view's left edge is anywhere over this chunk (or just before).
    objects.append({"id": next_id, "name": "spawn_sensor", "type": "", "x": -96, "y": 0,
                    "width": W * CELL + 96, "height": H * CELL, "rotation": 0, "visible": True,
                    "properties": [prop("collider", "trigger"), prop("layer", "ChunkSpawn")]})
    next_id += 1
    # Removes the chunk once the view's left edge has passed all of it.
    objects.append({"id": next_id, "name": "destroy_sensor", "type": "", "x": W * CELL + 24, "y": 0,
                    "width": 16, "height": H * CELL, "rotation": 0, "visible": True,
                    "properties": [prop("collider", "trigger"), prop("layer", "ChunkDestroy")]})
    next_id += 1
    tiles = [{"id": GID[t] - 1, "properties": [prop("sprite", t)]} for t in TILES]
    layer_common = {"width": W, "height": H, "x": 0, "y": 0, "opacity": 1, "visible": True}
    m = {
        "type": "map", "version": "1.10", "tiledversion": "1.10.2", "orientation": "orthogonal",
        "renderorder": "right-down", "width": W, "height": H, "tilewidth": CELL, "tileheight": CELL,
        "infinite": False, "nextlayerid": 4, "nextobjectid": next_id,
        "properties": [prop("components", "Tile_Generation"),
                       prop("Tile_Generation.tilesets", FOLLOWERS),
                       prop("Tile_Generation.spawn_pos", spawn_pos_id, "object")],
        "tilesets": [{"firstgid": 1, "name": "dungeon", "tilewidth": CELL, "tileheight": CELL,
                      "tilecount": len(TILES), "columns": len(TILES), "margin": 0, "spacing": 0,
                      "image": "../sprites/dungeon.png", "imagewidth": 256, "imageheight": 16,
                      "tiles": tiles}],
        "layers": [
            dict(layer_common, id=1, name="floor", type="tilelayer", data=floor,
                 properties=[prop("layer", "Floor"), prop("collider", "trigger"),
                             prop("sorting_order", 0, "int")]),
            dict(layer_common, id=2, name="walls", type="tilelayer", data=walls,
                 properties=[prop("layer", "Wall"), prop("tag", "Wall"), prop("collider", "solid"),
                             prop("sorting_order", 1, "int")]),
            {"id": 3, "name": "markers", "type": "objectgroup", "x": 0, "y": 0, "opacity": 1,
             "visible": True, "draworder": "topdown", "objects": objects},
        ],
    }
    with open(os.path.join(OUT, name + ".tmj"), "w") as f:
        json.dump(m, f, indent=1)


if __name__ == "__main__":
    rng = random.Random(7)
    for name, text in LAYOUTS.items():
        make(name, text, rng)
