// The emulated chip: a Cortex-M4 (Thumb-2 with the FPU) that executes a
// target image (.elf) against the virtual board.
//
// Flash (1 MB at 0x08000000, aliased at 0), SRAM (128 KB at 0x20000000) and
// CCM (64 KB at 0x10000000) are memory of the emulator; every other load and
// store the image makes -- the peripheral region with its bit-band alias, the
// FSMC banks and control registers, the system control space -- goes to
// Board::read / Board::write, the same address decoding that serves the
// host-compiled firmware's seam calls. A store to flash, an access or fetch
// where nothing is mapped, an undefined instruction or any other fault the
// CPU raises ends the run as a firmware fault naming the address, the PC and
// its function.
//
// Exceptions: the interrupts the firmware enables are taken from the vector
// table (at SCB VTOR) with the ARMv7-M stack frame (the extended frame when
// the FPU context is active) and return through EXC_RETURN; PRIMASK, BASEPRI
// and the group priorities of the NVIC decide when.
//
// Time: in CpuTime::Instructions every executed instruction is one HCLK
// cycle on top of the accesses' own costs, and the busy loops really run. In
// CpuTime::Matched the CPU's own work takes no time, as in the host build,
// and the busy-loop primitive is skipped and charged exactly as the host
// build charges it, so a run gives the host build's bus cycles at the host
// build's board times.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vboard/board.h"
#include "vboard/cpu.h"

namespace vb {

enum class CpuTime { Matched, Instructions };

// The memories of the STM32F407 that an image may occupy.
struct ChipMemory {
  static constexpr uint32_t kFlashBase = 0x08000000u;
  static constexpr uint32_t kFlashSize = 1024u * 1024u;
  static constexpr uint32_t kSramBase = 0x20000000u;
  static constexpr uint32_t kSramSize = 128u * 1024u;
  static constexpr uint32_t kCcmBase = 0x10000000u;
  static constexpr uint32_t kCcmSize = 64u * 1024u;
};

struct ChipSymbol {
  std::string name;     // as linked (C++ names mangled)
  std::string display;  // for messages: demangled, without the parameter list
  uint32_t addr;  // Thumb bit cleared for functions
  uint32_t size;
  bool function;
};

// A loaded target image: the bytes its loadable segments put in flash (at
// their load addresses) and its symbol table.
struct ChipImage {
  std::string path;
  struct Segment {
    uint32_t load_addr;  // where the bytes are in flash
    std::vector<uint8_t> bytes;
  };
  std::vector<Segment> segments;
  std::vector<ChipSymbol> symbols;  // sorted by address
  bool has_symbol_table = false;    // false for a stripped image or one cut before its symbols

  const ChipSymbol* find(const std::string& name) const;
  // The function that contains `pc`, or nullptr.
  const ChipSymbol* function_at(uint32_t pc) const;
  // "name+0xoff" or "0x...... (no function)".
  std::string describe_pc(uint32_t pc) const;
};

// Reads an ELF file made for this chip: 32-bit little-endian ARM executable
// whose loadable segments fit its flash and RAM. Only a regular file is
// opened, and no more memory is taken than the file holds. On error returns
// false with a message that says what is wrong.
bool load_chip_image(const std::string& path, ChipImage* image, std::string* err);

class EmulatedChip : public CpuBackend {
 public:
  // Throws StopRun (Why::Fault) when the image cannot run in `time`
  // (cannot_run).
  EmulatedChip(Board& board, const ChipImage& image, CpuTime time);
  ~EmulatedChip() override;
  EmulatedChip(const EmulatedChip&) = delete;
  EmulatedChip& operator=(const EmulatedChip&) = delete;

  // Resets the CPU (stack pointer and reset vector from the vector table at
  // address 0, the flash alias) and runs until the board ends the run: the
  // StopRun of the board comes out of here as it comes out of the
  // host-compiled firmware's main. A fault of the image is a StopRun with
  // Why::Fault.
  void run();

  void interrupt_request() override;

  // Runs one function of the image, from its entry until it returns, with
  // arguments in r0 and r1 and the stack at the top of RAM, without the
  // start-up code; returns the instructions it executed. For measuring the
  // image's own code (the busy loop's cost) in tests.
  uint64_t call(const std::string& function, uint32_t r0, uint32_t r1);

  // Why the image cannot run in `time`, or "" when it can: matched time
  // hooks the image's main and (when it has one) hw_busy_loop, so it needs
  // a symbol table that defines main.
  static std::string cannot_run(const ChipImage& image, CpuTime time);
  // What the emulated chip would take from the image's symbols and this
  // image lacks, each with what that costs the run, e.g. "a symbol table
  // (fault messages name addresses, not functions)"; empty when nothing.
  static std::vector<std::string> lacks(const ChipImage& image);

  uint64_t instructions() const { return instructions_; }
  // Bytes of the stack used at the deepest (RAM below the top painted at
  // reset and compared at the time of the call), and the reservation of the
  // linker script (1 KB unless the image says otherwise). The paint lies
  // inside SRAM or CCM only: from the image's _estack (or the initial stack
  // pointer) down to its __heap_end (or _ebss, or the reservation).
  uint32_t stack_high_water() const;
  uint32_t stack_reserved() const { return stack_reserved_; }
  // The stack reached the lowest painted word: it may have run further,
  // past the painted RAM, so the high-water mark is a lower bound.
  bool stack_ran_past_paint() const;
  // Bytes painted at reset (0 when the stack's top is in no RAM).
  uint32_t stack_painted() const;
  // Reads emulated memory (flash, SRAM, CCM) at a symbol's address.
  bool read_symbol(const std::string& name, void* out, size_t size) const;
  // Where the CPU is: its function and the callers a scan of the stack
  // finds, e.g. "QX560_DrawSquare+0x1a <- QX560_Init <- main".
  std::string where() const override;
  // What BASEPRI and FAULTMASK hold back now (for ICSR.VECTPENDING).
  int masking_priority() const override;
  bool counts_instructions() const override;
  bool starts_at_reset() const override { return true; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Board& board_;
  const ChipImage& image_;
  uint64_t instructions_ = 0;
  uint32_t stack_reserved_ = 1024;
  friend struct Impl;
};

}  // namespace vb
