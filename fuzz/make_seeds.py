#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets.

fuzz/corpus/: the controller model, records in the format of
model_fuzz_entry.h: start-up, shapes, text, a picture stream, block
transfers, cursors and PIP windows, and a few bytes of noise.
fuzz/corpus_script/: run scripts (script_fuzz_entry.h).
fuzz/corpus_eeprom/: EEPROM image files (eeprom_fuzz_entry.h).
fuzz/corpus_i2c/: master operations on both I2C buses (i2c_fuzz_entry.h).
fuzz/corpus_usart/: bytes into the console receiver (usart_fuzz_entry.h).
fuzz/corpus_elf/: small hand-made chip images (elf_fuzz_entry.h); the target
build's images join them when the corpus is replayed.
"""
import os
import random
import struct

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

    # The same shapes and text on the fuzz target's 64x48 reset panel, small
    # enough to run to their end inside its bound on the pixels an input
    # may visit (the seeds above are larger and end early).
    s = Seq()
    bringup(s)
    s.wr(0xD2, 0xF8)
    s.xy(0x56, 0, 0)
    s.xy(0x5A, 64, 48)
    for code in (0x80, 0xC0, 0x90, 0x91, 0x92, 0x93, 0xD0, 0xD1, 0xD2, 0xD3, 0xA0, 0xB0, 0xF0):
        s.xy(0x7B, 30, 20)
        s.xy(0x77, 12, 9)
        s.xy(0x68, 4, 4)
        s.xy(0x6C, 50, 40)
        s.wr(0x76, code)
        s.status()
    # Shapes that the window's edges cut.
    for cx, cy, rx, ry in ((2, 3, 10, 6), (60, 44, 9, 12), (32, -4, 40, 8), (-3, 24, 5, 30)):
        for code in (0x80, 0xC0, 0x90, 0xD1, 0xD2, 0xD3):
            s.xy(0x7B, cx & 0xFFFF, cy & 0xFFFF)
            s.xy(0x77, rx, ry)
            s.wr(0x76, code)
    s.xy(0x68, 0xFFF8, 3)
    s.xy(0x6C, 70, 52)
    s.xy(0x77, 6, 5)
    for code in (0xB0, 0xF0, 0xA0):
        s.wr(0x76, code)
    s.xy(0x70, 60, 2)
    s.xy(0x77, 10, 30)
    s.xy(0x7B, 0xFFF6, 50)
    for code in (0x80, 0x82, 0xA2, 0x8D, 0xA7, 0x8F, 0xA9):
        s.wr(0x67, code)
        s.status()
    s.render()
    seeds["shapes_small"] = s

    s = Seq()
    bringup(s)
    s.wr(0x03, 0x04)
    # Font set and size, alignment, transparency and enlargement; user-defined
    # characters from a byte pair, a single byte and a word.
    # A cell taller than the window starts at its top.
    for cc, cd, y, text in ((0x00, 0x00, 7, b"PWM TEST PWM TEST PWM TEST"), (0x11, 0x40, 7, b"Wi"), (0x22, 0x85, 7, b"T"),
                            (0x22, 0x85, 0, b"T"), (0x80, 0x80, 7, b"\xc9\x80\x01\x81"), (0x80, 0x40, 7, b"\x81\x00\x41"),
                            (0x93, 0xC0, 7, b"\x80\x80A")):
        s.wr(0xCC, cc)
        s.wr(0xCD, cd)
        s.wr(0xD0, 3)
        s.wr(0xD1, 2)
        s.xy(0x63, 5, y)
        s.cmd(0x04)
        for ch in text:
            s.data(ch)
        if cc & 0x80:
            s.word(0x8123)
        s.status()
    s.wr(0x03, 0x00)
    seeds["text_small"] = s

    rnd = random.Random(560)
    for k in range(4):
        s = Seq()
        s.b += bytes(rnd.randrange(256) for _ in range(600))
        seeds[f"noise{k}"] = s

    write_seeds(out, {name: bytes(seq.b) for name, seq in seeds.items()})
    write_seeds(os.path.join(HERE, "corpus_script"), script_seeds())
    write_seeds(os.path.join(HERE, "corpus_eeprom"), eeprom_seeds())
    write_seeds(os.path.join(HERE, "corpus_i2c"), i2c_seeds())
    write_seeds(os.path.join(HERE, "corpus_usart"), usart_seeds())
    write_seeds(os.path.join(HERE, "corpus_elf"), elf_seeds())


def write_seeds(folder, seeds):
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    print(f"{len(seeds)} seeds in {folder}")


def script_seeds():
    every_step = """# every step once
wait key
press KEY1
press KEY0 50 ms
hold WK_UP
release WK_UP
auto-press KEY1
auto-press off
wait 50 ms
wait 1.5 s
wait 250 us
wait until 12 s
wait touch-test
touch 0 100 200
touch 4 65535 0
move 100 ms 0 300 400 1 20 30
move 0 ms 2 5 5
lift 0
lift all
tap 980 12
tap 0 0 0 ms
pen 100 3900
pen up
serial "hello\\r\\n\\t\\\\ \\"q\\" \\x41\\x00"
save 01-red
save frame_2.png
stop
"""
    bad = [
        "wait 1e8 s\n", "wait -1 ms\n", "wait nan s\n", "wait 5 hours\n", "press KEY9\n", "touch 5 1 1\n",
        "touch 0 65536 0\n", "move 10 ms 0 1\n", "pen 4096 0\n", "serial \"open\n", "serial \"\\x4\"\n",
        "serial \"\\q\"\n", "save ../x\n", "save .hidden\n", "save " + "n" * 300 + "\n", "stop now\n",
        "jump 3\n", "wait\n", "tap 1\n",
    ]
    seeds = {
        "every_step": every_step.encode(),
        "crlf": every_step.replace("\n", "\r\n").encode(),
        "cr_only": every_step.replace("\n", "\r").encode(),
        "bom": b"\xef\xbb\xbfwait key\npress KEY1\n",
        "utf16": "wait key\n".encode("utf-16"),
        "nul": b"wait key\nsave a\x00b\n",
        "comments": b"  # only a comment\n\n\t\nwait 5 ms # trailing\nserial \"# not a comment\"\n",
        "no_final_newline": b"wait key\nstop",
        "mixed_ends": b"wait key\r\npress KEY1\rwait 1 ms\n\r\nstop",
    }
    for i, line in enumerate(bad):
        seeds[f"bad{i:02d}"] = ("wait key\n" + line).encode()
    return seeds


def eeprom_seeds():
    def image(block, size=256):
        b = bytearray([0xFF] * 256)
        b[40:40 + len(block)] = block
        return bytes(b[:size])

    worked = bytes([0xC0, 0xD4, 0x54, 0x07, 0x00, 0xB4, 0xC4, 0x04, 0x99, 0xFF, 0x74, 0xFF, 0x00, 0x0A])
    exchanged = worked[:12] + bytes([0x01, 0x0A])
    # Factor bytes that read as floats: +inf and NaN, -inf and the largest float.
    inf_nan = bytes([0x00, 0x00, 0x80, 0x7F, 0x00, 0x00, 0xC0, 0x7F]) + worked[8:]
    ninf_max = bytes([0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0x7F]) + worked[8:]
    extremes = bytes([0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80, 0x00, 0x80, 0xFF, 0x7F, 0x07, 0x0A])
    return {
        "empty": b"",
        "erased": image(b""),
        "worked_example": image(worked),
        "exchanged_axes": image(exchanged),
        "inf_nan": image(inf_nan),
        "ninf_max": image(ninf_max),
        "extremes": image(extremes),
        "block_only": image(worked, 54),
        "no_marker": image(worked[:13] + b"\x0B"),
        "too_long": image(worked) + b"\x00",
    }


def i2c_seeds():
    START, STOP, SEND, READ, WAIT, ADDR = 2 << 5, 3 << 5, 4 << 5, 5 << 5, 6 << 5, 7 << 5

    def addr(bus, dev, read=False):  # dev: 0 AT24C02, 1 FT5206, 2 GT9147, 3 nobody
        return bytes([ADDR | bus | dev << 1 | (8 if read else 0)])

    def send(bus, *bs):
        return b"".join(bytes([SEND | bus, v]) for v in bs)

    def read(bus, n):  # acknowledged but the last
        return bytes([READ | bus | 2] * (n - 1) + [READ | bus])

    def pin(line, level):
        return bytes([(level * 5 + line) & 31])

    e = 0
    t = 1
    eeprom_write = bytes([START | e]) + addr(e, 0) + send(e, 0x28, 1, 2, 3, 4, 5, 6, 7, 8, 9) + bytes([STOP | e])
    eeprom_read = (bytes([START | e]) + addr(e, 0) + send(e, 0x28) + bytes([START | e]) + addr(e, 0, True) +
                   read(e, 4) + bytes([STOP | e]))
    ft_read = (bytes([START | t]) + addr(t, 1) + send(t, 0x02) + bytes([START | t]) + addr(t, 1, True) + read(t, 8) +
               bytes([STOP | t]))
    ft_write = bytes([START | t]) + addr(t, 1) + send(t, 0x80, 0x16, 0x0C) + bytes([STOP | t])
    gt_write = bytes([START | t]) + addr(t, 2) + send(t, 0x81, 0x4E, 0x00) + bytes([STOP | t])
    gt_read = (bytes([START | t]) + addr(t, 2) + send(t, 0x81, 0x40) + bytes([START | t]) + addr(t, 2, True) +
               read(t, 6) + bytes([STOP | t]))
    reset = pin(4, 0) + bytes([WAIT | 2]) + pin(4, 1) + bytes([WAIT | 31, WAIT | 31])
    rnd = random.Random(2402)
    return {
        "eeprom_write_read": eeprom_write + bytes([WAIT | 6]) + eeprom_read,
        "eeprom_busy": eeprom_write + eeprom_read,
        "eeprom_nobody": bytes([START | e]) + addr(e, 3) + send(e, 0) + bytes([STOP | e]),
        "ft5206": ft_write + ft_read,
        "gt9147": gt_write + gt_read,
        "reset_mid_read": bytes([START | t]) + addr(t, 1, True) + read(t, 2) + reset + ft_read,
        "repeated_start_mid_byte": (bytes([START | e]) + addr(e, 0) + pin(0, 0) + pin(1, 0) + pin(0, 1) +
                                    bytes([START | e]) + addr(e, 0, True) + read(e, 2) + bytes([STOP | e])),
        # A controller reset while the master holds SDA low over a slave's 0
        # bit: the slave lets go unseen, and SDA rises when the master does.
        "reset_under_held_sda": (bytes([START | t]) + addr(t, 2, True) + pin(2, 1) + pin(3, 0) + bytes([1 << 5 | t]) +
                                 pin(4, 0) + bytes([1 << 5 | 2 | t])),
        "raw_pins": bytes(rnd.randrange(0, 64) for _ in range(300)),
        "noise": bytes(rnd.randrange(256) for _ in range(300)),
    }


def usart_seeds():
    return {
        "line": b"\x00hello\r\n",
        "line_then_more": b"\x00first\r\nsecond\r\n",
        "cr_without_lf": b"\x05abc\rdef\r\n",
        "full_buffer": b"\x00" + b"x" * 199 + b"y" * 10 + b"\r\n",
        "binary": b"\x3f" + bytes(range(256)),
        "cr_cr": b"\x00\r\r\n\r\n",
    }


# ELF32, little-endian, ARM.
FLASH = 0x08000000
SRAM = 0x20000000


def elf(segments, symbols=None, e_type=2, machine=40, symtab_size=None, cut=None):
    """An executable: `segments` is a list of (vaddr, paddr, bytes, memsz);
    `symbols` a list of (name, value, size, type) put in .symtab/.strtab
    (type 2 function, 1 object, 0 no type). `symtab_size` overrides the
    section size the header claims; `cut` truncates the file."""
    ehsize, phentsize, shentsize = 52, 32, 40
    phoff = ehsize
    data_off = phoff + phentsize * len(segments)
    body = bytearray()
    phdrs = bytearray()
    for vaddr, paddr, payload, memsz in segments:
        off = data_off + len(body)
        phdrs += struct.pack("<8I", 1, off, vaddr, paddr, len(payload), memsz, 5, 4)
        body += payload
        while len(body) % 4:
            body += b"\0"
    shdrs = bytearray()
    shnum = shstrndx = 0
    if symbols is not None:
        strtab = bytearray(b"\0")
        syms = bytearray(struct.pack("<IIIBBH", 0, 0, 0, 0, 0, 0))
        for name, value, size, typ in symbols:
            syms += struct.pack("<IIIBBH", len(strtab), value, size, (1 << 4) | typ, 0, 1)
            strtab += name.encode() + b"\0"
        shstr = b"\0.symtab\0.strtab\0.shstrtab\0"
        sym_off = data_off + len(body)
        body += syms
        str_off = data_off + len(body)
        body += strtab
        shstr_off = data_off + len(body)
        body += shstr
        while len(body) % 4:
            body += b"\0"
        shdrs += bytes(shentsize)
        shdrs += struct.pack("<10I", 1, 2, 0, 0, sym_off, symtab_size or len(syms), 2, 1, 4, 16)
        shdrs += struct.pack("<10I", 9, 3, 0, 0, str_off, len(strtab), 0, 0, 1, 0)
        shdrs += struct.pack("<10I", 17, 3, 0, 0, shstr_off, len(shstr), 0, 0, 1, 0)
        shnum, shstrndx = 4, 3
    shoff = data_off + len(body) if shnum else 0
    ident = b"\x7fELF" + bytes([1, 1, 1, 0]) + bytes(8)
    eh = ident + struct.pack("<HHIIIIIHHHHHH", e_type, machine, 1, FLASH | 9, phoff, shoff, 0x5000400, ehsize,
                             phentsize, len(segments), shentsize, shnum, shstrndx)
    out = bytes(eh + phdrs + body + shdrs)
    return out[:cut] if cut is not None else out


def vectors(sp, reset, code=b"\xfe\xe7"):
    """A vector table of two words and the code after it (default: b .)."""
    return struct.pack("<II", sp, reset) + code


def elf_seeds():
    spin = vectors(SRAM + 0x1000, FLASH | 9)
    # ldr r0,=0x40020014 (GPIOA ODR); loop: str r1,[r0]; adds r1,#1; b loop
    blink = vectors(SRAM + 0x1000, FLASH | 9, b"\x02\x48\x01\x60\x01\x31\xfc\xe7\x00\x00\x14\x00\x02\x40")
    syms = [("main", FLASH | 9, 2, 2), ("hw_busy_loop", FLASH | 9, 2, 2), ("_estack", SRAM + 0x1000, 0, 0),
            ("__heap_end", SRAM + 0x800, 0, 0), ("__stack_limit", SRAM + 0xC00, 0, 0)]
    hostile = [("main", FLASH | 9, 2, 2), ("_estack", 0xFFFFFFFC, 0, 0), ("__heap_end", FLASH, 0, 0),
               ("__stack_limit", 0, 0, 0)]
    return {
        "spin": elf([(FLASH, FLASH, spin, len(spin))]),
        "blink": elf([(FLASH, FLASH, blink, len(blink))]),
        "with_symbols": elf([(FLASH, FLASH, spin, len(spin))], syms),
        "data_in_sram": elf([(FLASH, FLASH, spin, len(spin)), (SRAM, FLASH + 0x100, b"\x11" * 16, 64)], syms),
        "hostile_stack_symbols": elf([(FLASH, FLASH, spin, len(spin))], hostile),
        "huge_symtab_claim": elf([(FLASH, FLASH, spin, len(spin))], syms, symtab_size=0xC0000000),
        "cut_in_symbols": elf([(FLASH, FLASH, spin, len(spin))], syms, cut=120),
        "sp_unaligned_reset_in_sram": elf([(FLASH, FLASH, vectors(SRAM + 0x1003, SRAM | 1), 10)]),
        "reset_vector_even": elf([(FLASH, FLASH, vectors(SRAM + 0x1000, FLASH + 8), 10)]),
        "object_file": elf([(FLASH, FLASH, spin, len(spin))], e_type=1),
        "other_machine": elf([(FLASH, FLASH, spin, len(spin))], machine=3),
    }


if __name__ == "__main__":
    main()
