// The emulated chip: Unicorn's Cortex-M4 running a target image against the
// virtual board.
//
// Unicorn calls back into C++ from its own C frames. Nothing may unwind
// through them, so every callback catches what the board throws (a StopRun
// ending the run, or anything else), asks the emulator to stop, and the run
// loop rethrows it once uc_emu_start has returned. After such a stop the
// rest of the translated block still executes; its accesses no longer reach
// the board.
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "vboard/busy_loop.h"
#include "vboard/chip.h"

namespace vb {

namespace {

constexpr uint32_t kPaint = 0xC5C5C5C5u;    // the stack's paint at reset
constexpr uint64_t kNoEnd = 0xFFFFFFFFull;  // no address the firmware reaches
// The return address of call(): the chip's system memory, which nothing maps.
constexpr uint32_t kCallReturn = 0x1FFF0000u;

// ARM exception numbers of the emulator's CPU core (its UC_HOOK_INTR codes).
const char* cpu_exception_name(uint32_t intno) {
  switch (intno) {
    case 1: return "undefined instruction";
    case 2: return "supervisor call (SVC)";
    case 3: return "prefetch abort (instruction fetch fault)";
    case 4: return "data abort (bus fault)";
    case 7: return "breakpoint (BKPT)";
    case 17: return "coprocessor access with the coprocessor off";
    case 18: return "invalid state (e.g. a branch to ARM state)";
    case 19: return "stack limit overflow";
    case 22: return "unaligned access";
    default: return "CPU exception";
  }
}

std::string hex32(uint64_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}

bool is_exc_return(uint32_t addr) { return (addr | 1u) >= 0xFFFFFFE1u; }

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

// A 16-bit Thumb halfword that starts a 32-bit instruction.
bool starts_wide(uint16_t hw) { return (hw >> 11) >= 0x1D; }

}  // namespace

struct EmulatedChip::Impl {
  EmulatedChip& chip;
  Board& board;
  CpuTime time;
  uc_engine* uc = nullptr;
  std::vector<uint8_t> flash, sram, ccm;

  struct Region {
    Impl* impl;
    uint32_t base;
  };
  std::vector<std::unique_ptr<Region>> regions;

  std::exception_ptr thrown;  // what a callback caught from the board
  std::string fault;          // a fault of the image, found in a callback
  bool irq_requested = false;
  bool watch_mask = false;  // an interrupt waits for PRIMASK/BASEPRI to open
  bool counting = true;     // matched: no board time until main
  uint32_t exc_return_fetch = 0;
  bool returned = false;  // call(): the function returned

  // The handlers running, innermost last: each pre-empted the one before
  // it, so their groups fall strictly.
  struct Active {
    int irq;
    int group;
    uint32_t exc_return;
  };
  std::vector<Active> active;
  // A block ended with an MSR to BASEPRI or CONTROL: the next block puts
  // right what the emulator's core keeps of them (BASEPRI bits 3:0, CONTROL's
  // SFPA beside FPCA).
  bool fix_special = false;

  uint32_t estack = ChipMemory::kSramBase + ChipMemory::kSramSize;
  // The painted RAM, [paint_lo, paint_hi): word-aligned, inside one of SRAM
  // and CCM, empty when the stack's top is in neither.
  uint32_t paint_lo = 0, paint_hi = 0;

  uc_hook h_block = 0, h_busy = 0, h_main = 0, h_invalid = 0, h_intr = 0, h_insn = 0;

  Impl(EmulatedChip& c, Board& b, CpuTime t) : chip(c), board(b), time(t) {}

  ~Impl() {
    if (uc != nullptr) uc_close(uc);
  }

  uint32_t reg(int id) const {
    uint32_t v = 0;
    uc_reg_read(uc, id, &v);
    return v;
  }
  void set_reg(int id, uint32_t v) { uc_reg_write(uc, id, &v); }

  // Host pointer of emulated memory at [addr, addr + n), or nullptr.
  uint8_t* mem(uint32_t addr, size_t n) {
    auto in = [&](uint32_t base, std::vector<uint8_t>& m) -> uint8_t* {
      if (addr >= base && n <= m.size() && addr - base <= m.size() - n) return m.data() + (addr - base);
      return nullptr;
    };
    if (uint8_t* p = in(ChipMemory::kFlashBase, flash)) return p;
    if (uint8_t* p = in(0, flash)) return p;
    if (uint8_t* p = in(ChipMemory::kSramBase, sram)) return p;
    return in(ChipMemory::kCcmBase, ccm);
  }
  uint32_t word(uint32_t addr) {
    const uint8_t* p = mem(addr, 4);
    if (p == nullptr) return 0;
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  bool put_word(uint32_t addr, uint32_t v) {
    uint8_t* p = mem(addr, 4);
    if (p == nullptr) return false;
    std::memcpy(p, &v, 4);
    return true;
  }

  std::string where(uint32_t pc) const { return chip.image_.describe_pc(pc); }

  void set_fault(const std::string& m) {
    if (fault.empty() && !thrown) fault = m;
    uc_emu_stop(uc);
  }

  // Runs `fn` against the board unless the run is already ending; whatever
  // it throws stops the emulator and waits for the run loop.
  template <typename Fn>
  auto guarded(Fn fn) -> decltype(fn()) {
    using R = decltype(fn());
    if (thrown || !fault.empty()) return R();
    try {
      return fn();
    } catch (...) {
      thrown = std::current_exception();
      uc_emu_stop(uc);
      return R();
    }
  }

  // ---------------------------------------------------------------- memory
  static uint64_t mmio_read(uc_engine*, uint64_t off, unsigned size, void* user) {
    Region* r = static_cast<Region*>(user);
    Impl* im = r->impl;
    const uint32_t addr = r->base + static_cast<uint32_t>(off);
    return im->guarded([&]() -> uint64_t {
      im->charge_now();
      if (size == 8) {
        const uint64_t lo = im->board.read(addr, 32);
        return lo | uint64_t(im->board.read(addr + 4, 32)) << 32;
      }
      return im->board.read(addr, static_cast<int>(size * 8));
    });
  }

  static void mmio_write(uc_engine*, uint64_t off, unsigned size, uint64_t value, void* user) {
    Region* r = static_cast<Region*>(user);
    Impl* im = r->impl;
    const uint32_t addr = r->base + static_cast<uint32_t>(off);
    im->guarded([&] {
      im->charge_now();
      if (size == 8) {
        im->board.write(addr, static_cast<uint32_t>(value), 32);
        im->board.write(addr + 4, static_cast<uint32_t>(value >> 32), 32);
        return;
      }
      im->board.write(addr, static_cast<uint32_t>(value), static_cast<int>(size * 8));
    });
  }

  static bool on_invalid(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value, void* user) {
    Impl* im = static_cast<Impl*>(user);
    const uint32_t a = static_cast<uint32_t>(address);
    const uint32_t pc = im->reg(UC_ARM_REG_PC);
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
    im->set_fault("firmware fault: " + what + " at " + hex32(a) + buf + ", PC " + hex32(fetch ? a : pc) + " in " +
                  (fetch ? im->where(im->reg(UC_ARM_REG_LR) & ~1u) + " (return address)" : im->where(pc)));
    return false;
  }

  static void on_intr(uc_engine*, uint32_t intno, void* user) {
    Impl* im = static_cast<Impl*>(user);
    const uint32_t pc = im->reg(UC_ARM_REG_PC);
    // An exception return in handler mode (BX, POP or LDR of EXC_RETURN into
    // the PC) comes here as the core's own exception-exit. The return (or the
    // tail-chain into the next handler) is done here, without stopping the
    // emulator: the core goes on at the PC written.
    if (im->exc_return_fetch == 0 && is_exc_return(pc) && !im->active.empty()) {
      if (im->thrown || !im->fault.empty()) return;
      uint32_t next = 0;
      if (im->leave(pc | 1u, &next)) im->set_reg(UC_ARM_REG_PC, next | 1u);
      return;
    }
    im->set_fault(std::string("firmware fault: ") + cpu_exception_name(intno) + " at " + hex32(pc) + ", PC " +
                  hex32(pc) + " in " + im->where(pc));
  }

  static bool on_insn_invalid(uc_engine*, void* user) {
    Impl* im = static_cast<Impl*>(user);
    const uint32_t pc = im->reg(UC_ARM_REG_PC);
    im->set_fault("firmware fault: undefined instruction at " + hex32(pc) + ", PC " + hex32(pc) + " in " +
                  im->where(pc));
    return false;
  }

  // ---------------------------------------------------------------- time
  // What a translated block holds: its instructions (the Thumb-2 length
  // rule, walked over the block's bytes) in bits 19:8, and in bits 7:0 the
  // kinds of instruction the block hook must look at.
  static constexpr uint32_t kHasFp = 1u;       // a floating-point instruction (CP10/CP11)
  static constexpr uint32_t kWritesSpecial = 4u;  // MSR of BASEPRI, BASEPRI_MAX or CONTROL
  static uint32_t instruction_kind(uint16_t hw1, uint16_t hw2) {
    if ((hw1 >> 10) == 0x3B && (hw2 & 0x0E00u) == 0x0A00u) return kHasFp;  // 0xEC00-0xEFFF, coprocessor 10/11
    if ((hw1 & 0xFFF0u) == 0xF380u && (hw2 & 0xFF00u) == 0x8800u) {
      const uint32_t sysm = hw2 & 0xFFu;
      if (sysm == 0x11u || sysm == 0x12u || sysm == 0x14u) return kWritesSpecial;
    }
    return 0;
  }
  // The first instruction of the block at [addr, addr + size) with a kind
  // in `kinds`, or the block's end.
  uint32_t block_scan(uint32_t addr, uint32_t size, uint32_t kinds, uint32_t* info) {
    const uint8_t* p = mem(addr, size);
    if (p == nullptr || size == 0) {
      *info = (size / 2 > 0 ? size / 2 : 1) << 8;
      return addr + size;
    }
    uint32_t n = 0, flags = 0, found = addr + size;
    for (uint32_t off = 0; off + 1 < size; ++n) {
      uint16_t hw1, hw2 = 0;
      std::memcpy(&hw1, p + off, 2);
      const bool wide = starts_wide(hw1);
      if (wide && off + 3 < size) std::memcpy(&hw2, p + off + 2, 2);
      const uint32_t k = wide ? instruction_kind(hw1, hw2) : 0;
      if ((k & kinds) != 0 && found == addr + size) found = addr + off;
      flags |= k;
      off += wide ? 4 : 2;
    }
    *info = (n << 8) | flags;
    return found;
  }
  // Scanned once per block start in flash: (size << 20) | info.
  std::vector<uint32_t> block_infos = std::vector<uint32_t>(ChipMemory::kFlashSize / 2, 0);
  uint32_t block_info(uint32_t addr, uint32_t size) {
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

  // Instruction time not yet on the board's clock. It is charged before
  // every access and at least every kChargeEvery instructions, so the board
  // sees exact time at each access and loops without accesses still move
  // the clock.
  static constexpr uint64_t kChargeEvery = 256;
  uint64_t uncharged = 0;
  // Matched time has no clock of its own: code that never touches the
  // hardware would hold the board still for ever. After this many
  // instructions without an access the run stops.
  static constexpr uint64_t kSpinLimit = 200000000;
  uint64_t since_access = 0;
  void charge_now() {
    since_access = 0;
    if (uncharged == 0) return;
    const uint64_t n = uncharged;
    uncharged = 0;
    board.charge(n);
  }

  static void on_block(uc_engine*, uint64_t address, uint32_t size, void* user) {
    Impl* im = static_cast<Impl*>(user);
    const uint32_t info = im->block_info(static_cast<uint32_t>(address), size);
    const uint32_t n = info >> 8;
    if ((info & 0xFFu) != 0 || im->fix_special) im->special_block(static_cast<uint32_t>(address), size, info);
    im->chip.instructions_ += n;
    if (im->time == CpuTime::Instructions) {
      im->uncharged += n;
      if (im->uncharged >= kChargeEvery) im->guarded([&] { im->charge_now(); });
    } else if ((im->since_access += n) > kSpinLimit) {
      im->since_access = 0;
      im->guarded([&] {
        im->board.stop(StopRun::Why::Deadlock, "the firmware ran " + std::to_string(kSpinLimit) +
                                                   " instructions without touching the hardware: in matched time no "
                                                   "board time passes without an access");
      });
    }
    // Interrupts are taken between blocks: the block about to run is the
    // return address. (A stop from inside an access would resume at the
    // start of the interrupted block, so requests wait for here.)
    if ((im->irq_requested || im->watch_mask) && !im->thrown && im->fault.empty()) {
      im->irq_requested = false;
      uint32_t pc = static_cast<uint32_t>(address);
      if (im->enter_pending(&pc)) im->set_reg(UC_ARM_REG_PC, pc | 1u);
    }
  }

  // Matched time: the busy-loop primitive is skipped and charged as the
  // host build charges it.
  static void on_busy_loop(uc_engine*, uint64_t, uint32_t, void* user) {
    Impl* im = static_cast<Impl*>(user);
    const uint16_t units = static_cast<uint16_t>(im->reg(UC_ARM_REG_R0));
    const uint16_t passes = static_cast<uint16_t>(im->reg(UC_ARM_REG_R1));
    im->guarded([&] {
      im->charge_now();
      im->board.advance_to(im->board.now() + im->board.hclk_ticks(busy_loop_cycles(units, passes)));
    });
    // A PC written from a hook restarts the emulator even after a stop
    // request: only when the run goes on.
    if (!im->thrown && im->fault.empty()) im->set_reg(UC_ARM_REG_PC, im->reg(UC_ARM_REG_LR));
  }

  // MRS Rd, CONTROL: CONTROL as the M4 has it, without the SFPA bit (3)
  // that the emulator's core keeps beside FPCA. The instruction is carried
  // out here and skipped; inside an IT block (where it may be skipped) or
  // with SP or PC as Rd it runs as the core has it.
  static void on_mrs_control(uc_engine*, uint64_t address, uint32_t, void* user) {
    Impl* im = static_cast<Impl*>(user);
    const uint8_t* p = im->mem(static_cast<uint32_t>(address), 4);
    if (p == nullptr) return;
    uint16_t hw[2];
    std::memcpy(hw, p, 4);
    const int rd = (hw[1] >> 8) & 0xF;
    const uint32_t xpsr = im->reg(UC_ARM_REG_XPSR);
    const bool in_it = (xpsr & 0x0600FC00u) != 0;
    if (in_it || rd == 13 || rd == 15) return;
    im->set_reg(rd == 14 ? UC_ARM_REG_LR : UC_ARM_REG_R0 + rd, im->reg(UC_ARM_REG_CONTROL) & ~kSfpa);
    im->set_reg(UC_ARM_REG_PC, static_cast<uint32_t>(address + 4) | 1u);
  }
  static bool is_mrs_control(uint16_t hw1, uint16_t hw2) { return hw1 == 0xF3EFu && (hw2 & 0xF0FFu) == 0x8014u; }

  static void on_main(uc_engine*, uint64_t, uint32_t, void* user) {
    Impl* im = static_cast<Impl*>(user);
    if (im->counting) return;
    im->counting = true;
    im->board.set_uncounted(false);
  }

  // ---------------------------------------------------------------- exceptions
  // Cortex-M4 cycles of exception entry, return and a tail-chain from one
  // handler into the next (instruction time only: matched time charges the
  // CPU nothing, as the PC build does).
  static constexpr uint64_t kEntryCycles = 12, kReturnCycles = 10, kTailChainCycles = 6;
  void charge_cpu(uint64_t cycles) {
    if (time == CpuTime::Instructions) uncharged += cycles;
  }

  // System control space registers as held by the board.
  static constexpr unsigned kVtor = 0xD08, kCcr = 0xD14, kShcsr = 0xD24, kCpacr = 0xD88;
  static constexpr uint32_t kStkAlign = 1u << 9;  // CCR
  static constexpr uint32_t kUsgFaultEna = 1u << 18, kBusFaultEna = 1u << 17;  // SHCSR
  // CONTROL bit 3 (SFPA), which the emulator's core keeps beside FPCA: an FP
  // instruction with either clear opens a new FP context (FPSCR from its
  // default), so both are set together for an active FP context.
  static constexpr uint32_t kSfpa = 1u << 3;

  // The group (pre-emption) priority of a priority value under the grouping
  // in AIRCR; the F407 implements bits 7:4.
  int group_of(uint32_t priority) const {
    const uint32_t prigroup = (board.scb_aircr() >> 8) & 7u;
    return static_cast<int>((priority & 0xF0u) >> (prigroup + 1));
  }

  // The emulator's core reads BASEPRI, PRIMASK and FAULTMASK as 0 in an
  // unprivileged thread; the masks apply there all the same, so they are
  // read in handler mode for a moment.
  template <typename Fn>
  auto privileged(Fn fn) -> decltype(fn()) {
    if (!active.empty() || (reg(UC_ARM_REG_CONTROL) & 1u) == 0) return fn();
    set_reg(UC_ARM_REG_IPSR, 1);
    const auto v = fn();
    set_reg(UC_ARM_REG_IPSR, 0);
    return v;
  }

  // The masks as the core holds them: PRIMASK, FAULTMASK, BASEPRI, and
  // CONTROL into `*control` when given (read in one call: each register
  // read is a call into the emulator).
  struct Masks {
    uint32_t primask = 0, faultmask = 0, basepri = 0;
  };
  Masks read_masks(uint32_t* control = nullptr) {
    Masks m;
    int ids[] = {UC_ARM_REG_PRIMASK, UC_ARM_REG_FAULTMASK, UC_ARM_REG_BASEPRI, UC_ARM_REG_CONTROL};
    void* vals[] = {&m.primask, &m.faultmask, &m.basepri, control};
    uc_reg_read_batch(uc, ids, vals, control != nullptr ? 4 : 3);
    return m;
  }
  // Whether the CPU may take `irq` now: not masked by PRIMASK, FAULTMASK or
  // BASEPRI, not running already, and of a better group than the handler it
  // would pre-empt.
  bool takeable(int irq, int group, const Masks& m) const {
    for (const Active& a : active) {
      if (a.irq == irq) return false;
    }
    if (!active.empty() && group >= active.back().group) return false;
    if ((m.primask | m.faultmask) & 1u) return false;
    const uint32_t basepri = m.basepri & 0xF0u;
    return basepri == 0 || group < group_of(basepri);
  }

  // The best pending line when the CPU may take it now, else -1 (and the
  // block hook watches the masks while one waits). `masks` when the caller
  // has read them already (in handler mode, where the core reads them).
  int next_irq(int* group, const Masks* masks = nullptr) {
    const int irq = board.pending_interrupt();
    *group = irq < 0 ? 0 : group_of(board.nvic_priority(irq));
    if (irq < 0) {
      watch_mask = false;
      return -1;
    }
    const Masks m = masks != nullptr ? *masks : privileged([&] { return read_masks(); });
    watch_mask = !takeable(irq, *group, m);
    return watch_mask ? -1 : irq;
  }

  // The handler of `irq` from the vector table at VTOR, or a fault.
  bool handler_of(int irq, uint32_t pc, uint32_t* handler) {
    const uint32_t vtor = board.scs_read(kVtor) & ~0x7Fu;
    *handler = word(vtor + 4u * static_cast<uint32_t>(16 + irq));
    if ((*handler & 1u) != 0 && mem(*handler & ~1u, 2) != nullptr) return true;
    set_fault("firmware fault: interrupt " + std::to_string(irq) + " taken with no handler in the vector table at " +
              hex32(vtor) + " (entry " + hex32(*handler) + "), PC " + hex32(pc) + " in " + where(pc));
    return false;
  }

  // Writable RAM at [addr, addr + n): SRAM or CCM, nothing else.
  uint8_t* ram(uint32_t addr, size_t n) {
    uint32_t lo = 0, hi = 0;
    if (!ram_at(addr, &lo, &hi) || n > hi - addr) return nullptr;
    return mem(addr, n);
  }

  std::string escalated(uint32_t enable_bit, const char* fault) const {
    return board.scs_read(kShcsr) & enable_bit
               ? std::string(fault)
               : std::string(fault) + ", escalated to HardFault (not enabled in SHCSR)";
  }

  // The handler of `irq` starts: IPSR (which makes the core privileged and
  // puts it on the main stack), CONTROL with SPSEL and FPCA clear, LR.
  // `control` is CONTROL as it is now and `ipsr` the exception number the
  // core runs (0 in thread mode): registers that keep their value are not
  // written again (a tail-chain into the same line writes only LR).
  void start_handler(int irq, int group, uint32_t handler, uint32_t exc_return, uint32_t* pc, uint32_t control,
                     uint32_t ipsr) {
    const uint32_t number = static_cast<uint32_t>(16 + irq);
    if (ipsr != number) set_reg(UC_ARM_REG_IPSR, number);
    if (control & (2u | 4u | kSfpa)) set_reg(UC_ARM_REG_CONTROL, control & ~(2u | 4u | kSfpa));
    set_reg(UC_ARM_REG_LR, exc_return);
    active.push_back(Active{irq, group, exc_return});
    board.enter_interrupt(irq);
    *pc = handler & ~1u;
  }

  // Exception entry: the frame on the current stack, EXC_RETURN in LR, the
  // handler from the vector table. `*pc` is the return address.
  bool enter_pending(uint32_t* pc) {
    int group = 0;
    const int irq = next_irq(&group);
    uint32_t handler = 0;
    if (irq < 0 || !handler_of(irq, *pc, &handler)) return false;
    const uint32_t control = reg(UC_ARM_REG_CONTROL);
    const bool thread = active.empty();
    const bool psp = thread && (control & 2u);
    const bool fp = control & 4u;
    const uint32_t sp0 = reg(UC_ARM_REG_SP);  // the stack in use
    const uint32_t words = fp ? 26 : 8;
    uint32_t xpsr = reg(UC_ARM_REG_XPSR) & ~kStkAlign;
    uint32_t sp = sp0 - words * 4;
    if ((board.scs_read(kCcr) & kStkAlign) && (sp & 4u)) {
      sp -= 4;
      xpsr |= kStkAlign;  // the frame was realigned to 8 bytes
    }
    uint8_t* f = ram(sp, words * 4);
    if (f == nullptr) {
      set_fault("firmware fault: stacking fault on the entry of interrupt " + std::to_string(irq) + " (" +
                escalated(kBusFaultEna, "BusFault STKERR") + "): the " + std::to_string(words * 4) +
                "-byte frame below SP " + hex32(sp0) + " is outside writable RAM, PC " + hex32(*pc) + " in " +
                where(*pc));
      return false;
    }
    uint32_t frame[26] = {reg(UC_ARM_REG_R0),  reg(UC_ARM_REG_R1), reg(UC_ARM_REG_R2), reg(UC_ARM_REG_R3),
                          reg(UC_ARM_REG_R12), reg(UC_ARM_REG_LR), *pc,                xpsr | (1u << 24)};
    if (fp) {
      for (int i = 0; i < 16; ++i) frame[8 + i] = reg(UC_ARM_REG_S0 + i);
      frame[24] = reg(UC_ARM_REG_FPSCR);
      frame[25] = 0;
    }
    std::memcpy(f, frame, words * 4);
    set_reg(UC_ARM_REG_SP, sp);
    const uint32_t exc_return = 0xFFFFFFE1u | (fp ? 0u : 0x10u) | (thread ? 8u : 0u) | (psp ? 4u : 0u);
    start_handler(irq, group, handler, exc_return, pc, control, thread ? 0u : static_cast<uint32_t>(16 + active.back().irq));
    charge_cpu(kEntryCycles);
    return true;
  }

  // Exception return through EXC_RETURN: the next pending line the CPU may
  // take chains on with the frame left where it is; otherwise the frame
  // comes off the stack EXC_RETURN names.
  bool leave(uint32_t exc_return, uint32_t* pc) {
    if (active.empty() || exc_return != active.back().exc_return) {
      set_fault("firmware fault: exception return to " + hex32(exc_return) +
                (active.empty() ? " with no interrupt active" : ", but the handler was entered with " +
                                                                    hex32(active.back().exc_return)) +
                ", PC " + hex32(*pc) + " in " + where(*pc));
      return false;
    }
    // Returning clears FAULTMASK. The core is still in the handler here, so
    // it reads the masks (and CONTROL) whatever the thread's privilege.
    uint32_t control = 0;
    Masks m = read_masks(&control);
    if (m.faultmask & 1u) set_reg(UC_ARM_REG_FAULTMASK, 0);
    m.faultmask = 0;
    const uint32_t ipsr_now = static_cast<uint32_t>(16 + active.back().irq);
    active.pop_back();
    board.exit_interrupt();
    int group = 0;
    const int irq = next_irq(&group, &m);
    if (irq >= 0) {
      uint32_t handler = 0;
      if (!handler_of(irq, *pc, &handler)) return false;
      start_handler(irq, group, handler, exc_return, pc, control, ipsr_now);
      charge_cpu(kTailChainCycles);
      return true;
    }
    const bool thread = exc_return & 8u;
    const bool psp = exc_return & 4u;
    const bool fp = (exc_return & 0x10u) == 0;
    const uint32_t sp = reg(psp ? UC_ARM_REG_PSP : UC_ARM_REG_MSP);
    const uint32_t bytes = fp ? 104 : 32;
    const uint8_t* f = ram(sp, bytes);
    if (f == nullptr) {
      set_fault("firmware fault: unstacking fault on an exception return (" +
                escalated(kBusFaultEna, "BusFault UNSTKERR") + "): the " + std::to_string(bytes) +
                "-byte frame at SP " + hex32(sp) + " is outside writable RAM, EXC_RETURN " + hex32(exc_return));
      return false;
    }
    uint32_t frame[26];
    std::memcpy(frame, f, bytes);
    const int regs[] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3, UC_ARM_REG_R12, UC_ARM_REG_LR};
    for (int i = 0; i < 6; ++i) set_reg(regs[i], frame[i]);
    if (fp) {
      for (int i = 0; i < 16; ++i) set_reg(UC_ARM_REG_S0 + i, frame[8 + i]);
      set_reg(UC_ARM_REG_FPSCR, frame[24]);
    }
    const uint32_t xpsr = frame[7];
    // CONTROL first, while still in handler mode; then the stack pointer;
    // IPSR last, which puts the core back on the stack CONTROL selects.
    control &= ~(2u | 4u | kSfpa);
    set_reg(UC_ARM_REG_CONTROL, control | (psp ? 2u : 0u) | (fp ? 4u | kSfpa : 0u));
    set_reg(psp ? UC_ARM_REG_PSP : UC_ARM_REG_MSP, sp + bytes + ((xpsr & kStkAlign) ? 4u : 0u));
    const uint32_t ipsr = thread ? 0u : static_cast<uint32_t>(16 + active.back().irq);
    set_reg(UC_ARM_REG_XPSR, (xpsr & ~(kStkAlign | 0x1FFu)) | ipsr | (1u << 24));
    *pc = frame[6] & ~1u;
    charge_cpu(kReturnCycles);
    return true;
  }

  // A block with an FP instruction or an MSR of BASEPRI or CONTROL, or the
  // block after the MSR.
  void special_block(uint32_t addr, uint32_t size, uint32_t info) {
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
                  " (CP10/CP11 access denied), PC " + hex32(at) + " in " + where(at));
        return;
      }
    }
    if (info & kWritesSpecial) fix_special = true;
  }
};

EmulatedChip::EmulatedChip(Board& board, const ChipImage& image, CpuTime time)
    : impl_(std::make_unique<Impl>(*this, board, time)), board_(board), image_(image) {
  Impl& im = *impl_;
  if (const std::string why = cannot_run(image, time); !why.empty()) throw StopRun{StopRun::Why::Fault, why};
  im.flash.assign(ChipMemory::kFlashSize, 0xFF);
  im.sram.assign(ChipMemory::kSramSize, 0);
  im.ccm.assign(ChipMemory::kCcmSize, 0);
  for (const ChipImage::Segment& s : image.segments) {
    std::memcpy(im.flash.data() + (s.load_addr - ChipMemory::kFlashBase), s.bytes.data(), s.bytes.size());
  }
  auto check = [](uc_err e, const char* what) {
    if (e != UC_ERR_OK) throw StopRun{StopRun::Why::Fault, std::string("CPU emulator: ") + what + ": " + uc_strerror(e)};
  };
  check(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &im.uc), "cannot start");
  check(uc_ctl_set_cpu_model(im.uc, UC_CPU_ARM_CORTEX_M4), "no Cortex-M4");
  // Flash at its address and at its boot alias 0, one memory for both.
  check(uc_mem_map_ptr(im.uc, ChipMemory::kFlashBase, im.flash.size(), UC_PROT_READ | UC_PROT_EXEC, im.flash.data()),
        "flash");
  check(uc_mem_map_ptr(im.uc, 0, im.flash.size(), UC_PROT_READ | UC_PROT_EXEC, im.flash.data()), "flash alias");
  check(uc_mem_map_ptr(im.uc, ChipMemory::kSramBase, im.sram.size(), UC_PROT_ALL, im.sram.data()), "SRAM");
  // The core-coupled memory holds data only: the chip cannot fetch from it.
  check(uc_mem_map_ptr(im.uc, ChipMemory::kCcmBase, im.ccm.size(), UC_PROT_READ | UC_PROT_WRITE, im.ccm.data()),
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
    im.regions.push_back(std::make_unique<Impl::Region>(Impl::Region{&im, r.base}));
    check(uc_mmio_map(im.uc, r.base, r.size, Impl::mmio_read, im.regions.back().get(), Impl::mmio_write,
                      im.regions.back().get()),
          r.what);
  }
  check(uc_hook_add(im.uc, &im.h_invalid, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(Impl::on_invalid), &im, 1, 0),
        "memory hook");
  check(uc_hook_add(im.uc, &im.h_intr, UC_HOOK_INTR, reinterpret_cast<void*>(Impl::on_intr), &im, 1, 0),
        "exception hook");
  check(uc_hook_add(im.uc, &im.h_insn, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(Impl::on_insn_invalid), &im, 1,
                    0),
        "instruction hook");
  check(uc_hook_add(im.uc, &im.h_block, UC_HOOK_BLOCK, reinterpret_cast<void*>(Impl::on_block), &im, 1, 0),
        "block hook");
  if (time == CpuTime::Matched) {
    if (const ChipSymbol* s = image.find("hw_busy_loop"); s != nullptr && s->function) {
      check(uc_hook_add(im.uc, &im.h_busy, UC_HOOK_CODE, reinterpret_cast<void*>(Impl::on_busy_loop), &im, s->addr,
                        s->addr),
            "busy-loop hook");
    }
    // The host build starts at main: the start-up code before it takes no
    // board time there.
    if (const ChipSymbol* s = image.find("main"); s != nullptr && s->function) {
      im.counting = false;
      check(uc_hook_add(im.uc, &im.h_main, UC_HOOK_CODE, reinterpret_cast<void*>(Impl::on_main), &im, s->addr,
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
      if (!Impl::is_mrs_control(hw[0], hw[1])) continue;
      const uint32_t at = seg.load_addr + static_cast<uint32_t>(off);
      uc_hook h = 0;
      check(uc_hook_add(im.uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(Impl::on_mrs_control), &im, at, at),
            "CONTROL read hook");
    }
  }
  // The stack's top: the image's _estack, else the initial stack pointer of
  // its vector table; used only when it is the top of (or inside) SRAM or
  // CCM, so that nothing the image says makes the paint or the stack scans
  // reach flash or unmapped memory. Values of the symbols outside that RAM
  // are ignored.
  uint32_t ram_lo = 0, ram_hi = 0;
  auto ram_top = [&](uint32_t top) { return top != 0 && ram_at((top & ~3u) - 4u, &ram_lo, &ram_hi); };
  const ChipSymbol* estack = image.find("_estack");
  uint32_t top = estack != nullptr ? estack->addr : 0;
  if (!ram_top(top)) top = im.word(0);
  if (ram_top(top)) {
    im.estack = im.paint_hi = top & ~3u;
    auto below_top = [&](const ChipSymbol* s) { return s != nullptr && s->addr >= ram_lo && s->addr < im.paint_hi; };
    if (const ChipSymbol* lim = image.find("__stack_limit"); below_top(lim)) stack_reserved_ = im.paint_hi - lim->addr;
    const ChipSymbol* heap_end = image.find("__heap_end");
    const ChipSymbol* bss_end = image.find("_ebss");
    const uint32_t lowest = below_top(heap_end) ? heap_end->addr
                            : below_top(bss_end) ? bss_end->addr
                                                 : im.paint_hi - std::min(stack_reserved_, im.paint_hi - ram_lo);
    im.paint_lo = std::min((lowest + 3u) & ~3u, im.paint_hi);
  }
}

std::string EmulatedChip::cannot_run(const ChipImage& image, CpuTime time) {
  if (time != CpuTime::Matched) return "";
  // Matched time hooks main and hw_busy_loop by their symbols. An image with
  // a symbol table but no hw_busy_loop has no busy loop to charge; one with
  // no symbol table may well have one, unseen.
  const ChipSymbol* main_fn = image.find("main");
  if (image.has_symbol_table && main_fn != nullptr && main_fn->function) return "";
  return image.path + ": matched time needs the image's symbols: main, where the board's clock starts as the PC "
         "build starts there, and hw_busy_loop, the busy loop it charges as the PC build does; the image " +
         (image.has_symbol_table ? std::string("defines no function main") : "has no symbol table (stripped?)") +
         ": run it with --cpu-time instructions";
}

std::vector<std::string> EmulatedChip::lacks(const ChipImage& image) {
  if (!image.has_symbol_table) {
    return {"a symbol table (stripped, or cut before it): fault messages and where the firmware was name addresses, "
            "not functions; the stack is painted below the initial stack pointer for 1 KB"};
  }
  std::vector<std::string> out;
  if (image.find("_estack") == nullptr) out.push_back("_estack (the stack is painted below the initial stack pointer)");
  if (image.find("__heap_end") == nullptr && image.find("_ebss") == nullptr) {
    out.push_back("__heap_end and _ebss (only the stack's reservation is painted)");
  }
  bool functions = false;
  for (const ChipSymbol& s : image.symbols) functions = functions || s.function;
  if (!functions) out.push_back("function symbols (fault messages name addresses, not functions)");
  return out;
}

EmulatedChip::~EmulatedChip() {
  if (!impl_->counting) board_.set_uncounted(false);
}

void EmulatedChip::interrupt_request() { impl_->irq_requested = true; }
bool EmulatedChip::counts_instructions() const { return impl_->time == CpuTime::Instructions; }

void EmulatedChip::run() {
  Impl& im = *impl_;
  // Reset: paint the stack, take the stack pointer (bits 1:0 read as 0, as
  // the core forces them) and the reset vector from address 0 (flash, at its
  // boot alias).
  for (uint32_t a = im.paint_lo; a < im.paint_hi; a += 4) im.put_word(a, kPaint);
  const uint32_t sp0 = im.word(0) & ~3u;
  uint32_t pc = im.word(4);
  if ((pc & 1u) == 0 || !executable(pc & ~1u) || im.mem(pc & ~1u, 2) == nullptr) {
    // Nothing ran yet: no function and no stack to name, only the image.
    throw StopRun{StopRun::Why::Fault,
                  "firmware fault before the first instruction of " + image_.path + ": the reset vector (the word at " +
                      "0x00000004) is " + hex32(pc) + ", " +
                      ((pc & 1u) == 0 ? std::string("without the Thumb bit (bit 0) the core needs")
                                      : "not an address of code in flash (0x08000000, or its alias at 0) or SRAM "
                                        "(0x20000000), where the chip can execute"),
                  "reset, before the first instruction of " + image_.path};
  }
  pc &= ~1u;
  im.set_reg(UC_ARM_REG_MSP, sp0);
  im.set_reg(UC_ARM_REG_SP, sp0);
  im.set_reg(UC_ARM_REG_LR, 0xFFFFFFFFu);
  if (!im.counting) board_.set_uncounted(true);
  board_.set_cpu(this);
  struct Detach {
    Board& b;
    ~Detach() { b.set_cpu(nullptr); }
  } detach{board_};

  for (;;) {
    im.exc_return_fetch = 0;
    const uc_err e = uc_emu_start(im.uc, pc | 1u, kNoEnd, 0, 0);
    if (im.thrown) std::rethrow_exception(im.thrown);
    if (!im.fault.empty()) board_.stop(StopRun::Why::Fault, im.fault);
    pc = im.reg(UC_ARM_REG_PC);
    if (im.exc_return_fetch != 0) {
      if (!im.leave(im.exc_return_fetch, &pc)) board_.stop(StopRun::Why::Fault, im.fault);
    } else if (e != UC_ERR_OK) {
      board_.stop(StopRun::Why::Fault, std::string("firmware fault: the CPU stopped (") + uc_strerror(e) + "), PC " +
                                           hex32(pc) + " in " + im.where(pc));
    }
    // Whatever is pending is taken at the next block.
    im.irq_requested = true;
  }
}

uint64_t EmulatedChip::call(const std::string& function, uint32_t r0, uint32_t r1) {
  Impl& im = *impl_;
  const ChipSymbol* f = image_.find(function);
  if (f == nullptr || !f->function) board_.stop(StopRun::Why::Fault, "the image has no function " + function);
  im.set_reg(UC_ARM_REG_MSP, im.estack);
  im.set_reg(UC_ARM_REG_R0, r0);
  im.set_reg(UC_ARM_REG_R1, r1);
  im.set_reg(UC_ARM_REG_LR, kCallReturn | 1u);
  const uint64_t before = instructions_;
  im.returned = false;
  const uc_err e = uc_emu_start(im.uc, f->addr | 1u, kNoEnd, 0, 0);
  if (im.thrown) std::rethrow_exception(im.thrown);
  if (!im.fault.empty()) board_.stop(StopRun::Why::Fault, im.fault);
  if (!im.returned) {
    board_.stop(StopRun::Why::Fault, function + " did not return (" + uc_strerror(e) + ")");
  }
  im.charge_now();
  return instructions_ - before;
}

bool EmulatedChip::read_symbol(const std::string& name, void* out, size_t size) const {
  const ChipSymbol* s = image_.find(name);
  const uint8_t* p = s != nullptr ? impl_->mem(s->addr, size) : nullptr;
  if (p == nullptr) return false;
  std::memcpy(out, p, size);
  return true;
}

uint32_t EmulatedChip::stack_high_water() const {
  Impl& im = *impl_;
  uint32_t lowest = im.paint_hi;
  for (uint32_t a = im.paint_lo; a < im.paint_hi; a += 4) {
    if (im.word(a) != kPaint) {
      lowest = a;
      break;
    }
  }
  return im.paint_hi - lowest;
}

bool EmulatedChip::stack_ran_past_paint() const {
  const Impl& im = *impl_;
  return im.paint_lo < im.paint_hi && stack_high_water() == im.paint_hi - im.paint_lo;
}

uint32_t EmulatedChip::stack_painted() const { return impl_->paint_hi - impl_->paint_lo; }

int EmulatedChip::masking_priority() const {
  Impl& im = *impl_;
  const Impl::Masks m = im.privileged([&] { return im.read_masks(); });
  if (m.faultmask & 1u) return -1;
  return (m.basepri & 0xF0u) != 0 ? static_cast<int>(m.basepri & 0xF0u) : 256;
}

std::string EmulatedChip::where() const {
  Impl& im = *impl_;
  const uint32_t pc = im.reg(UC_ARM_REG_PC);
  std::string s = im.where(pc);
  std::vector<const ChipSymbol*> seen{image_.function_at(pc)};
  auto add = [&](uint32_t ret) {
    // A return address: odd, in code, just after a BL (a 32-bit instruction
    // whose first halfword starts 11110 and second 11x1).
    if ((ret & 1u) == 0) return;
    const uint32_t at = (ret & ~1u) - 4;
    const uint8_t* p = im.mem(at, 4);
    if (p == nullptr) return;
    uint16_t h1, h2;
    std::memcpy(&h1, p, 2);
    std::memcpy(&h2, p + 2, 2);
    if ((h1 >> 11) != 0x1E || (h2 & 0xD000u) != 0xD000u) return;
    const ChipSymbol* f = image_.function_at(at);
    if (f == nullptr || f == seen.back()) return;
    seen.push_back(f);
    s += " <- " + f->display;
  };
  add(im.reg(UC_ARM_REG_LR));
  // The callers further up: return addresses a scan of the stack finds,
  // within the RAM that holds the stack pointer and below the stack's top.
  const uint32_t sp = im.reg(UC_ARM_REG_SP) & ~3u;
  uint32_t lo = 0, hi = 0;
  if (!ram_at(sp, &lo, &hi)) return s;
  if (im.estack > sp && im.estack <= hi) hi = im.estack;
  for (uint32_t a = sp; a < hi && seen.size() < 8; a += 4) add(im.word(a));
  return s;
}

}  // namespace vb
