#!/usr/bin/env python3
"""Writes the Hell chunk maps (Tiled JSON, .tmj) and their population tables.

Basalt halls cut by lava channels: 'L' and 'M' are lava cells in the walls (solid, and lit red),
'T' a torch of red fire on a wall, 'B' and 'U' breakable and unbreakable walls on floor cells.
The dead come early and in numbers; its traps lean on lava and gas. Same rules and sizes as the
first level (see make_chunks.py); the art comes from tools/pixelart/hell.py.
"""
import make_chunks as mc

LAYOUTS = {
    "Hell_Start": """
##############################
#####T#########T#########T####
#............................#
..............................
......#####.........#####.....
......#LLL#....B....#MMM#..U..
......#####.........#####.....
............................e.
........................x.....
......#####....U....#####.....
......#MMM#.........#LLL#..U..
......#####.........#####.....
#............................#
#####T#########T#########T####
##############################
""",
    "Hell_Forge": """
#########LLLLLLLLLL###########
##T######################T####
#............................#
..............................
...#####.....B.....#####......
...#LLL#...........#MMM#......
...#####....###....#####......
............#L#...............
...#####....###....#####......
...#MMM#...........#LLL#......
...#####.....U.....#####......
..............................
#............................#
##T######################T####
#########MMMMMMMMMM###########
""",
    "Hell_Ossuary": """
##############################
###T#######T#######T#######T##
#.......#.......#.......#....#
........#.......#.......#.....
..##....#...##..#...##..#.....
..##........##......##........
........B...........U.........
..............................
..##....#...##..#...##..#.....
..##....#...##..#...##..#.....
........#.......#.......#.....
........#.......B.......#.....
#.......#.......#.......#....#
###T#######T#######T#######T##
##############################
""",
    "Hell_Rift": """
##############################
#T###########T###########T####
#............................#
..............................
.....LLLL.........MMMM........
.....####.........####........
..............................
..........U....B.........U....
..............................
.....MMMM.........LLLL........
.....####.........####........
..............................
#............................#
#T###########T###########T####
##############################
""",
    "Hell_Catacomb": """
##############################
####T#####T#####T#####T#####T#
#.....#.......#.......#......#
......#.......#.......#.......
..##..#..###..#..###..#..##...
..##.....#L#.....#M#.....##...
..##.....###.....###.....##...
.........................B....
..##..#.......#.......#..##...
..##..#..###..#..###..#..##...
......#..#M#..#..#L#..#.......
......#..###..#..###..#.......
#..........U.................#
####T#####T#####T#####T#####T#
##############################
""",
    "Hell_Brimstone": """
##############################
##T#######T#######T#######T###
#............................#
....####.......###...........#
....#LL#.......#M#......###...
....####.......###......#L#...
..............B.........###...
..............................
......U..............U........
..###.......####..............
..#M#.......#LL#.......B......
..###.......####..............
#............................#
##T#######T#######T#######T###
##############################
""",
}

# The dead from the start; the worst of them early, and more of them per chunk.
ENEMIES = [
    {"enemy_name": "Skeleton", "enemy_object": "Enemy_Skeleton", "min_score_needed": 0},
    {"enemy_name": "Zombie", "enemy_object": "Enemy_Zombie", "min_score_needed": 0},
    {"enemy_name": "Orc", "enemy_object": "Enemy_Orc", "min_score_needed": 5},
    {"enemy_name": "Necro", "enemy_object": "Enemy_Necro", "min_score_needed": 12},
    {"enemy_name": "Assassin", "enemy_object": "Enemy_Assassin", "min_score_needed": 18},
    {"enemy_name": "Shaman", "enemy_object": "Enemy_Shaman", "min_score_needed": 25},
    {"enemy_name": "Muddy", "enemy_object": "Enemy_Muddy", "min_score_needed": 35},
]
ENEMY_AMOUNTS = {"Hell_Start": (0, 0), "Hell_Forge": (3, 5), "Hell_Ossuary": (3, 6),
                 "Hell_Rift": (3, 5), "Hell_Catacomb": (4, 6), "Hell_Brimstone": (3, 5)}

DETAILS = ["Detail_Hellfire", "Detail_Brimstone", "Detail_BonePile", "Detail_SkullPike", "Detail_Ribcage",
           "Detail_Skull", "Detail_Bones"]
POPULATION = {
    "Hell_Start": dict(coins=(5, 9), elixrs=[("Health", -0.9)], trap=("Trap_Lava", 0, 0),
                       chests=([], 0, 0), details=(3, 6)),
    "Hell_Forge": dict(coins=(4, 8), elixrs=[("Health", -0.7), ("Power", -0.9)], trap=("Trap_Lava", 2, 4),
                       chests=(["Chest_Treasure", "Chest_Mimic"], 0, 2), details=(2, 5)),
    "Hell_Ossuary": dict(coins=(4, 8), elixrs=[("Health", -0.6), ("Speed", -0.9)], trap=("Gas_Vent_Hell", 2, 4),
                         chests=(["Chest_Mimic", "Chest_Treasure"], 5, 2), details=(3, 6)),
    "Hell_Rift": dict(coins=(5, 9), elixrs=[("Speed", -0.75), ("Power", -0.75)], trap=("Trap_Lava", 2, 5),
                      chests=(["Chest_Treasure", "Chest_Mimic"], 10, 2), details=(2, 5)),
    "Hell_Catacomb": dict(coins=(4, 8), elixrs=[("Health", -0.5), ("Speed", -0.9)], trap=("Gas_Vent_Hell", 2, 4),
                          chests=(["Chest_Mimic", "Chest_Treasure"], 0, 2), details=(2, 5)),
    "Hell_Brimstone": dict(coins=(4, 8), elixrs=[("Health", -0.6), ("Power", -0.8)], trap=("Trap_Pit", 1, 3),
                           chests=(["Chest_Treasure", "Chest_Mimic"], 5, 2), details=(3, 6)),
}


def lava_glow(color):
    """A light without a sprite over a lava cell: the channel lights the floor around it."""
    return [mc.prop("components", "Light2D, Light_Flicker"),
            mc.prop("Light2D.radius", 28.0, "float"),
            mc.prop("Light2D.intensity", 0.5, "float"),
            mc.prop("Light2D.color", color, "color"),
            mc.prop("Light_Flicker.flicker_speed", 0.2, "float")]


TILES, SHEET = mc.sheet_tiles("hell")

HELL = mc.Level(
    layouts=LAYOUTS, tiles=TILES, sheet=SHEET,
    wall_templates={"B": "Breakable_Wall_Hell", "U": "Unbreakable_Wall_Hell"},
    placed={"x": "Gas_Vent_Hell", "e": "Enemy_Skeleton"},
    followers="Hell_Forge, Hell_Ossuary, Hell_Rift, Hell_Catacomb, Hell_Brimstone",
    enemies=ENEMIES, enemy_amounts=ENEMY_AMOUNTS, population=POPULATION, details=DETAILS,
    floor_looks="hl_floor_2, hl_floor_3, hl_floor_4, hl_floor_5", floor_variety=0.25,
    wall_looks="hl_wall_2, hl_wall_3, hl_wall_4, hl_wall_5, hl_wall_3", wall_variety=0.35,
    floor="hl_floor_1", wall_names=("hl_wall_top", "hl_wall_face", "hl_wall_1"),
    walls="#TLM", fixtures={"L": "hl_lava_1", "M": "hl_lava_2"}, shadow="hl_shadow",
    lights={"T": ("torch", 10, mc.torch(radius=56.0, intensity=1.0, color="#ffff6038")),
            "L": ("lava", 8, lava_glow("#ffff7028"), 3),
            "M": ("lava", 8, lava_glow("#ffff5020"), 3)},
)

def lava_on_walls(level):
    """Lava runs in channels cut into the walls: a wall, never open floor, lies below each lava
    cell, so the floor in front of a wall face stays dark and shadowed."""
    for name, text in level.layouts.items():
        rows = mc.grid(text)
        for r in range(mc.H - 1):
            for c in range(mc.W):
                if rows[r][c] in level.fixtures:
                    assert rows[r + 1][c] in level.walls, "%s: lava at column %d, row %d over open floor" % (name, c, r)


if __name__ == "__main__":
    lava_on_walls(HELL)
    mc.make_level(HELL)
