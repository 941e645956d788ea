#pragma once

#include <string>

namespace vb {
// What executes the firmware: the host-compiled firmware through its seam
// calls, or an emulated chip running the target image.
class CpuBackend {
 public:
  virtual ~CpuBackend() = default;
  // An interrupt source may have become active (a peripheral raised its
  // request, or the NVIC or the peripheral enabled it). The back-end takes
  // Board::pending_interrupt() when its CPU can.
  virtual void interrupt_request() = 0;
  // Where the firmware is, for the diagnostic of a run that ends other than
  // by its script: the function and its callers, innermost first, e.g.
  // "System_Check_Temp <- QX560_Init <- main"; empty when unknown.
  virtual std::string where() const { return {}; }
  // The priority below which BASEPRI or FAULTMASK hold interrupts back, for
  // ICSR.VECTPENDING: BASEPRI's value when it is not 0, -1 with FAULTMASK
  // set, 256 when neither masks anything.
  virtual int masking_priority() const { return 256; }
  // Whether the CPU's own instructions take board time (the emulated chip in
  // instruction time); false where only the hardware accesses do.
  virtual bool counts_instructions() const { return false; }
  // Whether the firmware starts from the chip's reset, its start-up code
  // setting up the clocks; false for the PC build, which starts at main with
  // the clocks that code leaves.
  virtual bool starts_at_reset() const { return false; }
};

// A linked function name as its source spells it, for those diagnostics:
// demangled, without its parameter list ("_Z10QX560_Initv" -> "QX560_Init").
std::string function_name(const char* linked_name);
}
