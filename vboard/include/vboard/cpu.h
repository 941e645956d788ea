#pragma once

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
};
}
