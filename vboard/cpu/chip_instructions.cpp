// The instructions the emulator's core gets wrong or does not know, each
// carried by a code hook at its own address, and the core asleep:
//
//   - an access the M4 requires aligned whatever CCR.UNALIGN_TRP says (LDM,
//     STM, LDRD, STRD, LDREX/STREX and their halfword forms, VLDR, VSTR,
//     VLDM, VSTM) at an unaligned address is a UsageFault UNALIGNED; the
//     core runs LDM, STM, LDRD and STRD unaligned silently;
//   - the local exclusive monitor is closed by exception entry and return;
//     the core's own monitor knows nothing of the entries made here, so a
//     monitor of its own is kept beside it, and a store-exclusive that finds
//     this one closed fails;
//   - WFI halts the core, WFE and YIELD are undefined instructions to it:
//     the run loop carries them out, WFI and WFE sleeping until an interrupt
//     could be taken while board time passes from one board event to the
//     next; SEV sets the event register.
//
// The hooks are added when a translated block holding such an instruction
// is first seen (the block scan marks it), and the block is translated
// again before it runs. A hook costs the hooked instruction a callback (the
// emulator looks it up in its list of code hooks) and other instructions
// nothing: the hot paths stay without per-instruction work. Accesses
// from SP never need a look (its bits 1:0 are always 0), nor those from PC
// (the literal forms align their base).
#include <algorithm>
#include <cstring>

#include "chip_impl.h"

namespace vb {

namespace chip {

HookedInsn hooked_insn(uint16_t hw1, uint16_t hw2) {
  HookedInsn d;
  auto aligned = [&](int rn, const char* name) {
    if (rn != 13 && rn != 15) {
      d.what = HookedInsn::Aligned;
      d.rn = static_cast<int8_t>(rn);
      d.align = 3;
      d.name = name;
    }
    return d;
  };
  if (!starts_wide(hw1)) {
    switch (hw1) {
      case 0xBF10: d.what = HookedInsn::Yield; d.name = "YIELD"; return d;
      case 0xBF20: d.what = HookedInsn::Wfe; d.name = "WFE"; return d;
      case 0xBF30: d.what = HookedInsn::Wfi; d.name = "WFI"; return d;
      case 0xBF40: d.what = HookedInsn::Sev; d.name = "SEV"; return d;
      default: break;
    }
    // 16-bit LDMIA/STMIA: base r0-r7.
    if ((hw1 & 0xF000u) == 0xC000u) return aligned((hw1 >> 8) & 7, (hw1 & 0x0800u) ? "LDM" : "STM");
    return d;
  }
  d.size = 4;
  const int rn = hw1 & 0xF;
  const bool load = (hw1 & 0x0010u) != 0;
  switch (hw1 & 0xFFD0u) {  // LDM/STM, increment after or decrement before (bit 5: writeback)
    case 0xE880u: case 0xE890u: case 0xE900u: case 0xE910u: return aligned(rn, load ? "LDM" : "STM");
    default: break;
  }
  if ((hw1 & 0xFE40u) == 0xE840u && (hw1 & 0x0120u) != 0) return aligned(rn, load ? "LDRD" : "STRD");
  if ((hw1 & 0xFFE0u) == 0xE840u) {  // LDREX, STREX
    d.what = load ? HookedInsn::LoadEx : HookedInsn::StoreEx;
    d.rn = static_cast<int8_t>(rn);
    d.rd = load ? -1 : static_cast<int8_t>((hw2 >> 8) & 0xF);
    d.align = 3;
    d.name = load ? "LDREX" : "STREX";
    return d;
  }
  if ((hw1 & 0xFFE0u) == 0xE8C0u) {  // LDREXB/H, STREXB/H (and TBB/TBH, which need nothing)
    const uint32_t op = (hw2 >> 4) & 0xFu;
    if (op != 4 && op != 5) return d;
    d.what = load ? HookedInsn::LoadEx : HookedInsn::StoreEx;
    d.rn = static_cast<int8_t>(rn);
    d.rd = load ? -1 : static_cast<int8_t>(hw2 & 0xF);
    d.align = op == 5 ? 1 : 0;
    d.name = load ? (op == 5 ? "LDREXH" : "LDREXB") : (op == 5 ? "STREXH" : "STREXB");
    return d;
  }
  // Loads and stores of CP10/CP11: VLDR/VSTR (P set, W clear), VLDM/VSTM
  // (P clear with U set, or P and W set; VPUSH/VPOP are the SP forms).
  // P and U both clear are the 64-bit register moves.
  if ((hw1 & 0xFE00u) == 0xEC00u && (hw2 & 0x0E00u) == 0x0A00u && (hw1 & 0x0180u) != 0) {
    const bool single = (hw1 & 0x0120u) == 0x0100u;
    return aligned(rn, single ? (load ? "VLDR" : "VSTR") : (load ? "VLDM" : "VSTM"));
  }
  if (hw1 == 0xF3AFu && (hw2 & 0xFF00u) == 0x8000u) {
    switch (hw2 & 0xFFu) {
      case 1: d.what = HookedInsn::Yield; d.name = "YIELD"; break;
      case 2: d.what = HookedInsn::Wfe; d.name = "WFE"; break;
      case 3: d.what = HookedInsn::Wfi; d.name = "WFI"; break;
      case 4: d.what = HookedInsn::Sev; d.name = "SEV"; break;
      default: break;
    }
  }
  return d;
}

namespace {

constexpr unsigned kScr = 0xD10;
constexpr uint32_t kSleepDeep = 1u << 2, kSevOnPend = 1u << 4;  // SCR

}  // namespace

}  // namespace chip

using namespace chip;

bool EmulatedChip::Impl::hook_instructions(uint32_t addr, uint32_t size) {
  bool added = false, failed = false;
  for_each_insn(addr, size, [&](uint32_t at, uint16_t hw1, uint16_t hw2, bool wide) {
    if (hooked_insn(hw1, hw2).what == HookedInsn::None) return true;
    const auto it = std::lower_bound(hooked.begin(), hooked.end(), at);
    if (it != hooked.end() && *it == at) return true;
    hooked.insert(it, at);
    uc_hook h = 0;
    if (uc_hook_add(uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(on_insn), this, at, at) != UC_ERR_OK) {
      set_fault("CPU emulator: cannot hook the instruction at " + hex32(at));
      failed = true;
      return false;
    }
    // Every translation that holds the instruction goes: the next one
    // carries the hook.
    uc_ctl_remove_cache(uc, static_cast<uint64_t>(at), static_cast<uint64_t>(at) + (wide ? 4 : 2));
    added = true;
    return true;
  });
  if (failed) return false;
  if (!added) {
    // Flash: the block's scan remembers that its hooks are in place.
    const uint32_t foff = addr - ChipMemory::kFlashBase;
    if (foff < ChipMemory::kFlashSize && (block_infos[foff / 2] >> 20) == size) block_infos[foff / 2] &= ~kNeedsHook;
  }
  return added;
}

void EmulatedChip::Impl::on_insn(uc_engine*, uint64_t address, uint32_t, void* user) {
  Impl* im = static_cast<Impl*>(user);
  if (im->thrown || !im->fault.empty()) return;
  const uint32_t at = static_cast<uint32_t>(address);
  const uint8_t* p = im->mem(at, 2);
  if (p == nullptr) return;
  uint16_t hw1, hw2 = 0;
  std::memcpy(&hw1, p, 2);
  if (starts_wide(hw1)) {
    const uint8_t* q = im->mem(at + 2, 2);
    if (q == nullptr) return;
    std::memcpy(&hw2, q, 2);
  }
  const HookedInsn d = hooked_insn(hw1, hw2);  // code in RAM may have changed since it was hooked
  if (d.rn >= 0 && d.align != 0) {
    const uint32_t base = im->reg(reg_id(d.rn));
    if ((base & d.align) != 0) {
      im->set_fault("firmware fault: " + im->escalated(kUsgFaultEna, "UsageFault UNALIGNED") + ": " + d.name +
                    " with base r" + std::to_string(d.rn) + " = " + hex32(base) + ", which the M4 needs " +
                    (d.align == 3 ? "word" : "halfword") + "-aligned whatever CCR.UNALIGN_TRP says, " + im->at_pc(at));
      return;
    }
  }
  switch (d.what) {
    case HookedInsn::LoadEx:
      im->monitor_open = true;
      return;
    case HookedInsn::StoreEx: {
      const bool open = im->monitor_open;
      im->monitor_open = false;
      if (open) return;  // the core's monitor decides
      // An exception came between the exclusive load and this store: it
      // fails, storing nothing. The instruction is carried out here and
      // skipped, which the core allows outside an IT block only.
      if (im->in_it_block(at)) {
        im->set_fault(std::string("firmware fault: ") + d.name + " inside an IT block after an exception closed the "
                      "exclusive monitor: failing it there is not modelled (put the store-exclusive outside the IT "
                      "block), " + im->at_pc(at));
        return;
      }
      im->set_reg(reg_id(d.rd), 1);
      im->set_reg(UC_ARM_REG_PC, (at + d.size) | 1u);
      return;
    }
    case HookedInsn::Sev:
      im->event_register = true;  // the core runs SEV as a NOP
      return;
    case HookedInsn::Wfi:
    case HookedInsn::Wfe:
    case HookedInsn::Yield:
      // The core stops right after it: the run loop carries it out.
      im->hint = d.what == HookedInsn::Wfi ? Hint::Wfi : d.what == HookedInsn::Wfe ? Hint::Wfe : Hint::Yield;
      im->hint_at = at;
      return;
    default:
      return;
  }
}

bool EmulatedChip::Impl::in_it_block(uint32_t at) {
  if (at < block_start || at - block_start >= block_size) return false;
  int left = 0;  // instructions of the IT block still to come
  for_each_insn(block_start, at - block_start, [&](uint32_t, uint16_t h, uint16_t, bool) {
    if (left > 0) --left;
    if ((h & 0xFF00u) == 0xBF00u && (h & 0xFu) != 0) left = 4 - __builtin_ctz(h & 0xFu);
    return true;
  });
  return left > 0;
}

bool EmulatedChip::Impl::wakes(bool wfi) {
  const int irq = board.pending_interrupt();
  if (irq < 0) return false;
  Masks m = privileged([&] { return read_masks(); });
  if (wfi) m.primask = 0;
  return takeable(irq, group_of(board.nvic_priority(irq)), m);
}

void EmulatedChip::Impl::after_hint() {
  const Hint h = hint;
  hint = Hint::None;
  if (h == Hint::Yield) return;
  if (h == Hint::Wfe && event_register) {
    event_register = false;
    return;
  }
  const std::string what = std::string(h == Hint::Wfi ? "WFI" : "WFE") + " at " + hex32(hint_at) + " in " + where(hint_at);
  const uint32_t scr = board.scs_read(kScr);
  if (scr & kSleepDeep) {
    board.stop(StopRun::Why::Fault, "firmware fault: " + what + " with SCR.SLEEPDEEP set: deep sleep (the chip's stop "
                                    "and standby modes) is not modelled");
  }
  if (h == Hint::Wfe && (scr & kSevOnPend)) {
    board.stop(StopRun::Why::Fault, "firmware fault: " + what + " with SCR.SEVONPEND set: a line becoming pending as "
                                    "a wake-up event is not modelled");
  }
  // Asleep: no instructions run; board time goes from one board event to
  // the next until one of them makes an interrupt pending that wakes the
  // core (taken at once unless PRIMASK holds it back).
  charge_now();
  while (!wakes(h == Hint::Wfi)) {
    const uint64_t t = board.next_event_time();
    if (t == UINT64_MAX) {
      board.stop(StopRun::Why::Deadlock, "the firmware sleeps in " + what +
                                             " and nothing can wake it: no interrupt that could be taken is pending "
                                             "and no board event is due");
    }
    board.advance_to(std::max(t, board.now() + 1));
  }
}

}  // namespace vb
