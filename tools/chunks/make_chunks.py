#!/usr/bin/env python3
"""Writes the DarkCastle chunk maps (Tiled JSON, .tmj) and their population tables.

Also the module the other levels' chunk scripts (make_warcamp.py, make_hell.py) build on: a
level is a Level record of its layouts, tiles, lights and population; make() writes one chunk.

The maps open in the Tiled editor; after this first draft, designers may edit the .tmj files
directly (re-running this script overwrites them). Legend: '#' wall, '.' floor, 'T' a torch on
a wall, 'B' a breakable wall and 'U' an unbreakable wall standing on a floor cell, 'x' and 'e' a
trap and an enemy placed on a floor cell (PLACED; a level may name its own). Each wall
cell's tile (its face or its top, with rims where it meets open floor) is chosen from its
neighbours by wall_tile(), which other levels' map writers can use too.

Every chunk is 30x15 cells of 16 px. Its left and right columns are open floor between the
border walls, so any chunk can follow any other. The floor cells are the chunk's spawn points
(the "paths" layer, each cell with a Path); the chunk's Tileset (templates/Tileset_<chunk>.json,
placed by the "tileset" marker) fills them with coins, enemies, elixirs, traps, chests and
details when the chunk appears.
"""
import json
import os
import random
import struct

# Enemy kinds the chunks may hold, in the Tileset's order: dicts with "enemy_name",
# "enemy_object" (a template), "min_score_needed" and optionally "is_in_list". While this is
# empty the chunks hold no enemies; once filled, each chunk draws its ENEMY_AMOUNTS.
ENEMIES = [
    {"enemy_name": "Skeleton", "enemy_object": "Enemy_Skeleton", "min_score_needed": 0},
    {"enemy_name": "Muddy", "enemy_object": "Enemy_Muddy", "min_score_needed": 8},
    {"enemy_name": "Orc", "enemy_object": "Enemy_Orc", "min_score_needed": 20},
    {"enemy_name": "Assassin", "enemy_object": "Enemy_Assassin", "min_score_needed": 35},
    {"enemy_name": "Zombie", "enemy_object": "Enemy_Zombie", "min_score_needed": 50},
    {"enemy_name": "Shaman", "enemy_object": "Enemy_Shaman", "min_score_needed": 70},
    {"enemy_name": "Necro", "enemy_object": "Enemy_Necro", "min_score_needed": 90},
]
# [min, max) enemies per chunk before the score raises.
ENEMY_AMOUNTS = {"Chunk_Start": (0, 0), "Chunk_Hall": (1, 4), "Chunk_Crypt": (1, 3),
                 "Chunk_Pillars": (1, 4), "Chunk_Cellar": (1, 3)}

W, H, CELL = 30, 15, 16
ASSETS = os.path.join(os.path.dirname(__file__), "..", "..", "assets")
OUT = os.path.join(ASSETS, "chunks")
FOLLOWERS = "Chunk_Hall, Chunk_Crypt, Chunk_Pillars, Chunk_Cellar"

LAYOUTS = {
    "Chunk_Start": """
##############################
######T#######T#######T#######
#...............B............#
................B...e.x.......
......########.....#####......
......#......#.....#...#...U..
......#......#.........#......
...............B........x.....
......#......#.........#......
......#......#.....#...#...U..
......########.....#####......
..................e...x.......
#............................#
######T#######T#######T#######
##############################
""",
    "Chunk_Hall": """
##############################
###T######T########T######T###
#..........#......#..........#
...........#......#..U........
..####.....#......#.....####..
..#..#.....B............#..#..
..#..#.....########.....#..#..
..............................
..#..#.....########.....#..#..
..#..#.....B............#..#..
..####.....#......#.....####..
...........#......#..U........
#..........#......#..........#
###T######T########T######T###
##############################
""",
    "Chunk_Crypt": """
##############################
#####T#########T#########T####
#.....#.....#.....#.....#....#
......#.....#.....#.....#.....
..##..#..##.#..##.#..##.#..#..
..##.....##..B........B.......
..##.....##....##....##....#..
......B...........U...........
..##..#..##.#..##.#..##.#..#..
..##..#..##.#..##.#..##.#..#..
......#.....#.....#.....#.....
......#.....#.....#...........
#............................#
#####T#########T#########T####
##############################
""",
    "Chunk_Pillars": """
##############################
####T#####T#####T#####T#####T#
#............B...............#
.............B................
...##....##....##....##....#..
...##....##....##....##....#..
..............................
....................U...U.....
..............................
...##....##....##....##....#..
...##....##....##....##....#..
...........B..................
#..........B.................#
####T#####T#####T#####T#####T#
##############################
""",
    "Chunk_Cellar": """
##############################
##T#######T#######T#######T###
#............#...............#
.............#......##........
...####......#......##...###..
...#..................B....#..
...#..B....#####......B....#..
...........#..................
...#..B....#...#......B....#..
...#.......#####...........#..
...####.............##...###..
.......................U......
#..........U.................#
##T#######T#######T#######T###
##############################
""",
}

# Population tables: amounts are [min, max) before the score raises; an elixir's spawn_prob p
# places it with chance (p + 1.5) / 3; chest draws are [0, max) and each ends the step with
# chance 1 / (kinds + 1).
DETAILS = ["Detail_Skull", "Detail_Bones", "Detail_Barrel", "Detail_Crate", "Detail_Cobweb", "Detail_Candles"]
POPULATION = {
    "Chunk_Start": dict(coins=(5, 9), elixrs=[("Health", -0.9)], trap=("Trap_Spike", 0, 0),
                        chests=([], 0, 0), details=(3, 6)),
    "Chunk_Hall": dict(coins=(4, 8), elixrs=[("Health", -0.6), ("Speed", -0.9)], trap=("Trap_Spike", 1, 3),
                       chests=(["Chest_Treasure", "Chest_Mimic"], 0, 2), details=(2, 5)),
    "Chunk_Crypt": dict(coins=(4, 8), elixrs=[("Health", -0.6), ("Power", -0.9)], trap=("Gas_Vent", 1, 3),
                        chests=(["Chest_Treasure"], 5, 2), details=(3, 6)),
    "Chunk_Pillars": dict(coins=(5, 9), elixrs=[("Speed", -0.75), ("Power", -0.75)], trap=("Trap_Lava", 1, 3),
                          chests=(["Chest_Treasure", "Chest_Mimic"], 10, 2), details=(2, 5)),
    "Chunk_Cellar": dict(coins=(4, 8), elixrs=[("Health", -0.5), ("Speed", -0.9)], trap=("Trap_Pit", 2, 4),
                         chests=(["Chest_Treasure", "Chest_Mimic"], 0, 2), details=(2, 5)),
}

# Floor cells are drawn as floor_1; their Path picks another look now and then. The grate
# (floor_6) is kept for the gas vents, so that a vent reads as one.
FLOOR_LOOKS = "floor_2, floor_3, floor_4, floor_5"
FLOOR_VARIETY = 0.2
# Plain wall faces are drawn as wall_1; Wall_Generation varies them. Faces that end at open
# floor and tops carry rims chosen by their neighbours (wall_tile) and never vary.
WALL_LOOKS = "wall_2, wall_2, wall_4, wall_3"
WALL_VARIETY = 0.3
TOP_FLAGS, FACE_FLAGS = "newabrl", "newab"


def wall_tile(is_wall, c, r, top="wall_top", face="wall_face", plain_face="wall_1"):
    """The tile of the wall cell at column c, row r, chosen by its neighbours so that walls read
    as walls: a wall with open floor below shows its face (`plain_face`, or `face`_<flags> where
    it ends at open floor), any other wall its top (`top`, or `top`_<flags>). Flags, in this
    order, name where a rim goes: n/e/w open floor to the north/east/west; a/b open floor only
    diagonally north-east/north-west (an inner corner); r/l (tops only) the east/west
    neighbour is a face. is_wall(c, r) answers for any cell, also outside the map.
    Returns (tile name, True for a face)."""
    def open_(dc, dr):
        return not is_wall(c + dc, r + dr)
    n, e, w = open_(0, -1), open_(1, 0), open_(-1, 0)
    flags = "n" * n + "e" * e + "w" * w
    flags += "a" * (not n and not e and open_(1, -1))
    flags += "b" * (not n and not w and open_(-1, -1))
    if open_(0, 1):
        return (face + "_" + flags if flags else plain_face), True
    flags += "r" * (not e and open_(1, 1))
    flags += "l" * (not w and open_(-1, 1))
    order = {ch: i for i, ch in enumerate(TOP_FLAGS)}
    flags = "".join(sorted(flags, key=order.get))
    return (top + "_" + flags if flags else top), False


def all_wall_tiles(top="wall_top", face="wall_face", plain_face="wall_1"):
    """Every tile name wall_tile can give, in a fixed order (for the maps' tile table and the
    art that draws them); without `plain_face` when it is None."""
    names = [plain_face] if plain_face else []
    for letters, prefix, is_face in ((FACE_FLAGS, face, True), (TOP_FLAGS, top, False)):
        for mask in range(1 << len(letters)):
            f = "".join(ch for k, ch in enumerate(letters) if mask >> k & 1)
            bad = (("a" in f and ("n" in f or "e" in f)) or ("b" in f and ("n" in f or "w" in f))
                   or ("r" in f and "e" in f) or ("l" in f and "w" in f))
            if bad or (is_face and not f):
                continue
            names.append(prefix + ("_" + f if f else ""))
    return names


TILES = (["floor_1", "floor_2", "floor_3", "floor_4", "floor_5", "floor_6", "wall_2", "wall_3", "wall_4"]
         + all_wall_tiles() + ["start_rune"])
WALL_TEMPLATES = {"B": "Breakable_Wall", "U": "Unbreakable_Wall"}
# Fighters and hazards a layout places on a floor cell of its own: the start chunk's first traps
# ('x') and first enemies ('e'): one in each corridor out of the start (the autoplayer, like a
# wary player, takes the one with no enemy in it), so that the run's first half minute has both
# while the start room stays clear.
PLACED = {"x": "Trap_Spike", "e": "Enemy_Skeleton"}
# The game draws DarkCastle's tiles from the dungeon sheet, whose wall faces are taller than a
# cell (they carry their drop shadow). Tiled cuts a tileset image into equal cells, so the maps
# show an editor copy instead: each tile's 16 px cell, in TILES order, rows of EDITOR_COLUMNS,
# 2 px apart (tools/pixelart/build.py writes it; the game never loads it).
EDITOR_COLUMNS = 19
EDITOR_SHEET = {"name": "dungeon", "image": "../sprites/dungeon_tiles.png",
                "imagewidth": 2 + EDITOR_COLUMNS * (CELL + 2),
                "imageheight": 2 + -(-len(TILES) // EDITOR_COLUMNS) * (CELL + 2),
                "columns": EDITOR_COLUMNS, "margin": 2, "spacing": 2}


def prop(name, value, kind="string"):
    return {"name": name, "type": kind, "value": value}


def torch(sprite="torch_1", controller="torch", radius=56.0, intensity=1.0, color="#ffffb066", flicker=0.1):
    """Marker properties of a flickering light hung on a wall face."""
    return [prop("sprite", sprite), prop("sorting_order", 5, "int"),
            prop("components", "Animator, Light2D, Light_Flicker"),
            prop("Animator.controller", controller),
            prop("Light2D.radius", radius, "float"),
            prop("Light2D.intensity", intensity, "float"),
            prop("Light2D.color", color, "color"),
            prop("Light_Flicker.flicker_speed", flicker, "float")]


class Level:
    """Everything one level's chunks differ in. The defaults are DarkCastle's.

    tiles:      sprite names of the map's tileset, in the order of its image's cells.
    sheet:      the tileset's image and how its cells sit in it (Tiled shows them from there).
    wall_names: (top, face, plain face) prefixes that wall_tile() names the wall tiles with.
    walls:      layout chars that are wall cells.
    lights:     layout char -> (marker name, y offset, properties[, n]) of a light on that wall
                cell (with n: only on every n-th column, for long runs such as lava channels).
    fixtures:   layout char -> tile of a wall cell drawn as it is, whatever its neighbours (lava).
    wall_templates: layout char -> template of a wall standing on a floor cell.
    placed:     layout char -> template of a fighter or hazard placed on a floor cell.
    shadow:     tile laid on the floor just below each wall face (its drop shadow), or None when
                the face sprites carry their shadow themselves.

    Every map is written as the Tiled editor saves it (properties sorted by name), so that
    opening and saving it in Tiled changes nothing (check_tiled.py checks this).
    """

    def __init__(self, **kw):
        self.layouts = LAYOUTS
        self.followers = FOLLOWERS
        self.enemies = ENEMIES
        self.enemy_amounts = ENEMY_AMOUNTS
        self.population = POPULATION
        self.details = DETAILS
        self.floor_looks, self.floor_variety = FLOOR_LOOKS, FLOOR_VARIETY
        self.wall_looks, self.wall_variety = WALL_LOOKS, WALL_VARIETY
        self.tiles = TILES
        self.sheet = EDITOR_SHEET
        self.floor = "floor_1"
        self.wall_names = ("wall_top", "wall_face", "wall_1")
        self.walls = "#T"
        self.lights = {"T": ("torch", 10, torch())}
        self.fixtures = {}
        self.wall_templates = WALL_TEMPLATES
        self.placed = PLACED
        self.shadow = None
        for k, v in kw.items():
            if not hasattr(self, k):
                raise TypeError("Level has no setting " + k)
            setattr(self, k, v)

    def gid(self, tile):
        return self.tiles.index(tile) + 1


DARKCASTLE = Level()


def sheet_tiles(sheet):
    """The tiles of a sprite sheet of whole 16 px cells 2 px apart (tools/pixelart), in the
    order Tiled numbers them, and the tileset record that shows that image in Tiled."""
    with open(os.path.join(ASSETS, "sprites", sheet + ".json")) as f:
        sprites = json.load(f)["sprites"]
    with open(os.path.join(ASSETS, "sprites", sheet + ".png"), "rb") as f:
        head = f.read(24)
    width, height = struct.unpack(">II", head[16:24])
    columns = (width - 2) // (CELL + 2)
    order = sorted(sprites, key=lambda n: (sprites[n]["y"], sprites[n]["x"]))
    for i, name in enumerate(order):
        s = sprites[name]
        assert (s["x"], s["y"], s["w"], s["h"]) == (2 + i % columns * 18, 2 + i // columns * 18, CELL, CELL), name
    assert len(order) == columns * ((height - 2) // (CELL + 2)), sheet + ": rows must be whole"
    return order, {"name": sheet, "image": "../sprites/" + sheet + ".png", "imagewidth": width,
                   "imageheight": height, "columns": columns, "margin": 2, "spacing": 2}


def grid(text):
    rows = [r for r in text.strip("\n").split("\n")]
    assert len(rows) == H, (len(rows), text)
    assert all(len(r) == W for r in rows), [len(r) for r in rows]
    return rows


def point(obj_id, name, x, y, properties=()):
    o = {"id": obj_id, "name": name, "type": "", "x": x, "y": y, "width": 0, "height": 0, "point": True,
         "rotation": 0, "visible": True}
    if properties:
        o["properties"] = list(properties)
    return o


def tileset_template(name, level=DARKCASTLE):
    p = level.population[name]
    enemy_min, enemy_max = level.enemy_amounts.get(name, (0, 0)) if level.enemies else (0, 0)
    trap, trap_min, trap_max = p["trap"]
    chests, chest_score, chest_max = p["chests"]
    tileset = {
        "type": "Tileset",
        "coin_spawnable": {"spawnable_object": "Coin", "min_spawn_amount": p["coins"][0],
                           "max_spawn_amount": p["coins"][1]},
        "enemies": {"spawnable_enemy": [dict({"is_in_list": False}, **e) for e in level.enemies],
                    "min_spawn_amount": enemy_min, "max_spawn_amount": enemy_max},
        "elixrs": [{"elixr_name": kind, "elixr_object": "Elixr_" + kind, "spawn_prob": prob}
                   for kind, prob in p["elixrs"]],
        "trap_spawnable": {"spawnable_object": trap, "min_spawn_amount": trap_min, "max_spawn_amount": trap_max},
        "chests_spawnable": {"chests": chests, "min_score_needed": chest_score, "max_spawn_amount": chest_max},
        "details_spawnable": {"details_object": level.details, "min_spawn_amount": p["details"][0],
                              "max_spawn_amount": p["details"][1]},
    }
    return {"name": "Tileset", "components": [tileset]}


def sort_properties(node):
    if isinstance(node, dict):
        if isinstance(node.get("properties"), list):
            node["properties"].sort(key=lambda p: p["name"])
        for v in node.values():
            sort_properties(v)
    elif isinstance(node, list):
        for v in node:
            sort_properties(v)


def make(name, text, level=DARKCASTLE):
    rows = grid(text)
    gid = level.gid
    top, face, plain_face = level.wall_names
    floor, faces, ends, tops, shade = ([0] * (W * H) for _ in range(5))
    objects, next_id = [], 1

    def is_wall(c, r):
        # above and below the map: the castle's rock; beside it: the next chunk's edge column,
        # which every chunk keeps alike
        if not 0 <= r < H:
            return True
        return rows[r][min(max(c, 0), W - 1)] in level.walls

    for r in range(H):
        for c in range(W):
            ch = rows[r][c]
            i = r * W + c
            if ch in level.fixtures:
                tops[i] = gid(level.fixtures[ch])
            elif ch in level.walls:
                tile, is_face = wall_tile(is_wall, c, r, top, face, plain_face)
                layer = (faces if tile == plain_face else ends) if is_face else tops
                layer[i] = gid(tile)
            else:
                floor[i] = gid(level.floor)
                # the face above casts its shadow on this floor cell
                if level.shadow and r > 0 and rows[r - 1][c] in level.walls and rows[r - 1][c] not in level.fixtures:
                    shade[i] = gid(level.shadow)
            if ch in level.wall_templates:
                objects.append(point(next_id, f"wall_{c}_{r}", c * CELL + 8, r * CELL + 8,
                                     [prop("template", level.wall_templates[ch])]))
                next_id += 1
            if ch in level.placed:
                objects.append(point(next_id, f"placed_{c}_{r}", c * CELL + 8, r * CELL + 8,
                                     [prop("template", level.placed[ch])]))
                next_id += 1
            light = level.lights.get(ch)
            if light and (len(light) < 4 or c % light[3] == 0):
                marker, dy, props = light[:3]
                objects.append(point(next_id, f"{marker}_{c}_{r}", c * CELL + 8, r * CELL + dy, props))
                next_id += 1
    objects.append(point(next_id, "tileset", 0, H * CELL / 2, [prop("template", "Tileset_" + name)]))
    next_id += 1
    spawn_pos_id = next_id
    objects.append(point(next_id, "spawn_pos", W * CELL, H * CELL / 2))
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
    tiles = [{"id": gid(t) - 1, "properties": [prop("sprite", t)]} for t in level.tiles]
    layer_common = {"width": W, "height": H, "x": 0, "y": 0, "opacity": 1, "visible": True}
    wall_props = [prop("layer", "Wall"), prop("tag", "Unbreakable_Wall"), prop("collider", "solid"),
                  prop("sorting_order", 1, "int")]
    sheet = level.sheet
    layers = [
        # The spawn points: every floor cell, a trigger so that a wall standing on it blocks it.
        dict(layer_common, id=1, name="paths", type="tilelayer", data=floor,
             properties=[prop("layer", "Floor"), prop("collider", "trigger"),
                         prop("sorting_order", 0, "int"), prop("components", "Path"),
                         prop("Path.variaty_prob", level.floor_variety, "float"),
                         prop("Path.sprites", level.floor_looks)]),
        dict(layer_common, id=2, name="walls", type="tilelayer", data=faces,
             properties=wall_props + [prop("components", "Wall_Generation"),
                                      prop("Wall_Generation.variaty_prob", level.wall_variety, "float"),
                                      prop("Wall_Generation.sprites", level.wall_looks)]),
        dict(layer_common, id=3, name="wall_tops", type="tilelayer", data=tops, properties=list(wall_props)),
        dict(layer_common, id=5, name="wall_ends", type="tilelayer", data=ends, properties=list(wall_props)),
        {"id": 4, "name": "markers", "type": "objectgroup", "x": 0, "y": 0, "opacity": 1,
         "visible": True, "draworder": "topdown", "objects": objects},
    ]
    if level.shadow:
        # over the floor and what lies on it, under the characters
        layers.insert(1, dict(layer_common, id=6, name="shadows", type="tilelayer", data=shade,
                              properties=[prop("sorting_order", 3, "int")]))
    m = {
        "type": "map", "version": "1.10", "tiledversion": "1.10.2", "orientation": "orthogonal",
        "renderorder": "right-down", "width": W, "height": H, "tilewidth": CELL, "tileheight": CELL,
        "infinite": False, "nextlayerid": 7 if level.shadow else 6, "nextobjectid": next_id,
        "properties": [prop("components", "Tile_Generation"),
                       prop("Tile_Generation.tilesets", level.followers),
                       prop("Tile_Generation.spawn_pos", spawn_pos_id, "object")],
        "tilesets": [{"firstgid": 1, "name": sheet["name"], "tilewidth": CELL, "tileheight": CELL,
                      "tilecount": len(level.tiles), "columns": sheet["columns"], "margin": sheet["margin"],
                      "spacing": sheet["spacing"], "image": sheet["image"], "imagewidth": sheet["imagewidth"],
                      "imageheight": sheet["imageheight"], "tiles": tiles}],
        "layers": layers,
    }
    m["compressionlevel"] = -1
    sort_properties(m)
    with open(os.path.join(OUT, name + ".tmj"), "w") as f:
        json.dump(m, f, indent=1)
    with open(os.path.join(ASSETS, "templates", "Tileset_" + name + ".json"), "w") as f:
        json.dump(tileset_template(name, level), f, indent=1)
        f.write("\n")


def passable(rows, walls, blocking="U"):
    """True when a character can walk from the chunk's left edge to its right edge
    (breakable walls count as open: they can be broken)."""
    blocked = set(walls) | set(blocking)
    todo = [(0, r) for r in range(H) if rows[r][0] not in blocked]
    seen = set(todo)
    while todo:
        c, r = todo.pop()
        if c == W - 1:
            return True
        for dc, dr in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            n = (c + dc, r + dr)
            if 0 <= n[0] < W and 0 <= n[1] < H and n not in seen and rows[n[1]][n[0]] not in blocked:
                seen.add(n)
                todo.append(n)
    return False


def make_level(level):
    for name, text in level.layouts.items():
        assert passable(grid(text), level.walls), name + ": no way through"
        make(name, text, level)


if __name__ == "__main__":
    make_level(DARKCASTLE)
