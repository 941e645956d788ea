#!/usr/bin/env python3
"""Writes the seed corpus of the controller-model fuzzer (fuzz/corpus/).

Each seed is a sequence of records in the format of model_fuzz_entry.h:
start-up, shapes, text, a picture stream, block transfers, cursors and PIP
windows, and a few bytes of noise.
"""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))


class Seq:
    def __init__(self):
        self.b = bytearray()

    def cmd(self, r):
        self.b += bytes([0, r & 0xFF])

    def data(self, v):
        self.b += bytes([1, v & 0xFF])

    def word(self, v):
        self.b += bytes([2, v & 0xFF, (v >> 8) & 0xFF])

    def status(self):
        self.b += bytes([3])

    def read(self):
        self.b += bytes([4])

    def reset(self):
        self.b += bytes([5])

    def wait(self, n):
        self.b += bytes([6, n & 0xFF])

    def render(self):
        self.b += bytes([0x0F])

    def burst(self, v, k):  # 64k + 1 writes
        self.b += bytes([7 | (k << 4), v & 0xFF, (v >> 8) & 0xFF])

    def wr(self, r, v):
        self.cmd(r)
        self.data(v)

    def wr16(self, r, v):
        self.wr(r, v)
        self.wr(r + 1, v >> 8)

    def xy(self, r, x, y):
        self.wr16(r, x)
        self.wr16(r + 2, y)

    def rmw(self, r, clear, setb):
        self.cmd(r)
        self.read()
        self.data(setb)  # the fuzzer's value need not follow the read


def bringup(s):
    s.reset()
    for _ in range(3):
        s.status()
    s.wr(0x01, 0x80)
    for r, v in [(5, 0xCA), (7, 0xCA), (9, 0xCA), (6, 0x5A), (8, 0xC8), (10, 0xC8)]:
        s.wr(r, v)
    s.wr(0, 0x80)
    for r, v in [(0xE0, 0x20), (0xE1, 3), (0xE2, 0x0B), (0xE3, 3), (0xE4, 1)]:
        s.wr(r, v)
    s.status()
    s.wr(0x01, 0x91)
    s.wr(0x02, 0x40)
    s.wr(0x12, 0xC0)
    s.wr(0x5E, 0x01)


def main():
    out = os.path.join(HERE, "corpus")
    os.makedirs(out, exist_ok=True)
    seeds = {}

    s = Seq()
    bringup(s)
    s.wr(0x00, 0x01)
    s.read()
    s.read()
    for v in (0x01, 0x81, 0x00, 0x82, 0x00, 0x83, 0x00):
        s.wr(0xDF, v)
        s.status()
    seeds["startup"] = s

    s = Seq()
    bringup(s)
    s.wr(0xD2, 0xF8)
    s.xy(0x68, 0, 0)
    s.xy(0x6C, 320, 240)
    s.wr(0x76, 0xE0)
    s.status()
    for code in (0x80, 0xC0, 0x90, 0x91, 0xD2, 0xD3, 0xA0, 0xB0, 0xF0):
        s.xy(0x7B, 100, 80)
        s.xy(0x77, 40, 25)
        s.xy(0x68, 10, 10)
        s.xy(0x6C, 200, 150)
        s.wr(0x76, code)
        s.status()
    s.xy(0x70, 300, 5)
    for code in (0x80, 0x82, 0xA2, 0x8D, 0xA7, 0x8F, 0xA9):
        s.wr(0x67, code)
        s.status()
    s.xy(0x7B, 0xFFF0, 0x8000)
    s.xy(0x77, 0xFFFF, 0xFFFF)
    s.wr(0x76, 0xC0)
    s.render()
    seeds["shapes"] = s

    s = Seq()
    bringup(s)
    s.wr(0x03, 0x04)
    for cc, cd in ((0x00, 0x00), (0x10, 0xC5), (0x20, 0x8F), (0x80, 0x80)):
        s.wr(0xCC, cc)
        s.wr(0xCD, cd)
        s.wr(0xD0, 3)
        s.wr(0xD1, 2)
        s.xy(0x63, 5, 7)
        s.cmd(0x04)
        for ch in b"PWM TEST \xc9\x80\x01\x81":
            s.data(ch)
            s.status()
        s.word(0x8123)
    s.wr(0x03, 0x00)
    seeds["text"] = s

    s = Seq()
    bringup(s)
    s.xy(0x56, 20, 10)
    s.xy(0x5A, 100, 60)
    s.xy(0x5F, 20, 10)
    s.cmd(0x04)
    s.burst(0xF800, 15)
    s.burst(0x07E0, 15)
    for d in (0x02, 0x04, 0x06):
        s.wr(0x02, 0x40 | d)
        s.cmd(0x04)
        s.burst(0x1234, 2)
    for fmt in (0x00, 0x80, 0xC0):
        s.wr(0x02, fmt)
        s.cmd(0x04)
        s.burst(0x5555, 1)
    s.wr(0x01, 0x90)
    s.wr(0x5E, 0x05)
    s.xy(0x5F, 0xFFF0, 0xFFFF)
    s.cmd(0x04)
    s.burst(0xAAAA, 3)
    s.render()
    seeds["stream"] = s

    s = Seq()
    bringup(s)
    for op, rop in ((0, 12), (4, 0), (8, 15), (9, 15)):
        s.wr(0x92, 0x25)
        s.xy(0xA7 - 0, 0, 0)
        s.wr16(0xAB, 320)
        s.xy(0xAD, 10, 10)
        s.xy(0xB1, 20, 3)
        s.wr(0x91, (rop << 4) | op)
        s.wr(0x90, 0x10)
        s.cmd(0x04)
        for i in range(60):
            s.word(i * 0x111)
        s.status()
    seeds["bte_host"] = s

    s = Seq()
    bringup(s)
    for op in (2, 5, 6, 7, 10, 12, 14, 15, 1, 3, 11, 13):
        s.wr(0x92, 0x35 if op != 14 else 0x15)
        s.wr16(0x97, 64)
        s.xy(0x99, 3, 3)
        s.wr16(0xA1, 64)
        s.wr16(0xAB, 320)
        s.xy(0xAD, 40, 40)
        s.xy(0xB1, 50, 30)
        s.wr(0xB5, 0x80)
        s.wr(0x91, 0x70 | op)
        s.wr(0x90, 0x11)
        s.status()
        s.wait(4)
    seeds["bte_memory"] = s

    s = Seq()
    bringup(s)
    s.wr(0x03, 0x02)
    s.wr(0x3C, 0x08)
    s.cmd(0x04)
    for i in range(256):
        s.data(i)
    s.wr(0x03, 0x03)
    s.cmd(0x04)
    s.burst(0x1F1F, 3)
    s.wr(0x03, 0x00)
    s.wr(0x3C, 0x1B)
    s.xy(0x40, 300, 220)
    for sel in (0x04, 0x14):
        s.wr(0x10, 0xC4 | sel)
        s.xy(0x2A, 10, 10)
        s.xy(0x38, 100, 80)
        s.wr16(0x32, 320)
    s.wr(0x11, 0x06)
    s.wr(0x12, 0xF5)
    s.render()
    s.wr(0x12, 0xE0)
    s.render()
    seeds["display"] = s

    s = Seq()
    bringup(s)
    for r, v in ((0x85, 0x08), (0x84, 0), (0x8E, 50), (0x8F, 0), (0x8C, 10), (0x8D, 0), (0x86, 0x10)):
        s.wr(r, v)
    seeds["pwm"] = s

    rnd = random.Random(560)
    for k in range(4):
        s = Seq()
        s.b += bytes(rnd.randrange(256) for _ in range(600))
        seeds[f"noise{k}"] = s

    for name, seq in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes(seq.b))
    print(f"{len(seeds)} seeds in {out}")


if __name__ == "__main__":
    main()
