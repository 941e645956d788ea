// The emulated chip: reset, the run loop, board time (instruction time and
// matched time), the stack paint and the public interface. The memory map is
// in chip_memory.cpp, the exception model in chip_exceptions.cpp.
#include <algorithm>
#include <cstring>

#include "chip_impl.h"
#include "vboard/busy_loop.h"

namespace vb {

using namespace chip;

void EmulatedChip::Impl::on_block(uc_engine*, uint64_t address, uint32_t size, void* user) {
  Impl* im = static_cast<Impl*>(user);
  uint32_t info = im->block_info(static_cast<uint32_t>(address), size);
  if ((info & kNeedsHook) != 0 && !im->thrown && im->fault.empty()) {
    // Hooks for the block's instructions first; with a new one the block
    // is translated again and comes back here before it runs.
    if (im->hook_instructions(static_cast<uint32_t>(address), size)) {
      im->set_reg(UC_ARM_REG_PC, static_cast<uint32_t>(address) | 1u);
      return;
    }
  }
  info &= ~kNeedsHook;
  im->block_start = static_cast<uint32_t>(address);
  im->block_size = size;
  const uint32_t n = info >> 8;
  if (((info & 0xFFu) != 0 || im->fix_special) && im->special_block(static_cast<uint32_t>(address), size, info)) {
    return;  // the block starts again: this pass runs nothing
  }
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
void EmulatedChip::Impl::on_busy_loop(uc_engine*, uint64_t, uint32_t, void* user) {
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

void EmulatedChip::Impl::on_main(uc_engine*, uint64_t, uint32_t, void* user) {
  Impl* im = static_cast<Impl*>(user);
  if (im->counting) return;
  im->counting = true;
  im->board.set_uncounted(false);
}

EmulatedChip::EmulatedChip(Board& board, const ChipImage& image, CpuTime time)
    : impl_(std::make_unique<Impl>(*this, board, time)), board_(board), image_(image) {
  Impl& im = *impl_;
  if (const std::string why = cannot_run(image, time); !why.empty()) throw StopRun{StopRun::Why::Fault, why};
  im.map_memory(image);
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
    if (im.resume_at != 0) {
      pc = im.resume_at;  // a store to FPDSCR that ended the core's run, made again
      im.resume_at = 0;
    } else if (im.hint != Impl::Hint::None) {
      im.after_hint();  // WFI, WFE or YIELD; the core goes on after it
    } else if (im.exc_return_fetch != 0) {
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

std::string EmulatedChip::where() const {
  Impl& im = *impl_;
  const uint32_t pc = im.access != nullptr                    ? im.fault_pc(*im.access)
                      : !im.fault.empty() && im.fault_at != 0 ? im.fault_at
                                                              : im.reg(UC_ARM_REG_PC);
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
