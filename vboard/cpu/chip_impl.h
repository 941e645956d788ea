// The emulated chip's inside, shared by its parts:
//   chip_memory.cpp      the memory map: flash, SRAM and CCM of the emulator,
//                        the board's regions, the memory and instruction hooks
//                        and the scan of translated blocks
//   chip_exceptions.cpp  the exception model: entry, return, tail-chaining,
//                        the masks and group priorities, the stack frames
//   chip_instructions.cpp  the instructions hooked at their addresses
//                        (alignment, the exclusive monitor, WFI/WFE/YIELD/
//                        SEV) and the core asleep
//   emulated_chip.cpp    reset, the run loop, time, the stack paint and the
//                        public interface
//
// Unicorn calls back into C++ from its own C frames. Nothing may unwind
// through them, so every callback catches what the board throws (a StopRun
// ending the run, or anything else), asks the emulator to stop, and the run
// loop rethrows it once uc_emu_start has returned. A stop asked for inside
// an access ends the run of the core inside that access's instruction,
// before it completes (its base writeback, an STM's later words), with the
// core's PC still at the start of its translated block.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "vboard/chip.h"

namespace vb {
namespace chip {

constexpr uint32_t kPaint = 0xC5C5C5C5u;    // the stack's paint at reset
constexpr uint32_t kRamFill = 0xDEADBEEFu;  // SRAM and CCM elsewhere at reset
constexpr uint64_t kNoEnd = 0xFFFFFFFFull;  // no address the firmware reaches
// The return address of call(): the chip's system memory, which nothing maps.
constexpr uint32_t kCallReturn = 0x1FFF0000u;

// System control space registers as held by the board.
constexpr unsigned kVtor = 0xD08, kCcr = 0xD14, kShcsr = 0xD24, kCpacr = 0xD88, kFpdscr = 0xF3C;
constexpr uint32_t kStkAlign = 1u << 9;                                   // CCR
constexpr uint32_t kUsgFaultEna = 1u << 18, kBusFaultEna = 1u << 17;  // SHCSR
// CONTROL bit 3 (SFPA), which the emulator's core keeps beside FPCA: an FP
// instruction with either clear opens a new FP context (FPSCR from its
// default), so both are set together for an active FP context.
constexpr uint32_t kSfpa = 1u << 3;

std::string hex32(uint64_t v);
inline bool is_exc_return(uint32_t addr) { return (addr | 1u) >= 0xFFFFFFE1u; }
// The emulator's core takes a branch in handler mode to this address or
// above as an exception return (the chip: bits 31:28 all ones).
constexpr uint32_t kExcReturnMin = 0xFF000000u;
// The RAM (SRAM or CCM) that holds the word at `addr`: its bounds in
// [*lo, *hi), or false when `addr` is in neither.
bool ram_at(uint32_t addr, uint32_t* lo, uint32_t* hi);
// Where the chip executes from: flash (and its boot alias) and SRAM; the
// core-coupled memory is on the data bus only.
bool executable(uint32_t addr);
// A 16-bit Thumb halfword that starts a 32-bit instruction.
inline bool starts_wide(uint16_t hw) { return (hw >> 11) >= 0x1D; }
// The emulator's register id of core register r0-r15.
inline int reg_id(int r) {
  return r == 13 ? UC_ARM_REG_SP : r == 14 ? UC_ARM_REG_LR : r == 15 ? UC_ARM_REG_PC : UC_ARM_REG_R0 + r;
}

// An instruction that a code hook at its address carries (see
// chip_instructions.cpp), decoded from its halfwords (hw2 is 0 for a 16-bit
// one).
struct HookedInsn {
  enum What : uint8_t { None, Aligned, LoadEx, StoreEx, Wfi, Wfe, Yield, Sev };
  What what = None;
  uint8_t size = 2;        // bytes
  int8_t rn = -1;          // base register
  int8_t rd = -1;          // status register of a store-exclusive
  uint32_t align = 0;      // address bits that must be 0: 3 (word) or 1 (halfword)
  const char* name = "";   // e.g. "LDRD"
};
HookedInsn hooked_insn(uint16_t hw1, uint16_t hw2);

}  // namespace chip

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

  // ---------------------------------------------------------------- memory (chip_memory.cpp)
  // Maps flash, its alias, SRAM, CCM and the board's regions, and adds the
  // hooks of every run (memory faults, CPU exceptions, blocks, MRS CONTROL).
  void map_memory(const ChipImage& image);
  // Host pointer of emulated memory at [addr, addr + n), or nullptr.
  uint8_t* mem(uint32_t addr, size_t n);
  // Calls fn(at, hw1, hw2, wide) for each Thumb instruction in [addr, addr +
  // size), by the length rule (hw2 0 for a 16-bit one, or one cut by the
  // end), until fn returns false. False when the range is not in memory.
  template <typename Fn>
  bool for_each_insn(uint32_t addr, uint32_t size, Fn fn) {
    const uint8_t* p = mem(addr, size);
    if (p == nullptr) return false;
    for (uint32_t off = 0; off + 1 < size;) {
      uint16_t hw1, hw2 = 0;
      std::memcpy(&hw1, p + off, 2);
      const bool wide = chip::starts_wide(hw1);
      if (wide && off + 3 < size) std::memcpy(&hw2, p + off + 2, 2);
      if (!fn(addr + off, hw1, hw2, wide)) break;
      off += wide ? 4 : 2;
    }
    return true;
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
  // Writable RAM at [addr, addr + n): SRAM or CCM, nothing else.
  uint8_t* ram(uint32_t addr, size_t n);

  static uint64_t mmio_read(uc_engine*, uint64_t off, unsigned size, void* user);
  static void mmio_write(uc_engine*, uint64_t off, unsigned size, uint64_t value, void* user);
  // The SRAM's bit-band alias: a read-modify-write of the SRAM word.
  static uint64_t sram_alias_read(uc_engine*, uint64_t off, unsigned size, void* user);
  static void sram_alias_write(uc_engine*, uint64_t off, unsigned size, uint64_t value, void* user);

  // The translated block running, as the block hook saw it start.
  uint32_t block_start = 0, block_size = 0;
  // A load or store of the firmware: where, how many bytes, the value stored.
  struct Access {
    uint32_t addr, size;
    bool store;
    uint32_t value;
  };
  // The access being made on the board, for the PC a stop from inside it
  // names (EmulatedChip::where); nullptr between accesses.
  const Access* access = nullptr;
  // The instruction of a load or store that faulted (the run's fault), 0
  // when the fault names none.
  uint32_t fault_at = 0;
  // The instruction that made `a`. Inside an access the core's PC is the
  // start of the translated block (or the last hooked instruction in it);
  // the other registers hold their values at the access, so every load and
  // store from there to the block's end is decoded with them and the first
  // that reaches `a` (with the value stored, for a store) is the one. The
  // block's start when none does; `*found` is set when one does.
  uint32_t fault_pc(const Access& a, bool* found = nullptr);
  // A load or store of the private peripheral bus from an unprivileged
  // thread: a BusFault (true, the run's fault set), except a store to STIR
  // with CCR.USERSETMPEND set.
  bool unprivileged_ppb(const Access& a);
  std::string at_pc(uint32_t pc) const { return "PC " + chip::hex32(pc) + " in " + where(pc); }
  // Runs `fn`, an access `a` on the board: a stop of the board from inside
  // it (an address it does not model, a register it cannot follow) names
  // the instruction that made it.
  template <typename Fn>
  auto on_board(const Access& a, Fn fn) -> decltype(fn()) {
    struct Scope {
      Impl* im;
      ~Scope() { im->access = nullptr; }
    } scope{this};
    access = &a;
    try {
      return fn();
    } catch (StopRun& s) {
      if (s.why == StopRun::Why::Fault) s.reason += ", " + at_pc(fault_pc(a));
      throw;
    }
  }
  static bool on_invalid(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value, void* user);
  static bool on_insn_invalid(uc_engine*, void* user);
  // MRS Rd, CONTROL: CONTROL as the M4 has it (see chip_memory.cpp).
  static void on_mrs_control(uc_engine*, uint64_t address, uint32_t, void* user);
  static bool is_mrs_control(uint16_t hw1, uint16_t hw2) { return hw1 == 0xF3EFu && (hw2 & 0xF0FFu) == 0x8014u; }

  // What a translated block holds: its instructions (the Thumb-2 length
  // rule, walked over the block's bytes) in bits 19:8, and in bits 7:0 the
  // kinds of instruction the block hook must look at.
  static constexpr uint32_t kHasFp = 1u;          // a floating-point instruction (CP10/CP11)
  static constexpr uint32_t kWritesSpecial = 4u;  // MSR of BASEPRI, BASEPRI_MAX or CONTROL
  // An instruction the core gets wrong or does not know, which a code hook
  // at its address carries (chip_instructions.cpp): an access that must be
  // aligned from a base other than SP and PC, an exclusive load or store,
  // WFI, WFE, YIELD or SEV.
  static constexpr uint32_t kNeedsHook = 8u;
  static uint32_t instruction_kind(uint16_t hw1, uint16_t hw2);
  // The first instruction of the block at [addr, addr + size) with a kind
  // in `kinds`, or the block's end.
  uint32_t block_scan(uint32_t addr, uint32_t size, uint32_t kinds, uint32_t* info);
  // Scanned once per block start in flash: (size << 20) | info.
  std::vector<uint32_t> block_infos = std::vector<uint32_t>(ChipMemory::kFlashSize / 2, 0);
  uint32_t block_info(uint32_t addr, uint32_t size);
  // A block with an FP instruction or an MSR of BASEPRI or CONTROL, or the
  // block after the MSR. True when the block is to start again (it ran
  // none of its instructions).
  bool special_block(uint32_t addr, uint32_t size, uint32_t info);
  // A block at `addr` with an FP instruction and no FP context active: the
  // context opens with FPSCR from FPDSCR (chip_exceptions.cpp). True when
  // it was opened here and the block starts again.
  bool new_fp_context(uint32_t addr);
  // A store to FPDSCR while no FP context is active, in a block with an FP
  // instruction after it: the context that instruction opens was settled
  // at the block's start with FPDSCR as it was. The core's run ends inside
  // the store, before the instruction completes (its base writeback, an
  // STM's later words), and goes on at `resume_at`, the store itself: it
  // is made again (FPDSCR written twice with the same value, the block's
  // instructions from the store on counted twice) and the block from it
  // opens the context with FPSCR from the new FPDSCR.
  void fpdscr_written(const Access& a);

  // ---------------------------------------------------------------- instructions (chip_instructions.cpp)
  // The instructions of kind kNeedsHook in [addr, addr + size) that have no
  // hook yet get one, and the translations holding them are dropped; true
  // when any was added (the block must be translated again before it runs).
  bool hook_instructions(uint32_t addr, uint32_t size);
  std::vector<uint32_t> hooked;  // addresses with a hook, sorted
  static void on_insn(uc_engine*, uint64_t address, uint32_t size, void* user);
  // Whether the instruction at `at`, inside the translated block running,
  // lies in an IT block (the IT instructions from the block's start on).
  bool in_it_block(uint32_t at);
  // The local exclusive monitor: open from an exclusive load until an
  // exclusive store, or an exception entry or return closes it. The core's
  // own monitor knows nothing of exceptions; a store-exclusive that finds
  // this one closed fails here.
  bool monitor_open = false;
  // The event register of WFE: set by SEV and by exception entry and return.
  bool event_register = false;
  // Exception entry, return and tail-chain: the monitor closes, an event is
  // signalled.
  void exception_boundary() {
    monitor_open = false;
    event_register = true;
  }
  // A hint the core stopped at (it halts after WFI and takes WFE and YIELD
  // for undefined instructions): its address and kind, for the run loop.
  enum class Hint { None, Wfi, Wfe, Yield };
  Hint hint = Hint::None;
  uint32_t hint_at = 0;
  // The run loop after the core stopped at a hint: WFE with the event
  // register set and YIELD go on at once; WFI sleeps until an interrupt
  // could be taken were PRIMASK clear, WFE until one can be taken, board
  // time passing from one board event to the next.
  void after_hint();
  // An interrupt pending that would pre-empt what runs now (for WFI: were
  // PRIMASK clear): what wakes a sleeping core.
  bool wakes(bool wfi);

  // ---------------------------------------------------------------- time (emulated_chip.cpp)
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
  static void on_block(uc_engine*, uint64_t address, uint32_t size, void* user);
  static void on_busy_loop(uc_engine*, uint64_t, uint32_t, void* user);
  static void on_main(uc_engine*, uint64_t, uint32_t, void* user);

  // ---------------------------------------------------------------- exceptions (chip_exceptions.cpp)
  // Cortex-M4 cycles of exception entry, return and a tail-chain from one
  // handler into the next (instruction time only: matched time charges the
  // CPU nothing, as the PC build does).
  static constexpr uint64_t kEntryCycles = 12, kReturnCycles = 10, kTailChainCycles = 6;
  void charge_cpu(uint64_t cycles) {
    if (time == CpuTime::Instructions) uncharged += cycles;
  }
  // The group (pre-emption) priority of a priority value under the grouping
  // in AIRCR; the F407 implements bits 7:4.
  int group_of(uint32_t priority) const;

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
  Masks read_masks(uint32_t* control = nullptr);
  // Whether the CPU may take `irq` now: not masked by PRIMASK, FAULTMASK or
  // BASEPRI, not running already, and of a better group than the handler it
  // would pre-empt.
  bool takeable(int irq, int group, const Masks& m) const;
  // The best pending line when the CPU may take it now, else -1 (and the
  // block hook watches the masks while one waits). `masks` when the caller
  // has read them already (in handler mode, where the core reads them).
  int next_irq(int* group, const Masks* masks = nullptr);
  // The handler of `irq` from the vector table at VTOR, or a fault.
  bool handler_of(int irq, uint32_t pc, uint32_t* handler);
  std::string escalated(uint32_t enable_bit, const char* fault) const;
  void start_handler(int irq, int group, uint32_t handler, uint32_t exc_return, uint32_t* pc, uint32_t control,
                     uint32_t ipsr);
  // Exception entry: the frame on the current stack, EXC_RETURN in LR, the
  // handler from the vector table. `*pc` is the return address.
  bool enter_pending(uint32_t* pc);
  // Exception return through EXC_RETURN: the next pending line the CPU may
  // take chains on with the frame left where it is; otherwise the frame
  // comes off the stack EXC_RETURN names, its size by EXC_RETURN's bit 4.
  // An EXC_RETURN the chip refuses is an INVPC UsageFault.
  bool leave(uint32_t exc_return, uint32_t* pc);
  // The last instruction of the translated block running (block_start,
  // block_size): the one that returned from a handler.
  uint32_t return_instruction();
  // The core's exception hook: an exception return (or a branch to one in
  // thread mode), or a CPU exception that ends the run.
  static void on_intr(uc_engine*, uint32_t intno, void* user);

  // (fpdscr_written)
  uint32_t resume_at = 0;  // where the run loop goes on, 0 for the core's PC
  // The block whose start opened an FP context (new_fp_context), its FPSCR,
  // and the instructions counted then: while that block runs its first
  // pass, its FP instruction has not run and the context may still take a
  // new FPDSCR.
  uint32_t fp_opened_block = 0, fp_opened_with = 0;
  uint64_t fp_opened_count = 0;
};

}  // namespace vb
