#!/usr/bin/env python3
"""Writes the fighter templates (assets/templates) and their animation controllers (assets/anims):
the enemies with their corpses and shots, and the four characters beside the knight.

The tuning lives in the tables below; re-running this script overwrites the generated files.
Every enemy walks on a round body (radius 5, so it slides past the seams between wall cells)
with four direction sensors 3 units out, which read the cell next to it: the forward box meets
a corridor's end wall only in the last cell, and the side boxes lead 3 units in the facing
direction so that they read a side opening while the enemy is still beside it. A contact
hitbox (`DamageCollider`) is a little larger than the body.
"""
import json
import os

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "assets")
TEMPLATES = os.path.join(ROOT, "templates")
ANIMS = os.path.join(ROOT, "anims")

# name: (class, art, health, speed, damage, kill_score, extra fields)
ENEMIES = {
    "Enemy_Skeleton": ("Enemy", "skeleton", 2, 20, 1, 2, {}),
    "Enemy_Muddy": ("Enemy_Muddy", "muddy", 3, 14, 1, 0,
                    {"mini_muddy_object": "Enemy_Muddy_Small", "mini_muddy_spawn_no": 3}),
    "Enemy_Muddy_Small": ("Enemy", "muddy_small", 1, 26, 0.5, 1, {}),
    "Enemy_Orc": ("Enemy_With_Weapon", "orc", 4, 22, 2, 4, {"weapon": "Weapon"}),
    "Enemy_Assassin": ("Enemy_Assasin", "assassin", 2, 24, 1, 3,
                       {"player_detect_center": "Eyes", "player_layermask": ["Player"],
                        "obstacle_layermasks": ["Wall"], "player_detect_radius": 88,
                        "projectile_object": "Projectile_Arrow", "attack_cool_down": 2.5}),
    "Enemy_Zombie": ("Enemy_Zombie", "zombie", 3, 12, 1, 3,
                     {"spawn_object": "Gas_Cloud", "min_spawn_duration": 4, "max_spawn_duration": 7}),
    "Enemy_Shaman": ("Enemy_OrcShaman", "shaman", 3, 16, 1, 4,
                     {"weapon": "Weapon", "goblin_object": "Enemy_Goblin"}),
    "Enemy_Goblin": ("Enemy", "goblin", 1, 30, 0.5, 1, {}),
    "Enemy_Necro": ("Enemy_Necro", "necro", 4, 14, 2, 5,
                    {"damage_collider": "Area", "min_attack_time": 2.0, "max_attack_time": 4.0,
                     "attack_wait_time": 1.2}),
}

# name: (class, health, speed, damage, pain sound number, weapon box (position, size), extra)
# Balanced with tools/balance/balance.py against the knight (assets/templates/knight.json: 10
# health, speed 72), so that no character's median score runs away from another's in any level:
# the samurai's black phase and the holypig's hurt bonus are worth several points of health,
# and the wizard's shots kill from afar (and score their kills), so those three carry less
# health than the knight; the holypig also walks slower. The lizard, the knight's match but for
# a longer blade and quicker feet, scored lowest of all in Hell with the knight's 10: it has 11.
# A point of health moves a character's median score by a fifth or more; its speed far less.
# The holypig's hurt bonus stops at 2.5 (3 made it the castle's runaway): against the enemies'
# whole-point health (4 at most) a 2.5 blow fells what a 2 does; only 3 fells a three-health
# enemy in one blow.
CHARACTERS = {
    "lizard": ("Player", 11, 75, 1, 2, ([15, 7], [22, 10]), {}),
    "wizard": ("Player_Wizard", 8, 68, 1, 3, ([9, 7], [10, 14]),
               {"projectile_object": "Projectile_Fireball", "projectile_spawn_pos": "Cast",
                "attack_cooldown": 0.4}),
    "samurai": ("Player_Samurai", 8, 76, 1, 4, ([12, 7], [18, 18]),
                {"visible_time": 8, "invisible_time": 2}),
    "holypig": ("Player_HolyPig", 8, 56, 1, 5, ([11, 7], [16, 18]), {"max_damage": 2.5}),
}


def write(folder, name, data):
    with open(os.path.join(folder, name + ".json"), "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def ev(frame, function, param=""):
    return {"frame": frame, "function": function, "param": param}


def fighter_transitions():
    return [
        {"from": "any", "to": "hit", "trigger": "hit"},
        {"from": "idle", "to": "attack", "trigger": "attack"},
        {"from": "run", "to": "attack", "trigger": "attack"},
        {"from": "idle", "to": "run", "flag": "run", "value": True},
        {"from": "run", "to": "idle", "flag": "run", "value": False},
        {"from": "attack", "to": "run", "at_end": True, "flag": "run", "value": True},
        {"from": "attack", "to": "idle", "at_end": True},
        {"from": "hit", "to": "run", "at_end": True, "flag": "run", "value": True},
        {"from": "hit", "to": "idle", "at_end": True},
    ]


def enemy_anims(name, cls, art):
    armed = cls in ("Enemy_With_Weapon", "Enemy_OrcShaman")
    # The necro's latch belongs to its area cycle; its clips leave it alone.
    rearm = cls != "Enemy_Necro"
    attack_end = [ev(2, "Set_Is_Attacking", "false")]
    if rearm:
        attack_end.append(ev(2, "Set_Attacked", "false"))
    if armed:
        attack_end.append(ev(2, "SetWeapon", "false"))
    # A hit cuts an attack short: the hit clip ends it in its place.
    hit_events = [ev(0, "Set_Is_Attacking", "false")]
    if rearm:
        hit_events.append(ev(0, "Set_Attacked", "false"))
    if armed:
        # The shaman shows its weapon when hit (it strikes back); it goes at the hit's end.
        hit_events.append(ev(1, "SetWeapon", "false"))
    write(ANIMS, art, {
        "clips": {
            "idle": {"frames": [f"{art}_idle_1", f"{art}_idle_2"], "fps": 3, "loop": True},
            "run": {"frames": [f"{art}_run_{i}" for i in range(1, 5)], "fps": 8, "loop": True},
            "attack": {"frames": [f"{art}_attack_{i}" for i in range(1, 4)], "fps": 8, "loop": False,
                       "events": attack_end},
            "hit": {"frames": [f"{art}_hit_1", f"{art}_idle_1"], "fps": 6, "loop": False, "events": hit_events},
        },
        "default": "idle",
        "transitions": fighter_transitions(),
    })
    if cls == "Enemy_Muddy":
        return  # it splits instead of falling
    write(ANIMS, art + "_death", {
        "clips": {"death": {"frames": [f"{art}_death_{i}" for i in range(1, 4)], "fps": 8, "loop": False}},
        "default": "death",
        "transitions": [],
    })


def sensor(letter, pos):
    return {"name": "Dir_" + letter.upper(), "position": pos,
            "components": [{"type": "DirectionCheck", "direction_char": letter, "my_enemy": ".",
                            "wall_layermask": ["Wall"], "path_layermask": ["Floor"]}]}


def hitbox(name, pos, size, active=True, sprite=None, light=None, circle=None):
    comps = []
    if sprite:
        comps.append({"type": "SpriteRenderer", "sprite": sprite[0], "color": sprite[1], "order": sprite[2]})
    if light:
        comps.append({"type": "Light2D", "radius": light[0], "intensity": light[1], "color": light[2]})
    if circle:
        comps.append({"type": "CircleCollider", "radius": circle, "isTrigger": True})
    else:
        comps.append({"type": "BoxCollider", "size": size, "isTrigger": True})
    comps.append({"type": "DamageCollider", "my_enemy": "."})
    return {"name": name, "active": active, "layer": "Enemy", "position": pos, "components": comps}


def enemy_template(name, cls, art, health, speed, damage, score, extra):
    fields = {"type": cls, "max_entity_health": health, "entity_speed": speed, "entity_damage": damage,
              "kill_score": score, "dir_a": "Dir_A", "dir_d": "Dir_D"}
    if cls != "Enemy_Muddy":
        fields["blood_object"] = "Blood_" + name[len("Enemy_"):]
    fields.update(extra)
    children = [sensor("w", [3, 3]), sensor("a", [-3, 0]), sensor("s", [3, -3]), sensor("d", [3, 0]),
                hitbox("Hitbox", [0, 3], [14, 13])]
    if cls == "Enemy_With_Weapon":
        children.append(hitbox("Weapon", [12, 6], [12, 14], active=False,
                               sprite=("dust_2", "#e8d8b0c0", 11)))
    if cls == "Enemy_OrcShaman":
        children.append(hitbox("Weapon", [9, 10], [18, 18], active=False,
                               sprite=("glow_dot", "#7cff6ad0", 11), light=(28, 0.9, "#60ff60ff")))
    if cls == "Enemy_Assasin":
        children.append({"name": "Eyes", "position": [0, 10]})
    if cls == "Enemy_Necro":
        children.append(hitbox("Area", [0, 4], None, active=False, sprite=("necro_area", "#ffffffc0", 2),
                               light=(40, 0.8, "#b070ffff"), circle=21))
    return {
        "name": name, "tag": "Enemy", "layer": "Enemy",
        "components": [
            {"type": "SpriteRenderer", "sprite": f"{art}_idle_1", "order": 9},
            {"type": "Body", "bodyType": "Dynamic"},
            {"type": "CircleCollider", "radius": 5, "offset": [0, 1]},
            {"type": "Animator", "controller": art},
            fields,
        ],
        "children": children,
    }


def corpse_template(name, art):
    return {"name": "Blood_" + name[len("Enemy_"):],
            "components": [{"type": "SpriteRenderer", "sprite": f"{art}_death_1", "order": 3},
                           {"type": "Animator", "controller": art + "_death"},
                           {"type": "Quality_Detail", "min_quality": 3}]}


# Frames a second of each character's attack clip (the wizard's cast sets how fast it shoots).
ATTACK_FPS = {"wizard": 9}


def character_anims(name, cls):
    p = name
    attack = [ev(1, "SetWeapon", "true"), ev(2, "PlayAttackSound"), ev(4, "SetWeapon", "false"),
              ev(4, "Set_Attacked", "false"), ev(4, "Set_Is_Attacking", "false")]
    hit = [ev(0, "SetWeapon", "false"), ev(0, "Set_Attacked", "false"), ev(0, "Set_Is_Attacking", "false")]
    if cls == "Player_Wizard":
        # The fireball leaves the staff in the third frame; the cooldown re-arms the latch.
        attack = [ev(1, "SetWeapon", "true"), ev(2, "SpawnProjectile"), ev(2, "PlayAttackSound"),
                  ev(4, "SetWeapon", "false"), ev(4, "Set_Is_Attacking", "false")]
        hit = [ev(0, "SetWeapon", "false"), ev(0, "Set_Is_Attacking", "false")]
    write(ANIMS, name, {
        "clips": {
            "idle": {"frames": [f"{p}_idle_{i}" for i in range(1, 5)], "fps": 6, "loop": True},
            "run": {"frames": [f"{p}_run_{i}" for i in range(1, 7)], "fps": 12, "loop": True},
            "attack": {"frames": [f"{p}_attack_{i}" for i in range(1, 6)], "fps": ATTACK_FPS.get(name, 14), "loop": False,
                       "events": attack},
            "hit": {"frames": [f"{p}_hit_1", f"{p}_hit_2"], "fps": 10, "loop": False, "events": hit},
        },
        "default": "idle",
        "transitions": fighter_transitions(),
    })


def character_template(name, cls, health, speed, damage, pain, weapon_box, extra):
    fields = {"type": cls, "max_entity_health": health, "entity_speed": speed, "entity_damage": damage,
              "blood_object": "Blood_Player", "weapon": "Weapon", "light2d": "Light", "shadow": "Shadow",
              "pain_audio_index": pain}
    fields.update(extra)
    children = [
        {"name": "Weapon", "active": False, "layer": "Player", "position": weapon_box[0],
         "components": [{"type": "Weapon"}, {"type": "BoxCollider", "size": weapon_box[1], "isTrigger": True}]},
        {"name": "Light", "position": [0, 8],
         "components": [{"type": "Light2D", "radius": 72, "intensity": 0.9, "color": "#ffe0b0ff"}]},
        {"name": "Shadow"},
    ]
    if cls == "Player_Wizard":
        # Close enough to the middle that a shot straight up or down a corridor clears its walls
        # and meets an enemy in the wizard's own column.
        children.append({"name": "Cast", "position": [4, 9]})
    return {
        "name": name, "tag": "Player", "layer": "Player",
        "components": [
            {"type": "SpriteRenderer", "sprite": f"{name}_idle_1", "order": 10},
            {"type": "Body", "bodyType": "Dynamic"},
            {"type": "BoxCollider", "size": [10, 8], "offset": [0, 3]},
            {"type": "Animator", "controller": name},
            fields,
        ],
        "children": children,
    }


def shots():
    write(TEMPLATES, "Projectile_Fireball", {
        "name": "Projectile_Fireball", "layer": "PlayerShot",
        "components": [
            {"type": "SpriteRenderer", "sprite": "fireball_1", "order": 12},
            {"type": "Animator", "controller": "fireball"},
            {"type": "Body", "bodyType": "Kinematic"},
            {"type": "CircleCollider", "radius": 3, "isTrigger": True},
            {"type": "Light2D", "radius": 32, "intensity": 0.9, "color": "#ff9040ff"},
            {"type": "Projectile", "projectile_speed": 160},
        ]})
    write(ANIMS, "fireball", {
        "clips": {"fly": {"frames": ["fireball_1", "fireball_2", "fireball_3"], "fps": 12, "loop": True}},
        "default": "fly", "transitions": []})
    write(TEMPLATES, "Projectile_Arrow", {
        "name": "Projectile_Arrow", "layer": "Enemy",
        "components": [
            {"type": "SpriteRenderer", "sprite": "arrow", "order": 12},
            {"type": "Body", "bodyType": "Kinematic"},
            {"type": "BoxCollider", "size": [6, 3], "isTrigger": True},
            {"type": "Projectile_Enemy", "projectile_speed": 110},
        ]})


def main():
    for name, (cls, art, health, speed, damage, score, extra) in ENEMIES.items():
        write(TEMPLATES, name, enemy_template(name, cls, art, health, speed, damage, score, extra))
        enemy_anims(name, cls, art)
        if cls != "Enemy_Muddy":
            write(TEMPLATES, "Blood_" + name[len("Enemy_"):], corpse_template(name, art))
    for name, (cls, health, speed, damage, pain, box, extra) in CHARACTERS.items():
        write(TEMPLATES, name, character_template(name, cls, health, speed, damage, pain, box, extra))
        character_anims(name, cls)
    shots()


if __name__ == "__main__":
    main()
