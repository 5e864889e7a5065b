#!/usr/bin/env python3
"""Writes the seed corpus of packets_fuzz: real packet sequences of a central
unit and the keypad operations a user makes, in the target's record format
(see packets_fuzz.cpp). Run from anywhere; rewrites corpus/packets_fuzz/."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "packets_fuzz")

OP = dict(KEY=0, SOURCE_KEY=1, STEP=2, SOFTKEY=3, COMMAND_2D=4, TIMER=5, SETUP=6, AMPLIFIER=7, SOURCE=8,
          MENU=9, RESTART_POLLS=10, START_PARTNER_POLL=11, POWER=12, SELECT_ROOM=13, TOUCH=14, CHAR=15,
          GET_POWER=16, SYSTEM_OFF=17, PARTY=18, SELECT_ROOM_BY_NAME=19, TICK=20, APPLY_ROOM_TYPE=21,
          FIND_ROOM=22, GET_ROOM=23, GET_ROOM_TYPE=24, GET_ROOM_ADDRESS=25, PAINT=26, ZOOM=27, LOCAL=28,
          COPY=29, SET_COLORS=30)


def pkt(*parts, fill=0):
    b = b"".join(bytes([p]) if isinstance(p, int) else (p.encode("latin-1") if isinstance(p, str) else p)
                 for p in parts)
    b = (b + b"\0" if fill == 0 else b)[:255]
    return bytes([0, len(b), fill]) + b


def op(name, p1=0, p2=0):
    if name in ("SELECT_ROOM_BY_NAME", "FIND_ROOM"):
        t = p1.encode("latin-1")
        return bytes([0x80 | OP[name], len(t)]) + t
    return bytes([0x80 | OP[name]]) + struct.pack("<hh", p1, p2)


def ticks(n):
    return op("TICK") * n


def group(cmd, *data, a=0xFF, b=0xFF, fill=0):
    return pkt(a, b, cmd, *data, fill=fill)


def system(cmd, *data):
    return pkt(0x7F, 0xFF, cmd, *data)


def room_status(addr, power, local=0, volume=20, balance=0, bass=0, treble=0, source=0, mute=0):
    return group(0xA3, addr, power, local, volume, balance, bass, treble, source, mute)


def soft_keys():
    labels = ["Tuner", "CD", "Radio 1", "Radio 2", "Up", "Down", "Back", "Menu"]
    out = group(0x89)
    for n, label in enumerate(labels, 1):
        out += group(0x80, n, 0x30 + n, 0x30 + n if n > 4 else 0, 0x14, n, 0x3B + n, label)
    return out


seeds = {
    "rooms": b"".join([group(0x83, i, 1 if i % 5 else 2, "Room %d" % i) for i in range(1, 33)])
    + op("SELECT_ROOM_BY_NAME", "Room 7") + op("FIND_ROOM", "Room 12") + op("SELECT_ROOM", 12)
    + op("APPLY_ROOM_TYPE") + op("GET_ROOM_TYPE", 5),
    "wanted_room": op("SELECT_ROOM_BY_NAME", "Kitchen") + group(0x83, 1, 1, "Hall")
    + group(0x83, 2, 1, "Kitchen") + group(0x83, 32, 0, "") + op("GET_ROOM"),
    "room_status": op("SELECT_ROOM", 3) + room_status(0x12, 1, volume=25) + room_status(0x12, 1, mute=1)
    + room_status(0x12, 0) + room_status(0x13, 1) + op("GET_POWER"),
    "page": soft_keys() + group(0x82, 22, "Tuner") + group(0x82, 11, "FM 98.4\x01Tuned")
    + group(0x82, 41, 7) + group(0x82, 111, 25) + group(0x81, 0x30, 0x45) + group(0x85, 0x21, 0x4A, 11, 19)
    + group(0x86, 0x33, 0x48) + room_status(0x00, 1) + op("SOFTKEY", 0) + op("SOFTKEY", 5, 1)
    + op("STEP", 1) + op("STEP", -1) + op("TOUCH", 80, 52) + op("CHAR", 0xE9) + group(0x89) + op("STEP", 1),
    "scroll": group(0x87, 73, 2, 1, "Now: ") + group(0x88, 73, "A very long title that needs to scroll by")
    + group(0x87, 11, 1, 0, "") + group(0x88, 11, "Another long line of text here")
    + group(0x87, 12, 3, 0, "> ") + group(0x88, 12, "Third") + group(0x87, 13, 1, 1, "")
    + group(0x88, 13, "Fourth scrolling text in the list") + ticks(40) + group(0x82, 73, "stop") + ticks(5),
    "long_text": group(0x9F, 1, "First part, ") + group(0x9F, 1, "second part, ") + group(0x9F, 0, "last.")
    + group(0x9F, 1, "dropped") + group(0x9F, 0xFF, "") + group(0x9F, 0, "alone"),
    "power": room_status(0x00, 1) + system(0x12, 0x00) + system(0x12, 0x01) + op("SELECT_ROOM", 9)
    + room_status(0x20, 1, local=1) + system(0x12, 0x00) + op("POWER", 1) + op("POWER", 0) + op("SYSTEM_OFF"),
    "polls": ticks(12) + system(0x07) + system(0x02) + group(0xF6, b=0x05) + op("START_PARTNER_POLL") + ticks(12)
    + pkt(0x05, 0xFF, 0x34) + op("SELECT_ROOM", 4) + ticks(12) + pkt(0x13, 0xFF, 0x23) + op("RESTART_POLLS")
    + ticks(12),
    "marks": op("SELECT_ROOM", 3) + group(0xF3, 0x01, 0x04, 0, 0, 0x80) + group(0x82, 123, "Kitchen")
    + group(0x82, 123, "\xe0 Kitchen and Bathroom") + op("SELECT_ROOM", 0) + group(0x82, 123, "\xe0"),
    "local_pages": op("SELECT_ROOM", 3) + room_status(0x12, 1) + op("AMPLIFIER") + op("SOFTKEY", 0)
    + op("SOFTKEY", 0, 1) + group(0xFB) + group(0xF0, "Tuner") + op("SOFTKEY", 1) + system(0x03, 0x02)
    + op("LOCAL") + room_status(0x12, 1, local=1, source=1) + system(0x03, 0x02),
    "menus": op("MENU") + ticks(2) + op("SOURCE") + op("TIMER") + op("SETUP") + op("COMMAND_2D")
    + op("SELECT_ROOM", 20) + room_status(0x33, 0, local=1) + op("MENU") + ticks(12) + op("SOURCE"),
    "network": system(0x09, 12, 0x13, 192, 168, 1, 20) + system(0x09, 12, 0x47, 255, 255, 255, 255)
    + system(0x09, 12, 0x00, 10, 0, 0, 1) + system(0x09, 11, 0x13, 1, 2, 3, 4) + op("GET_ROOM_ADDRESS", 4)
    + op("GET_ROOM_ADDRESS", 33),
    "texts": group(0xF0, "Caf\x82") + group(0xF1, "Info \x9b") + system(0x14) + group(0xA2, 0x06)
    + group(0xF6, b=0x09) + op("PARTY", 0) + op("PARTY", 3),
    "keys": op("SOURCE_KEY", 7, 1) + op("KEY", 13, 1) + op("KEY", 13, 0) + op("SELECT_ROOM", 2)
    + op("KEY", 5, 1) + op("STEP", 1) + op("LOCAL"),
    "touch": room_status(0x00, 1) + group(0x85, 0x21, 0x4A, 11, 19) + op("TOUCH", 121, 76)
    + op("TOUCH", 121, 43) + op("TOUCH", 300, 300) + op("TOUCH", -1, -1) + group(0x85, 0x22, 0x4B, 1, 8)
    + op("TOUCH", 60, 41) + group(0x85, 0x23, 0x00, 11, 19) + op("TOUCH", 121, 76),
    "open_texts": group(0xF0, "A" * 253, fill=0x41) + group(0x83, 2, 1, "N" * 251, fill=0x4E)
    + group(0x9F, 1, "x" * 252, fill=0x78) * 5 + group(0x9F, 0, "", fill=0x78)
    + group(0x82, 123, "\xe0" * 252, fill=0xE0) + group(0x87, 73, 1, 1, "p" * 252, fill=0x70)
    + group(0x88, 73, "t" * 252, fill=0x74) + ticks(8),
    "hostile_indices": group(0x83, 0xFF, 1, "Nowhere") + group(0x80, 0, 1, 1, 1, 1, 0, "k")
    + group(0x80, 9, 1, 1, 1, 1, 0, "k") + op("SOFTKEY", 8) + op("SOFTKEY", -1) + op("SELECT_ROOM", 33)
    + op("SELECT_ROOM", -1) + op("GET_ROOM_TYPE", 1000) + op("SELECT_ROOM", 32) + group(0x82, 123, "x")
    + op("APPLY_ROOM_TYPE"),
}

os.makedirs(OUT, exist_ok=True)
for name in os.listdir(OUT):
    os.remove(os.path.join(OUT, name))
for name, data in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
print("wrote %d seeds to %s" % (len(seeds), OUT))
