#!/usr/bin/env python3
"""Regenerate the sprite sheets in assets/sprites from the art sources here.

  python3 tools/pixelart/build.py              # write PNG + JSON sheets
  python3 tools/pixelart/build.py --preview /tmp/pixelart
                                               # also write x6 previews and test maps
"""
import argparse
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pa          # noqa: E402
import dungeon     # noqa: E402
import props       # noqa: E402
import knight      # noqa: E402
import fx          # noqa: E402
import ui          # noqa: E402
import heroes      # noqa: E402
import enemies     # noqa: E402
import traps       # noqa: E402
import store       # noqa: E402
import menu        # noqa: E402
import warcamp     # noqa: E402
import hell        # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "chunks"))
import make_chunks  # noqa: E402

ROOT = os.path.abspath(os.path.join(pa.HERE, "..", ".."))
OUT = os.path.join(ROOT, "assets", "sprites")

# 12x8 corridor used to check that the cells tile and read; one char per cell: '#' wall (its
# tile chosen by its neighbours, as the chunk maps do), 'W' breakable wall, 'U' wall block,
# 'R' the start rune, 'V' void, letters floor looks.
TEST_MAP = [
    "####aa######",
    "####aa######",
    "abcdaaaW3aab",
    "afRaeb#Bcdeg",
    "cba#dUb#afca",
    "eab#agbcbaca",
    "####UTUU####",
    "VVVVVVVVVVVV",
]
CELL = {
    "W": "wall_break_1", "B": "wall_break_2", "3": "wall_break_3", "U": "wall_block",
    "T": "wall_2", "R": "start_rune", "V": "void",
    "a": "floor_1", "b": "floor_2", "c": "floor_3", "d": "floor_4", "e": "floor_5",
    "f": "floor_6", "g": "wall_rubble",
}


def test_map_cell(i, j):
    ch = TEST_MAP[j][i]
    if ch != "#":
        return CELL[ch]

    def is_wall(c, r):
        if not 0 <= r < len(TEST_MAP) or TEST_MAP[r][min(max(c, 0), len(TEST_MAP[0]) - 1)] == "V":
            return True
        return TEST_MAP[r][min(max(c, 0), len(TEST_MAP[0]) - 1)] == "#"
    return make_chunks.wall_tile(is_wall, i, j)[0]


# sheets with no test-map preview of their own, written in this order
EXTRA_SHEETS = [fx, ui] + heroes.SHEETS + [enemies, traps, menu, store]
# the other levels: their cells and their props, each with a test map of its own
LEVEL_SHEETS = [warcamp, hell]
LEVEL_MAP = [
    "####aa######",
    "####aa######",
    "abcdaaaW3aab",
    "afRaeb#BLdeg",
    "cba#dUb#Lfca",
    "eab#agbcbaca",
    "####UTUU####",
    "############",
]


def compose_level_map(mod, cells, props):
    """The level's cells on a test corridor, walls chosen by their neighbours as in its maps,
    with its breakable walls, blocks and props, to judge floor against wall."""
    p = mod.PREFIX
    looks = {"a": "_floor_1", "b": "_floor_2", "c": "_floor_3", "d": "_floor_4", "e": "_floor_5",
             "f": "_floor_6", "g": "_floor_1", "R": "_floor_1", "T": "_wall_2"}
    objects = {"W": p + "_break_1", "B": p + "_break_2", "3": p + "_break_3", "U": p + "_block", "R": p + "_start"}

    def is_wall(c, r):
        if not 0 <= r < len(LEVEL_MAP):
            return True
        return LEVEL_MAP[r][min(max(c, 0), len(LEVEL_MAP[0]) - 1)] in "#L"

    cv = pa.Canvas(16 * len(LEVEL_MAP[0]), 16 * len(LEVEL_MAP))
    for j, row in enumerate(LEVEL_MAP):
        for i, ch in enumerate(row):
            if ch == "#":
                name = make_chunks.wall_tile(is_wall, i, j, p + "_wall_top", p + "_wall_face", p + "_wall_1")[0]
            elif ch == "L":
                name = mod.FIXTURE
            else:
                name = p + looks.get(ch, "_floor_1")
            cv.blit(cells[name], i * 16, j * 16)
            if ch not in "#L" and j > 0 and LEVEL_MAP[j - 1][i] == "#":
                cv.blit(cells[p + "_shadow"], i * 16, j * 16)
    for j, row in enumerate(LEVEL_MAP):
        for i, ch in enumerate(row):
            if ch in objects:
                cv.blit(props[objects[ch]], i * 16, j * 16)
    names = [n for n in props if not n.startswith(p + "_")]
    for k, (x, y) in enumerate(((48, 48), (96, 64), (144, 32), (176, 80), (16, 80), (120, 48))):
        cv.blit(props[names[k % len(names)]], x, y)
    return cv


def compose_test_map(sprites, extra=None):
    cv = pa.Canvas(16 * len(TEST_MAP[0]), 16 * len(TEST_MAP))
    # floors first, then walls (whose faces cast their shadow on the floor below), as in a level
    for walls in (False, True):
        for j, row in enumerate(TEST_MAP):
            for i in range(len(row)):
                name = test_map_cell(i, j)
                if name.startswith("wall_") and name != "wall_rubble":
                    if walls:
                        cv.blit(sprites[name], i * 16, j * 16)
                    elif row[i] != "#":
                        cv.blit(sprites["floor_1"], i * 16, j * 16)
                elif not walls:
                    cv.blit(sprites[name], i * 16, j * 16)
    if extra:
        extra(cv)
    return cv


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--preview", metavar="DIR", help="write x6 previews into DIR")
    ap.add_argument("--out", default=OUT)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    if args.preview:
        os.makedirs(args.preview, exist_ok=True)

    dsheet = dungeon.build()
    dsheet.write(args.out, args.preview)
    cells = {n: c for n, c, _ in dsheet.items}
    pa.write_png(os.path.join(args.out, "dungeon_tiles.png"), dungeon.editor_sheet(cells))
    if args.preview:
        m = compose_test_map(cells)
        pa.write_png(os.path.join(args.preview, "testmap_x6.png"), m.scaled(6))
        pa.write_png(os.path.join(args.preview, "testmap_x3.png"), m.scaled(3))
    psheet = props.build()
    psheet.write(args.out, args.preview)
    ksheet = knight.build()
    ksheet.write(args.out, args.preview)
    extra = {}
    for mod in EXTRA_SHEETS:
        sh = mod.build()
        sh.write(args.out, args.preview)
        extra.update({n: c for n, c, _ in sh.items})
    for mod in LEVEL_SHEETS:
        cells_sheet, props_sheet = mod.build(), mod.build_props()
        cells_sheet.write(args.out, args.preview)
        props_sheet.write(args.out, args.preview)
        if args.preview:
            m = compose_level_map(mod, {n: c for n, c, _ in cells_sheet.items},
                                  {n: c for n, c, _ in props_sheet.items})
            pa.write_png(os.path.join(args.preview, mod.__name__ + "_map_x4.png"), m.scaled(4))
    if args.preview:
        p = {n: c for n, c, _ in psheet.items}
        k = {n: c for n, c, _ in ksheet.items}

        def dress(cv):
            # props and the knight placed on the test corridor, to judge them in context
            for name, x, y in (("torch_1", 16, 16), ("torch_3", 112, 16), ("torch_2", 176, 16),
                               ("cobweb", 0, 32), ("barrel", 160, 32), ("crate", 144, 32),
                               ("skull", 48, 80), ("bones", 96, 64), ("candles", 128, 80),
                               ("chest_closed", 112, 48), ("chest_open_3", 144, 64),
                               ("coin_1", 84, 52), ("coin_2", 92, 56), ("coin_4", 100, 52),
                               ("elixir_health", 60, 54), ("elixir_speed", 70, 70),
                               ("elixir_power", 164, 72), ("blood_2", 64, 64)):
                cv.blit(p[name], x, y)
            cv.blit(k["knight_idle_1"], 36, 52)
            cv.blit(k["knight_attack_3"], 150, 78)
        scene = compose_test_map(cells, dress)
        pa.write_png(os.path.join(args.preview, "scene_x4.png"), scene.scaled(4))

        def cast(cv):
            # the other characters, enemies and traps on the same corridor
            for name, x, y in (("lava_1", 32, 64), ("lava_2", 48, 64), ("spike_4", 80, 32),
                               ("spike_1", 96, 32), ("pit_3", 128, 80), ("mimic_open_2", 160, 48),
                               ("necro_area", 152, 56), ("gas_2", 96, 70),
                               ("lizard_idle_1", 20, 28), ("wizard_attack_3", 40, 40),
                               ("samurai_run_2", 68, 52), ("holypig_attack_3", 100, 46),
                               ("skeleton_run_1", 136, 28), ("assassin_idle_1", 150, 40),
                               ("arrow", 136, 52), ("muddy_idle_1", 120, 62), ("muddy_small_run_2", 112, 70),
                               ("necro_idle_1", 168, 60), ("orc_attack_2", 20, 74), ("shaman_idle_1", 60, 76),
                               ("goblin_run_3", 80, 84), ("zombie_run_1", 160, 76),
                               ("fireball_2", 74, 46), ("dust_2", 64, 66)):
                cv.blit(extra[name], x, y)
        pa.write_png(os.path.join(args.preview, "cast_x4.png"), compose_test_map(cells, cast).scaled(4))
    print("wrote sheets to", args.out)


if __name__ == "__main__":
    main()
