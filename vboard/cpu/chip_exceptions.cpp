// The emulated chip's exception model: interrupts taken from the vector
// table with the ARMv7-M frame, nesting by group priority, the masks
// (PRIMASK, FAULTMASK, BASEPRI), exception return through EXC_RETURN and
// tail-chaining, and the CPU exceptions that end the run.
#include <cstring>

#include "chip_impl.h"

namespace vb {

using namespace chip;

namespace {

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

}  // namespace

int EmulatedChip::Impl::group_of(uint32_t priority) const {
  const uint32_t prigroup = (board.scb_aircr() >> 8) & 7u;
  return static_cast<int>((priority & 0xF0u) >> (prigroup + 1));
}

EmulatedChip::Impl::Masks EmulatedChip::Impl::read_masks(uint32_t* control) {
  Masks m;
  int ids[] = {UC_ARM_REG_PRIMASK, UC_ARM_REG_FAULTMASK, UC_ARM_REG_BASEPRI, UC_ARM_REG_CONTROL};
  void* vals[] = {&m.primask, &m.faultmask, &m.basepri, control};
  uc_reg_read_batch(uc, ids, vals, control != nullptr ? 4 : 3);
  return m;
}

bool EmulatedChip::Impl::takeable(int irq, int group, const Masks& m) const {
  for (const Active& a : active) {
    if (a.irq == irq) return false;
  }
  if (!active.empty() && group >= active.back().group) return false;
  if ((m.primask | m.faultmask) & 1u) return false;
  const uint32_t basepri = m.basepri & 0xF0u;
  return basepri == 0 || group < group_of(basepri);
}

int EmulatedChip::Impl::next_irq(int* group, const Masks* masks) {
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

bool EmulatedChip::Impl::handler_of(int irq, uint32_t pc, uint32_t* handler) {
  const uint32_t vtor = board.scs_read(kVtor) & ~0x7Fu;
  *handler = word(vtor + 4u * static_cast<uint32_t>(16 + irq));
  if ((*handler & 1u) != 0 && mem(*handler & ~1u, 2) != nullptr) return true;
  set_fault("firmware fault: interrupt " + std::to_string(irq) + " taken with no handler in the vector table at " +
            hex32(vtor) + " (entry " + hex32(*handler) + "), " + at_pc(pc));
  return false;
}

std::string EmulatedChip::Impl::escalated(uint32_t enable_bit, const char* fault) const {
  return board.scs_read(kShcsr) & enable_bit
             ? std::string(fault)
             : std::string(fault) + ", escalated to HardFault (not enabled in SHCSR)";
}

// The handler of `irq` starts: IPSR (which makes the core privileged and
// puts it on the main stack), CONTROL with SPSEL and FPCA clear, LR.
// `control` is CONTROL as it is now and `ipsr` the exception number the
// core runs (0 in thread mode): registers that keep their value are not
// written again (a tail-chain into the same line writes only LR).
void EmulatedChip::Impl::start_handler(int irq, int group, uint32_t handler, uint32_t exc_return, uint32_t* pc,
                                         uint32_t control, uint32_t ipsr) {
  const uint32_t number = static_cast<uint32_t>(16 + irq);
  if (ipsr != number) set_reg(UC_ARM_REG_IPSR, number);
  if (control & (2u | 4u | kSfpa)) set_reg(UC_ARM_REG_CONTROL, control & ~(2u | 4u | kSfpa));
  set_reg(UC_ARM_REG_LR, exc_return);
  exception_boundary();
  active.push_back(Active{irq, group});
  board.enter_interrupt(irq);
  *pc = handler & ~1u;
}

bool EmulatedChip::Impl::enter_pending(uint32_t* pc) {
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
              "-byte frame below SP " + hex32(sp0) + " is outside writable RAM, " + at_pc(*pc));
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

uint32_t EmulatedChip::Impl::return_instruction() {
  // The return ends its block: the block's last instruction did it.
  uint32_t last = block_start;
  for_each_insn(block_start, block_size, [&](uint32_t at, uint16_t, uint16_t, bool) {
    last = at;
    return true;
  });
  return last;
}

// An exception return as ARMv7-M's ExceptionReturn has it: EXC_RETURN
// names the mode and stack returned to and the frame's size (bit 4), not
// the frame the entry built, so a handler may return into another context
// than the one it interrupted (a context switch). What the architecture
// refuses is an INVPC UsageFault, which ends the run.
bool EmulatedChip::Impl::leave(uint32_t exc_return, uint32_t* pc) {
  // The returning instruction (return_instruction()) is for the messages
  // only, found when one is due.
  // Each fault also leaves the returning instruction as where the firmware
  // was (the core's PC holds EXC_RETURN).
  auto stop_at = [&](uint32_t at) {
    if (fault.empty() && !thrown) fault_at = at;
    return at;
  };
  auto refused = [&](const std::string& why) {
    const uint32_t at = stop_at(return_instruction());
    set_fault("firmware fault: " + escalated(kUsgFaultEna, "UsageFault INVPC") + ": exception return to " +
              hex32(exc_return) + ", " + why + ", " + at_pc(at));
    return false;
  };
  if (active.empty()) {
    const uint32_t at = stop_at(return_instruction());
    set_fault("firmware fault: branch to " + hex32(exc_return) +
              " in thread mode, where no exception is active and it is no exception return: the chip faults "
              "fetching from there, " + at_pc(at));
    return false;
  }
  // Bits 31:5 ones, bits 3:0 one of handler mode (0001), thread mode on the
  // main stack (1001) or on the process stack (1101). (Bits 27:5 not all
  // ones are unpredictable on the chip; they are refused as well.)
  const uint32_t mode = exc_return & 0xFu;
  if ((exc_return | 0x1Fu) != 0xFFFFFFFFu || (mode != 0x1u && mode != 0x9u && mode != 0xDu)) {
    return refused("which is no EXC_RETURN (bits 31:5 all ones, bits 3:0 0001, 1001 or 1101)");
  }
  const bool thread = exc_return & 8u;
  if (thread && active.size() > 1) {
    return refused("to thread mode with " + std::to_string(active.size() - 1) +
                   " more exception(s) active (interrupt " + std::to_string(active[active.size() - 2].irq) +
                   "; CCR.NONBASETHRDENA is clear)");
  }
  exception_boundary();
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
    // Tail-chaining: the frame stays where it is, and the next handler
    // returns through the same EXC_RETURN.
    uint32_t handler = 0;
    if (!handler_of(irq, return_instruction(), &handler)) return false;
    start_handler(irq, group, handler, exc_return, pc, control, ipsr_now);
    charge_cpu(kTailChainCycles);
    return true;
  }
  const bool psp = exc_return & 4u;
  const bool fp = (exc_return & 0x10u) == 0;
  const uint32_t sp = reg(psp ? UC_ARM_REG_PSP : UC_ARM_REG_MSP);
  const uint32_t bytes = fp ? 104 : 32;
  const uint8_t* f = ram(sp, bytes);
  if (f == nullptr) {
    const uint32_t at = stop_at(return_instruction());
    set_fault("firmware fault: unstacking fault on an exception return (" +
              escalated(kBusFaultEna, "BusFault UNSTKERR") + "): the " + std::to_string(bytes) +
              "-byte frame at SP " + hex32(sp) + " is outside writable RAM, EXC_RETURN " + hex32(exc_return) +
              ", " + at_pc(at));
    return false;
  }
  uint32_t frame[26];
  std::memcpy(frame, f, bytes);
  const uint32_t xpsr = frame[7];
  // The frame's IPSR must fit the mode returned to: 0 in thread mode, the
  // exception returned to in handler mode.
  const uint32_t stacked = xpsr & 0x1FFu;
  const std::string frame_at = "the frame at " + std::string(psp ? "PSP " : "MSP ") + hex32(sp);
  if (thread && stacked != 0) {
    return refused("to thread mode, but " + frame_at + " holds IPSR " + std::to_string(stacked) +
                   " (a frame stacked in handler mode)");
  }
  if (!thread && stacked == 0) {
    return refused("to handler mode, but " + frame_at + " holds IPSR 0 (a frame stacked in thread mode)");
  }
  if (!thread && (active.empty() || stacked != static_cast<uint32_t>(16 + active.back().irq))) {
    const uint32_t at = stop_at(return_instruction());
    set_fault("firmware fault: exception return to " + hex32(exc_return) + " onto " + frame_at +
              " with IPSR " + std::to_string(stacked) + ", which is not the exception it returns to (" +
              (active.empty() ? std::string("none is active") : std::to_string(16 + active.back().irq)) +
              "): handler mode under another exception number is not modelled, " + at_pc(at));
    return false;
  }
  if ((xpsr & (1u << 24)) == 0) {
    // The core runs Thumb only: the chip returns, then takes an INVSTATE
    // UsageFault at the first instruction (a hand-made first frame of a
    // thread that left xPSR 0).
    const uint32_t at = stop_at(return_instruction());
    set_fault("firmware fault: " + escalated(kUsgFaultEna, "UsageFault INVSTATE") + ": exception return to " +
              hex32(exc_return) + " onto " + frame_at + " with xPSR " + hex32(xpsr) +
              ", whose Thumb bit (24) is clear: the chip faults at the return address " + hex32(frame[6]) + " in " +
              where(frame[6] & ~1u) + ", " + at_pc(at));
    return false;
  }
  const int regs[] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3, UC_ARM_REG_R12, UC_ARM_REG_LR};
  for (int i = 0; i < 6; ++i) set_reg(regs[i], frame[i]);
  if (fp) {
    for (int i = 0; i < 16; ++i) set_reg(UC_ARM_REG_S0 + i, frame[8 + i]);
    set_reg(UC_ARM_REG_FPSCR, frame[24]);
  }
  // CONTROL first, while still in handler mode (SPSEL from bit 2, FPCA
  // from bit 4); then the stack pointer; IPSR last, which puts the core
  // back on the stack CONTROL selects.
  control &= ~(2u | 4u | kSfpa);
  set_reg(UC_ARM_REG_CONTROL, control | (psp ? 2u : 0u) | (fp ? 4u | kSfpa : 0u));
  set_reg(psp ? UC_ARM_REG_PSP : UC_ARM_REG_MSP, sp + bytes + ((xpsr & kStkAlign) ? 4u : 0u));
  set_reg(UC_ARM_REG_XPSR, xpsr & ~kStkAlign);
  *pc = frame[6] & ~1u;
  charge_cpu(kReturnCycles);
  return true;
}

// The first FP instruction with CONTROL.FPCA clear opens a new FP context:
// FPCA set and FPSCR from FPDSCR. The emulator's core opens it with an
// FPDSCR of its own, always 0, and decides so when it translates the block;
// for another FPDSCR the context is opened here, before the block's first
// instruction, and the block starts again, now translated with the context
// active. (An MRS of CONTROL ahead of the FP instruction in the same block
// then reads FPCA set already.)
bool EmulatedChip::Impl::new_fp_context(uint32_t addr) {
  const uint32_t fpdscr = board.scs_read(kFpdscr);
  if (fpdscr == 0) return false;
  const uint32_t control = reg(UC_ARM_REG_CONTROL);
  if ((control & (4u | kSfpa)) == (4u | kSfpa)) return false;
  const uint32_t now = privileged([&] {
    set_reg(UC_ARM_REG_CONTROL, control | 4u | kSfpa);
    return reg(UC_ARM_REG_CONTROL);
  });
  if ((now & (4u | kSfpa)) != (4u | kSfpa)) {
    // Starting the block again would find the context closed again.
    set_fault("CPU emulator: cannot open an FP context (CONTROL " + hex32(now) + "), " + at_pc(addr));
    return false;
  }
  set_reg(UC_ARM_REG_FPSCR, fpdscr);
  set_reg(UC_ARM_REG_PC, addr | 1u);
  fp_opened_block = addr;
  fp_opened_with = fpdscr;
  fp_opened_count = chip.instructions_;
  return true;
}

void EmulatedChip::Impl::fpdscr_written(const Access& a) {
  const uint32_t control = reg(UC_ARM_REG_CONTROL);
  const bool open = (control & (4u | kSfpa)) == (4u | kSfpa);
  uint32_t info = 0;
  const uint32_t end = block_start + block_size;
  const uint32_t first_fp = block_scan(block_start, block_size, kHasFp, &info);
  // An open context is the one this block's start opened, on its first pass.
  if (open && (fp_opened_block != block_start || chip.instructions_ - fp_opened_count != (info >> 8))) return;
  // What the block's FP instruction would find: that context, or the
  // core's own, whose FPSCR starts 0.
  if (board.scs_read(kFpdscr) == (open ? fp_opened_with : 0u)) return;
  // The block's first FP instruction comes after the store, or the context
  // is the one it opened before.
  bool found = false;
  const uint32_t pc = fault_pc(a, &found);
  if (pc < block_start || pc >= end || first_fp <= pc || first_fp >= end) return;
  if (!found) {
    set_fault("firmware fault: a store to FPDSCR whose instruction the emulator cannot find in its block, with an "
              "FP instruction after it and no FP context active: the new context taking this FPDSCR is not "
              "modelled there, " + at_pc(pc));
    return;
  }
  if (in_it_block(pc)) {
    set_fault("firmware fault: a store to FPDSCR inside an IT block, with an FP instruction after it in the same "
              "block and no FP context active: the new context taking this FPDSCR is not modelled there, " +
              at_pc(pc));
    return;
  }
  if (open) {
    // Opened at the block's start with the FPDSCR before this store: closed
    // again for the block from the store to open.
    privileged([&] {
      set_reg(UC_ARM_REG_CONTROL, control & ~(4u | kSfpa));
      return 0;
    });
  }
  resume_at = pc;
  uc_emu_stop(uc);
}

void EmulatedChip::Impl::on_intr(uc_engine*, uint32_t intno, void* user) {
  Impl* im = static_cast<Impl*>(user);
  const uint32_t pc = im->reg(UC_ARM_REG_PC);
  // An exception return (BX, POP or LDR into the PC of a value from
  // 0xFF000000 up, EXC_RETURN or not) comes here as the core's own
  // exception-exit, in thread mode too, where leave() names the fault. The
  // return (or the tail-chain into the next handler) is done here, without
  // stopping the emulator: the core goes on at the PC written.
  // In handler mode the chip takes every value with bits 31:28 all ones as
  // EXC_RETURN; the core only those from 0xFF000000, so the rest arrive as
  // a fetch fault and are refused as returns too.
  if (im->exc_return_fetch == 0 &&
      (pc >= kExcReturnMin || (pc >= 0xF0000000u && !im->active.empty() && !im->thrown && im->fault.empty()))) {
    if (im->thrown || !im->fault.empty()) return;
    uint32_t next = 0;
    if (im->leave(pc | 1u, &next)) im->set_reg(UC_ARM_REG_PC, next | 1u);
    return;
  }
  im->set_fault(std::string("firmware fault: ") + cpu_exception_name(intno) + " at " + hex32(pc) + ", " + im->at_pc(pc));
}

int EmulatedChip::masking_priority() const {
  Impl& im = *impl_;
  const Impl::Masks m = im.privileged([&] { return im.read_masks(); });
  if (m.faultmask & 1u) return -1;
  return (m.basepri & 0xF0u) != 0 ? static_cast<int>(m.basepri & 0xF0u) : 256;
}

}  // namespace vb
