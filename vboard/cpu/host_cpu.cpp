// The host back-end: the firmware is compiled for the PC and runs as the
// host's own code, reaching the board through its seam calls. An interrupt
// is a call of the firmware's handler from inside the access that raised it,
// as the chip would take it between two instructions; the handler is not
// entered again while it runs.
#include "stm32f4xx.h"
#include "vboard/board.h"
#include "vboard/cpu.h"

// The firmware's USART1 handler, if the program links one.
extern "C" void USART1_IRQHandler(void) __attribute__((weak));

namespace vb {

namespace {

class HostCpu final : public CpuBackend {
 public:
  void interrupt_request() override {
    if (in_handler_ || USART1_IRQHandler == nullptr) return;
    Board& board = Board::get();
    if (board.pending_interrupt() != USART1_IRQn) return;
    in_handler_ = true;
    struct Clear {
      bool& f;
      ~Clear() { f = false; }
    } clear{in_handler_};
    board.enter_interrupt();
    USART1_IRQHandler();
    board.exit_interrupt();
  }

 private:
  bool in_handler_ = false;
};

}  // namespace

CpuBackend& host_cpu() {
  static HostCpu cpu;
  return cpu;
}

}  // namespace vb
