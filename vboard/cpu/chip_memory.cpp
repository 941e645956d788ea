// The emulated chip's memory map: flash (with its boot alias), SRAM with its
// bit-band alias and CCM as memory of the emulator, the board's regions
// (peripherals and their bit-band alias, FSMC, the private peripheral bus)
// through Board::read and Board::write, the privilege the private
// peripheral bus asks for, the hooks that turn the core's memory faults and
// undefined instructions into the run's fault, and the scan of translated
// blocks.
#include <cstdio>
#include <cstring>

#include "chip_impl.h"
#include "vboard/address_map.h"

namespace vb {

namespace chip {

std::string hex32(uint64_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}

// The RAM (SRAM or CCM) that holds the word at `addr`: its bounds in
// [*lo, *hi), or false when `addr` is in neither.
bool ram_at(uint32_t addr, uint32_t* lo, uint32_t* hi) {
  for (const auto& [base, size] : {std::pair<uint32_t, uint32_t>{ChipMemory::kSramBase, ChipMemory::kSramSize},
                                   std::pair<uint32_t, uint32_t>{ChipMemory::kCcmBase, ChipMemory::kCcmSize}}) {
    if (addr >= base && addr - base < size) {
      *lo = base;
      *hi = base + size;
      return true;
    }
  }
  return false;
}

// Where the chip executes from: flash (and its boot alias) and SRAM; the
// core-coupled memory is on the data bus only.
bool executable(uint32_t addr) {
  return (addr >= ChipMemory::kFlashBase && addr - ChipMemory::kFlashBase < ChipMemory::kFlashSize) ||
         addr < ChipMemory::kFlashSize ||
         (addr >= ChipMemory::kSramBase && addr - ChipMemory::kSramBase < ChipMemory::kSramSize);
}

}  // namespace chip

using namespace chip;

uint8_t* EmulatedChip::Impl::mem(uint32_t addr, size_t n) {
  auto in = [&](uint32_t base, std::vector<uint8_t>& m) -> uint8_t* {
    if (addr >= base && n <= m.size() && addr - base <= m.size() - n) return m.data() + (addr - base);
    return nullptr;
  };
  if (uint8_t* p = in(ChipMemory::kFlashBase, flash)) return p;
  if (uint8_t* p = in(0, flash)) return p;
  if (uint8_t* p = in(ChipMemory::kSramBase, sram)) return p;
  return in(ChipMemory::kCcmBase, ccm);
}

uint8_t* EmulatedChip::Impl::ram(uint32_t addr, size_t n) {
  uint32_t lo = 0, hi = 0;
  if (!ram_at(addr, &lo, &hi) || n > hi - addr) return nullptr;
  return mem(addr, n);
}

namespace {

constexpr uint32_t kStirAddr = 0xE000EF00u;
constexpr uint32_t kFpdscrAddr = 0xE000E000u + kFpdscr;
constexpr uint32_t kUserSetMPend = 1u << 1;  // CCR

}  // namespace

bool EmulatedChip::Impl::unprivileged_ppb(const Access& a) {
  const uint32_t addr = a.addr;
  const bool store = a.store;
  if (!active.empty() || (reg(UC_ARM_REG_CONTROL) & 1u) == 0) return false;
  if (store && (addr & ~3u) == kStirAddr && (board.scs_read(kCcr) & kUserSetMPend)) return false;
  const uint32_t pc = fault_pc(a);
  if (fault.empty()) fault_at = pc;
  set_fault("firmware fault: " + escalated(kBusFaultEna, "BusFault PRECISERR") + ": unprivileged " +
            (store ? "store to " : "load from ") + hex32(addr) +
            ((addr & ~3u) == kStirAddr ? std::string(" (STIR takes unprivileged stores only with CCR.USERSETMPEND set)")
                                       : std::string(" (the private peripheral bus is for privileged code only)")) +
            ", " + at_pc(pc));
  return true;
}

uint64_t EmulatedChip::Impl::mmio_read(uc_engine*, uint64_t off, unsigned size, void* user) {
  Region* r = static_cast<Region*>(user);
  Impl* im = r->impl;
  const uint32_t addr = r->base + static_cast<uint32_t>(off);
  return im->guarded([&]() -> uint64_t {
    const Access a{addr, size, false, 0};
    if (r->base == vb::kPpbBase && im->unprivileged_ppb(a)) return 0;
    return im->on_board(a, [&]() -> uint64_t {
      im->charge_now();
      if (size == 8) {
        const uint64_t lo = im->board.read(addr, 32);
        return lo | uint64_t(im->board.read(addr + 4, 32)) << 32;
      }
      return im->board.read(addr, static_cast<int>(size * 8));
    });
  });
}

void EmulatedChip::Impl::mmio_write(uc_engine*, uint64_t off, unsigned size, uint64_t value, void* user) {
  Region* r = static_cast<Region*>(user);
  Impl* im = r->impl;
  const uint32_t addr = r->base + static_cast<uint32_t>(off);
  im->guarded([&] {
    const Access a{addr, size, true, static_cast<uint32_t>(value)};
    if (r->base == vb::kPpbBase && im->unprivileged_ppb(a)) return;
    im->on_board(a, [&] {
      im->charge_now();
      if (size == 8) {
        im->board.write(addr, static_cast<uint32_t>(value), 32);
        im->board.write(addr + 4, static_cast<uint32_t>(value >> 32), 32);
        return;
      }
      im->board.write(addr, static_cast<uint32_t>(value), static_cast<int>(size * 8));
      if (addr == kFpdscrAddr && size == 4) im->fpdscr_written(a);
    });
  });
}

// Each word of the alias is one bit of SRAM: bit (alias / 4) % 8 of the byte
// at (alias - 0x22000000) / 32. A load reads 0 or 1, a store changes that
// bit alone; the word around it is read and written back as a whole.
uint64_t EmulatedChip::Impl::sram_alias_read(uc_engine*, uint64_t off, unsigned size, void* user) {
  Impl* im = static_cast<Region*>(user)->impl;
  if (size < 4 && (off & 3u) != 0) return 0;  // the upper bytes of an alias word read 0
  const uint32_t bit = static_cast<uint32_t>(off / 4);
  const uint64_t v = (im->sram[bit / 8] >> (bit % 8)) & 1u;
  return size == 8 ? v | uint64_t((im->sram[(bit + 1) / 8] >> ((bit + 1) % 8)) & 1u) << 32 : v;
}

void EmulatedChip::Impl::sram_alias_write(uc_engine*, uint64_t off, unsigned size, uint64_t value, void* user) {
  Impl* im = static_cast<Region*>(user)->impl;
  auto put = [&](uint32_t bit, uint64_t v) {
    uint32_t w = 0;
    uint8_t* word = im->sram.data() + (bit / 32) * 4;
    std::memcpy(&w, word, 4);
    w = (v & 1u) ? (w | (1u << (bit % 32))) : (w & ~(1u << (bit % 32)));
    std::memcpy(word, &w, 4);
  };
  const uint32_t bit = static_cast<uint32_t>(off / 4);
  put(bit, value);
  if (size == 8) put(bit + 1, value >> 32);
}

bool EmulatedChip::Impl::on_invalid(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value, void* user) {
  Impl* im = static_cast<Impl*>(user);
  const uint32_t a = static_cast<uint32_t>(address);
  if (type == UC_MEM_FETCH_UNMAPPED && a == kCallReturn) {
    im->returned = true;
    uc_emu_stop(uc);
    return false;
  }
  if ((type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT) && is_exc_return(a)) {
    // A handler returning: the run loop unstacks its frame.
    im->exc_return_fetch = a | 1u;
    uc_emu_stop(uc);
    return false;
  }
  std::string what;
  switch (type) {
    case UC_MEM_WRITE_PROT:
      what = "store to flash";
      break;
    case UC_MEM_FETCH_PROT:
      what = "instruction fetch from memory that holds no code";
      break;
    case UC_MEM_READ_UNMAPPED:
      what = "load from an address where nothing is mapped";
      break;
    case UC_MEM_WRITE_UNMAPPED:
      what = "store to an address where nothing is mapped";
      break;
    case UC_MEM_FETCH_UNMAPPED:
      what = "instruction fetch from an address where nothing is mapped";
      break;
    default:
      what = "bad memory access";
      break;
  }
  char buf[64];
  if (type == UC_MEM_WRITE_PROT || type == UC_MEM_WRITE_UNMAPPED) {
    std::snprintf(buf, sizeof buf, " (%d bytes, value 0x%llX)", size, static_cast<unsigned long long>(value));
  } else {
    std::snprintf(buf, sizeof buf, " (%d bytes)", size);
  }
  const bool fetch = type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT;
  const bool store = type == UC_MEM_WRITE_PROT || type == UC_MEM_WRITE_UNMAPPED;
  const uint32_t pc = fetch ? 0 : im->fault_pc(Access{a, static_cast<uint32_t>(size), store, static_cast<uint32_t>(value)});
  if (!fetch && im->fault.empty()) im->fault_at = pc;
  im->set_fault("firmware fault: " + what + " at " + hex32(a) + buf + ", PC " + hex32(fetch ? a : pc) + " in " +
                (fetch ? im->where(im->reg(UC_ARM_REG_LR) & ~1u) + " (return address)" : im->where(pc)));
  return false;
}

bool EmulatedChip::Impl::on_insn_invalid(uc_engine*, void* user) {
  Impl* im = static_cast<Impl*>(user);
  // WFE and YIELD, unknown to the core: its hook saw it, the run loop
  // carries it out.
  if (im->hint == Hint::Wfe || im->hint == Hint::Yield) return true;
  const uint32_t pc = im->reg(UC_ARM_REG_PC);
  im->set_fault("firmware fault: undefined instruction at " + hex32(pc) + ", " + im->at_pc(pc));
  return false;
}

// MRS Rd, CONTROL: CONTROL as the M4 has it, without the SFPA bit (3)
// that the emulator's core keeps beside FPCA. The instruction is carried
// out here and skipped; inside an IT block (where it may be skipped) or
// with SP or PC as Rd it runs as the core has it.
void EmulatedChip::Impl::on_mrs_control(uc_engine*, uint64_t address, uint32_t, void* user) {
  Impl* im = static_cast<Impl*>(user);
  const uint8_t* p = im->mem(static_cast<uint32_t>(address), 4);
  if (p == nullptr) return;
  uint16_t hw[2];
  std::memcpy(hw, p, 4);
  const int rd = (hw[1] >> 8) & 0xF;
  const uint32_t xpsr = im->reg(UC_ARM_REG_XPSR);
  const bool in_it = (xpsr & 0x0600FC00u) != 0;
  if (in_it || rd == 13 || rd == 15) return;
  im->set_reg(reg_id(rd), im->reg(UC_ARM_REG_CONTROL) & ~kSfpa);
  im->set_reg(UC_ARM_REG_PC, static_cast<uint32_t>(address + 4) | 1u);
}

uint32_t EmulatedChip::Impl::instruction_kind(uint16_t hw1, uint16_t hw2) {
  if (!starts_wide(hw1)) return hooked_insn(hw1, 0).what != HookedInsn::None ? kNeedsHook : 0;
  if ((hw1 >> 10) == 0x3B && (hw2 & 0x0E00u) == 0x0A00u) {  // 0xEC00-0xEFFF, coprocessor 10/11
    return kHasFp | (hooked_insn(hw1, hw2).what != HookedInsn::None ? kNeedsHook : 0);
  }
  if ((hw1 & 0xFE00u) == 0xE800u || hw1 == 0xF3AFu) {  // loads and stores of several words or exclusive, hints
    return hooked_insn(hw1, hw2).what != HookedInsn::None ? kNeedsHook : 0;
  }
  if ((hw1 & 0xFFF0u) == 0xF380u && (hw2 & 0xFF00u) == 0x8800u) {
    const uint32_t sysm = hw2 & 0xFFu;
    if (sysm == 0x11u || sysm == 0x12u || sysm == 0x14u) return kWritesSpecial;
  }
  return 0;
}

uint32_t EmulatedChip::Impl::block_scan(uint32_t addr, uint32_t size, uint32_t kinds, uint32_t* info) {
  uint32_t n = 0, flags = 0, found = addr + size;
  const bool there = size != 0 && for_each_insn(addr, size, [&](uint32_t at, uint16_t hw1, uint16_t hw2, bool) {
    const uint32_t k = instruction_kind(hw1, hw2);
    if ((k & kinds) != 0 && found == addr + size) found = at;
    flags |= k;
    ++n;
    return true;
  });
  if (!there) n = size / 2 > 0 ? size / 2 : 1;
  *info = (n << 8) | flags;
  return found;
}

uint32_t EmulatedChip::Impl::block_info(uint32_t addr, uint32_t size) {
  const uint32_t off = addr - ChipMemory::kFlashBase;
  uint32_t info = 0;
  if (off >= ChipMemory::kFlashSize || size > 0xFFFu) {
    block_scan(addr, size, 0, &info);
    return info;
  }
  uint32_t& c = block_infos[off / 2];
  if ((c >> 20) != size || c == 0) {
    block_scan(addr, size, 0, &info);
    c = (size << 20) | info;
  }
  return c & 0xFFFFFu;
}

bool EmulatedChip::Impl::special_block(uint32_t addr, uint32_t size, uint32_t info) {
  if (fix_special) {
    // BASEPRI keeps bits 7:4. A CONTROL written with FPCA set keeps the
    // core's SFPA beside it (the firmware reads CONTROL without SFPA, see
    // on_mrs_control, and writes back what it read).
    fix_special = false;
    privileged([&] {
      const uint32_t basepri = reg(UC_ARM_REG_BASEPRI);
      if (basepri & 0x0Fu) set_reg(UC_ARM_REG_BASEPRI, basepri & 0xF0u);
      const uint32_t control = reg(UC_ARM_REG_CONTROL);
      if ((control & 4u) && !(control & kSfpa)) set_reg(UC_ARM_REG_CONTROL, control | kSfpa);
      return 0;
    });
    irq_requested = true;
  }
  if (info & kHasFp) {
    // CPACR: CP10 and CP11 give full access, or privileged access to
    // privileged code; otherwise the instruction takes a NOCP UsageFault.
    const uint32_t cpacr = board.scs_read(kCpacr);
    const uint32_t cp10 = (cpacr >> 20) & 3u, cp11 = (cpacr >> 22) & 3u;
    const bool privileged_code = !active.empty() || (reg(UC_ARM_REG_CONTROL) & 1u) == 0;
    auto grants = [&](uint32_t cp) { return cp == 3u || (cp == 1u && privileged_code); };
    if (!grants(cp10) || !grants(cp11)) {
      uint32_t ignored = 0;
      const uint32_t at = block_scan(addr, size, kHasFp, &ignored);
      set_fault("firmware fault: " + escalated(kUsgFaultEna, "UsageFault NOCP") +
                ": a floating-point instruction with CPACR " + hex32(cpacr) +
                " (CP10/CP11 access denied), " + at_pc(at));
      return false;
    }
    if (new_fp_context(addr)) return true;
  }
  if (info & kWritesSpecial) fix_special = true;
  return false;
}

void EmulatedChip::Impl::map_memory(const ChipImage& image) {
  flash.assign(ChipMemory::kFlashSize, 0xFF);
  // The image loads nothing into SRAM or CCM: what is there at reset is the
  // start-up code's to set (a chip's RAM holds whatever it powers up with).
  // A fixed non-zero fill makes a start-up that forgets part of .data or
  // .bss show in every run, the same in each.
  auto fill = [](std::vector<uint8_t>& m, uint32_t size) {
    m.resize(size);
    for (uint32_t i = 0; i < size; i += 4) std::memcpy(m.data() + i, &kRamFill, 4);
  };
  fill(sram, ChipMemory::kSramSize);
  fill(ccm, ChipMemory::kCcmSize);
  for (const ChipImage::Segment& s : image.segments) {
    std::memcpy(flash.data() + (s.load_addr - ChipMemory::kFlashBase), s.bytes.data(), s.bytes.size());
  }
  auto check = [](uc_err e, const char* what) {
    if (e != UC_ERR_OK) throw StopRun{StopRun::Why::Fault, std::string("CPU emulator: ") + what + ": " + uc_strerror(e)};
  };
  check(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc), "cannot start");
  check(uc_ctl_set_cpu_model(uc, UC_CPU_ARM_CORTEX_M4), "no Cortex-M4");
  // Flash at its address and at its boot alias 0, one memory for both.
  check(uc_mem_map_ptr(uc, ChipMemory::kFlashBase, flash.size(), UC_PROT_READ | UC_PROT_EXEC, flash.data()),
        "flash");
  check(uc_mem_map_ptr(uc, 0, flash.size(), UC_PROT_READ | UC_PROT_EXEC, flash.data()), "flash alias");
  check(uc_mem_map_ptr(uc, ChipMemory::kSramBase, sram.size(), UC_PROT_ALL, sram.data()), "SRAM");
  // The core-coupled memory holds data only: the chip cannot fetch from it.
  check(uc_mem_map_ptr(uc, ChipMemory::kCcmBase, ccm.size(), UC_PROT_READ | UC_PROT_WRITE, ccm.data()),
        "CCM");
  // Everything the board decodes.
  const struct {
    uint32_t base, size;
    const char* what;
  } io[] = {
      {0x40000000u, 0x20000000u, "peripherals and their bit-band alias"},
      {0x60000000u, 0x40000000u, "FSMC banks"},
      {0xA0000000u, 0x00001000u, "FSMC control registers"},
      {0xE0000000u, 0x00100000u, "private peripheral bus"},
  };
  for (const auto& r : io) {
    regions.push_back(std::make_unique<Region>(Region{this, r.base}));
    check(uc_mmio_map(uc, r.base, r.size, mmio_read, regions.back().get(), mmio_write,
                      regions.back().get()),
          r.what);
  }
  // SRAM's bit-band alias, a word for each bit of the 128 KB (beyond them
  // the alias reaches no memory, as SRAM itself).
  regions.push_back(std::make_unique<Region>(Region{this, ChipMemory::kSramBase}));
  check(uc_mmio_map(uc, kSramBitBandBase, ChipMemory::kSramSize * 32u, sram_alias_read, regions.back().get(),
                    sram_alias_write, regions.back().get()),
        "SRAM bit-band alias");
  check(uc_hook_add(uc, &h_invalid, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(on_invalid), this, 1, 0),
        "memory hook");
  check(uc_hook_add(uc, &h_intr, UC_HOOK_INTR, reinterpret_cast<void*>(on_intr), this, 1, 0),
        "exception hook");
  check(uc_hook_add(uc, &h_insn, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(on_insn_invalid), this, 1,
                    0),
        "instruction hook");
  check(uc_hook_add(uc, &h_block, UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), this, 1, 0),
        "block hook");
  if (time == CpuTime::Matched) {
    if (const ChipSymbol* s = image.find("hw_busy_loop"); s != nullptr && s->function) {
      check(uc_hook_add(uc, &h_busy, UC_HOOK_CODE, reinterpret_cast<void*>(on_busy_loop), this, s->addr,
                        s->addr),
            "busy-loop hook");
    }
    // The host build starts at main: the start-up code before it takes no
    // board time there.
    if (const ChipSymbol* s = image.find("main"); s != nullptr && s->function) {
      counting = false;
      check(uc_hook_add(uc, &h_main, UC_HOOK_CODE, reinterpret_cast<void*>(on_main), this, s->addr,
                        s->addr),
            "main hook");
    }
  }
  // Every MRS of CONTROL in the image's code (halfword-aligned; a match in
  // data is never executed and costs nothing).
  for (const ChipImage::Segment& seg : image.segments) {
    for (size_t off = 0; off + 4 <= seg.bytes.size(); off += 2) {
      uint16_t hw[2];
      std::memcpy(hw, seg.bytes.data() + off, 4);
      if (!is_mrs_control(hw[0], hw[1])) continue;
      const uint32_t at = seg.load_addr + static_cast<uint32_t>(off);
      uc_hook h = 0;
      check(uc_hook_add(uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(on_mrs_control), this, at, at),
            "CONTROL read hook");
    }
  }
}

}  // namespace vb
