// The instruction that made a load or store of the firmware. The emulator's
// core updates its PC once per translated block (and at hooked
// instructions), so inside an access the PC names the block, not the
// instruction; the other registers are exact there. Each load and store of
// the block is decoded (every Thumb and Thumb-2 form ARMv7-M has) and its
// address worked out from those registers: the first one that reaches the
// access's address, as a load or a store of the value stored, made it. An
// earlier instruction of the same block that would reach the same address
// with the registers as they are now cannot have: it would have made the
// access itself before.
#include <cstring>

#include "chip_impl.h"

namespace vb {

using namespace chip;

namespace {

// What one instruction reads or writes: `bytes` from `lo`, in units of
// `unit` bytes, each unit holding register `regs[k]` (k-th unit; -1 when
// not a core register).
struct MemOp {
  bool valid = false;
  bool store = false;
  uint32_t lo = 0, bytes = 0, unit = 0;
  int regs[16] = {};
};

MemOp single(bool store, uint32_t addr, uint32_t size, int rt) {
  MemOp m;
  m.valid = true;
  m.store = store;
  m.lo = addr;
  m.bytes = m.unit = size;
  m.regs[0] = rt;
  return m;
}

// A register list (LDM, STM, PUSH, POP): ascending registers at ascending
// addresses from `lo`.
MemOp listed(bool store, uint32_t lo, uint32_t list) {
  MemOp m;
  m.valid = list != 0;
  m.store = store;
  m.lo = lo;
  m.unit = 4;
  int n = 0;
  for (int r = 0; r < 16; ++r) {
    if (list & (1u << r)) m.regs[n++] = r;
  }
  m.bytes = 4u * static_cast<uint32_t>(n);
  return m;
}

uint32_t popcount(uint32_t v) { return static_cast<uint32_t>(__builtin_popcount(v)); }

// The access of the instruction at `at` with the registers `r` (r[15] the
// PC as the instruction reads it: its address + 4).
MemOp decode(uint32_t at, uint16_t hw1, uint16_t hw2, bool wide, const uint32_t* r) {
  const uint32_t literal_base = (at + 4) & ~3u;
  if (!wide) {
    const int lo3 = hw1 & 7, mid3 = (hw1 >> 3) & 7, imm5 = (hw1 >> 6) & 31;
    switch (hw1 >> 11) {
      case 0x0C: return single(true, r[mid3] + imm5 * 4u, 4, lo3);    // STR Rt, [Rn, #imm5*4]
      case 0x0D: return single(false, r[mid3] + imm5 * 4u, 4, lo3);   // LDR
      case 0x0E: return single(true, r[mid3] + imm5, 1, lo3);         // STRB
      case 0x0F: return single(false, r[mid3] + imm5, 1, lo3);        // LDRB
      case 0x10: return single(true, r[mid3] + imm5 * 2u, 2, lo3);    // STRH
      case 0x11: return single(false, r[mid3] + imm5 * 2u, 2, lo3);   // LDRH
      case 0x12: return single(true, r[13] + (hw1 & 0xFFu) * 4u, 4, (hw1 >> 8) & 7);   // STR Rt, [SP, #imm8*4]
      case 0x13: return single(false, r[13] + (hw1 & 0xFFu) * 4u, 4, (hw1 >> 8) & 7);  // LDR
      case 0x09: return single(false, literal_base + (hw1 & 0xFFu) * 4u, 4, (hw1 >> 8) & 7);  // LDR literal
      case 0x18: return listed(true, r[(hw1 >> 8) & 7], hw1 & 0xFFu);   // STM Rn!, {list}
      case 0x19: return listed(false, r[(hw1 >> 8) & 7], hw1 & 0xFFu);  // LDM
      default: break;
    }
    if ((hw1 >> 12) == 0x5) {  // register offset: [Rn, Rm]
      static constexpr struct {
        bool store;
        uint32_t size;
      } kOps[8] = {{true, 4}, {true, 2}, {true, 1}, {false, 1}, {false, 4}, {false, 2}, {false, 1}, {false, 2}};
      const auto& op = kOps[(hw1 >> 9) & 7];
      return single(op.store, r[mid3] + r[(hw1 >> 6) & 7], op.size, lo3);
    }
    if ((hw1 & 0xFE00u) == 0xB400u) {  // PUSH {list, LR}
      const uint32_t list = (hw1 & 0xFFu) | ((hw1 & 0x100u) ? 1u << 14 : 0u);
      return listed(true, r[13] - 4u * popcount(list), list);
    }
    if ((hw1 & 0xFE00u) == 0xBC00u) {  // POP {list, PC}
      return listed(false, r[13], (hw1 & 0xFFu) | ((hw1 & 0x100u) ? 1u << 15 : 0u));
    }
    return MemOp{};
  }
  const int rn = hw1 & 15, rt = hw2 >> 12;
  const uint32_t base = rn == 15 ? literal_base : r[rn];
  if ((hw1 & 0xFE00u) == 0xF800u) {  // LDR/STR{B,H,SB,SH} (immediate, register, literal)
    const bool sign = hw1 & 0x100u, load = hw1 & 0x10u;
    const uint32_t sz = (hw1 >> 5) & 3u;
    if (sz == 3 || (sign && !load) || (!load && rn == 15)) return MemOp{};
    if (load && rt == 15 && sz < 2) return MemOp{};  // PLD, PLI: no access
    const uint32_t size = 1u << sz;
    uint32_t addr = 0;
    if (rn == 15) {
      addr = (hw1 & 0x80u) ? base + (hw2 & 0xFFFu) : base - (hw2 & 0xFFFu);
    } else if (hw1 & 0x80u) {
      addr = base + (hw2 & 0xFFFu);
    } else if (hw2 & 0x800u) {  // imm8 with P, U, W (post-indexed: the base itself)
      const uint32_t imm = hw2 & 0xFFu;
      addr = !(hw2 & 0x400u) ? base : (hw2 & 0x200u) ? base + imm : base - imm;
    } else if ((hw2 & 0x0FC0u) == 0) {
      addr = base + (r[hw2 & 15] << ((hw2 >> 4) & 3));
    } else {
      return MemOp{};
    }
    return single(!load, addr, size, rt);
  }
  switch (hw1 & 0xFFF0u) {
    case 0xE840u: return single(true, base + (hw2 & 0xFFu) * 4u, 4, rt);   // STREX
    case 0xE850u: return single(false, base + (hw2 & 0xFFu) * 4u, 4, rt);  // LDREX
    case 0xE8C0u:                                                           // STREXB, STREXH
      if (((hw2 >> 4) & 0xEu) == 4) return single(true, base, (hw2 & 0x10u) ? 2 : 1, rt);
      return MemOp{};
    case 0xE8D0u: {  // TBB, TBH, LDREXB, LDREXH
      const uint32_t op = (hw2 >> 4) & 0xFu;
      if (op == 0) return single(false, base + r[hw2 & 15], 1, -1);
      if (op == 1) return single(false, base + 2u * r[hw2 & 15], 2, -1);
      if (op == 4 || op == 5) return single(false, base, op == 5 ? 2 : 1, rt);
      return MemOp{};
    }
    default: break;
  }
  if ((hw1 & 0xFE40u) == 0xE840u && (hw1 & 0x120u) != 0) {  // LDRD, STRD (P or W set)
    const uint32_t imm = (hw2 & 0xFFu) * 4u;
    const uint32_t addr = !(hw1 & 0x100u) ? base : (hw1 & 0x80u) ? base + imm : base - imm;
    MemOp m = single(!(hw1 & 0x10u), addr, 4, rt);
    m.bytes = 8;
    m.regs[1] = (hw2 >> 8) & 15;
    return m;
  }
  switch (hw1 & 0xFFD0u) {
    case 0xE880u: return listed(true, base, hw2);                         // STMIA
    case 0xE890u: return listed(false, base, hw2);                        // LDMIA, POP
    case 0xE900u: return listed(true, base - 4u * popcount(hw2), hw2);    // STMDB, PUSH
    case 0xE910u: return listed(false, base - 4u * popcount(hw2), hw2);   // LDMDB
    default: break;
  }
  if ((hw1 & 0xFE00u) == 0xEC00u) {  // VLDR, VSTR, VLDM, VSTM, VPUSH, VPOP (0xEC and 0xED: bit 8 is P)
    const bool p = hw1 & 0x100u, u = hw1 & 0x80u, w = hw1 & 0x20u, load = hw1 & 0x10u;
    if ((hw2 & 0x0E00u) != 0x0A00u || (!p && !u)) return MemOp{};
    const uint32_t imm = (hw2 & 0xFFu) * 4u;
    MemOp m;
    m.valid = true;
    m.store = !load;
    m.unit = 4;
    for (int& reg : m.regs) reg = -1;
    if (p && !w) {  // VLDR, VSTR: one single or double register
      m.lo = u ? base + imm : base - imm;
      m.bytes = (hw2 & 0x100u) ? 8 : 4;
    } else {
      m.lo = p ? base - imm : base;
      m.bytes = imm;
    }
    return m;
  }
  return MemOp{};
}

}  // namespace

uint32_t EmulatedChip::Impl::fault_pc(const Access& a, bool* found) {
  uint32_t r[16];
  int ids[16];
  void* vals[16];
  for (int i = 0; i < 16; ++i) {
    ids[i] = reg_id(i);
    vals[i] = &r[i];
  }
  uc_reg_read_batch(uc, ids, vals, 16);
  const uint32_t end = block_start + block_size;
  uint32_t at = (r[15] & ~1u) > block_start && (r[15] & ~1u) < end ? r[15] & ~1u : block_start;
  const uint32_t value_mask = a.size >= 4 ? 0xFFFFFFFFu : (1u << (8 * a.size)) - 1u;
  uint32_t made_by = at;  // the start when no instruction reaches the access
  for_each_insn(at, end - at, [&](uint32_t insn, uint16_t hw1, uint16_t hw2, bool wide) {
    r[15] = insn + 4;
    const MemOp m = decode(insn, hw1, hw2, wide, r);
    if (!m.valid || m.store != a.store || a.addr - m.lo >= m.bytes || a.size > m.bytes - (a.addr - m.lo)) return true;
    // A store names its value: the register of the unit it lands in.
    const uint32_t k = (a.addr - m.lo) / m.unit;
    const int reg = m.regs[k];
    const bool whole_unit = a.size == m.unit && (a.addr - m.lo) % m.unit == 0;
    if (a.store && whole_unit && reg >= 0 && (r[reg] & value_mask) != (a.value & value_mask)) return true;
    if (found != nullptr) *found = true;
    made_by = insn;
    return false;
  });
  return made_by;
}

}  // namespace vb
