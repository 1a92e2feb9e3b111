#!/usr/bin/env python3
"""Writes the WarCamp and Hell scenes from the DarkCastle scene.

Every level scene has one structure: the run, spawners, sounds, camera, start trigger, first
chunk and HUD of DarkCastle. A level differs only in the data below, so pause, game over, best
score, hints and HUD behave alike everywhere. Edit DarkCastle.json (or this table), then run
this script again.
"""
import copy
import json
import os

SCENES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "scenes")

LEVELS = {
    "WarCamp": {
        "title": "War Camp",
        "music": "Theme_WarCamp",
        "background": "#0b0806ff",
        # firelight over mud: warm and a little dim, so braziers and torches carry the scene
        "ambient": "#a08a78ff",
        "start_sprite": "wc_start",
        "first_chunk": "WarCamp_Start",
        "camera": {"initial_movement_speed": 20, "max_movement_speed": 56, "score_mudulo": 8},
        # the first room of WarCamp_Start: its middle row is walled off to the right, so the
        # player starts in the room and the rune stands at its right side
        "places": {"Spawn_Near": [40, 16], "Spawn_Far": [40, -16], "Start_Trigger": [88, 0]},
    },
    "Hell": {
        "title": "Hell",
        "music": "Theme_Hell",
        "background": "#0a0405ff",
        # red light everywhere; lava and hellfire add their own
        "ambient": "#b07a72ff",
        "start_sprite": "hl_start",
        "first_chunk": "Hell_Start",
        "camera": {"initial_movement_speed": 20, "max_movement_speed": 56, "score_mudulo": 9},
        "places": {"Spawn_Near": [40, 16], "Spawn_Far": [40, -16], "Start_Trigger": [88, 0]},
    },
}


def components(obj):
    for c in obj.get("components", []):
        yield c


def walk(objects):
    for o in objects:
        yield o
        yield from walk(o.get("children", []))


def make(base, name, data):
    scene = copy.deepcopy(base)
    scene["name"] = name
    found = set()
    for o in walk(scene["objects"]):
        if o.get("name") in data["places"]:
            # where the player starts and steps on the rune fits this level's first chunk
            o["position"] = list(data["places"][o["name"]])
            found.add(o["name"])
        for c in components(o):
            t = c.get("type")
            if t == "LevelManager":
                c["level_name"] = name
                found.add(t)
            elif t == "AudioManager":
                for a in c["audios"]:
                    if a["name"] == "Theme":
                        a["clip"] = data["music"]
                        found.add(t)
            elif t == "Camera":
                c["background"] = data["background"]
                found.add(t)
            elif t == "AmbientLight":
                c["color"] = data["ambient"]
                found.add(t)
            elif t == "CameraManager":
                c.update(data["camera"])
                found.add(t)
            elif t == "Label" and o.get("name") == "Level_Title_Text":
                # the level's name on the card the scene shows as it loads
                c["text"] = data["title"]
                found.add("title card")
            elif t == "SpriteRenderer" and c.get("sprite") == "start_rune":
                # the first level's start mark, wherever the scene draws it
                c["sprite"] = data["start_sprite"]
                found.add("start mark")
        if o.get("template") == "Chunk_Start":
            o["name"] = o["template"] = data["first_chunk"]
            found.add("first chunk")
    missing = ({"LevelManager", "AudioManager", "Camera", "AmbientLight", "CameraManager", "start mark",
                "first chunk", "title card"} | set(data["places"])) - found
    assert not missing, "DarkCastle.json lacks " + ", ".join(sorted(missing))
    return scene


def main():
    with open(os.path.join(SCENES, "DarkCastle.json")) as f:
        base = json.load(f)
    for name, data in LEVELS.items():
        with open(os.path.join(SCENES, name + ".json"), "w") as f:
            json.dump(make(base, name, data), f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
