// The host back-end: the firmware is compiled for the PC and runs as the
// host's own code, reaching the board through its seam calls. An interrupt
// is a call of the firmware's handler from inside the access that raised it,
// as the chip would take it between two instructions; the handler is not
// entered again while it runs.
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>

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
    if (in_handler_) return;
    Board& board = Board::get();
    const int irq = board.pending_interrupt();
    if (irq < 0) return;
    if (irq != USART1_IRQn || USART1_IRQHandler == nullptr) {
      // The PC build links only the console's handler.
      board.stop(StopRun::Why::Fault, "interrupt " + std::to_string(irq) +
                                          " is enabled and pending, and the PC build has no handler for it");
    }
    in_handler_ = true;
    struct Clear {
      bool& f;
      ~Clear() { f = false; }
    } clear{in_handler_};
    board.enter_interrupt(irq);
    USART1_IRQHandler();
    board.exit_interrupt();
  }

  // The firmware's frames on the host's stack, by their exported names (the
  // runners are linked with their symbols exported): the board's own frames
  // and the seam are left out, the firmware's entry point is its main.
  std::string where() const override {
    void* frames[64];
    const int n = backtrace(frames, 64);
    std::string out;
    int named = 0;
    for (int i = 0; i < n && named < 8; ++i) {
      Dl_info info;
      if (dladdr(frames[i], &info) == 0 || info.dli_sname == nullptr) continue;
      std::string name = function_name(info.dli_sname);
      if (name.rfind("vb::", 0) == 0 || name.rfind("std::", 0) == 0 || name.rfind("hw_", 0) == 0 ||
          name.rfind("HwReg", 0) == 0 || name.rfind("BitBandWord", 0) == 0 || name.rfind("CLI::", 0) == 0) {
        continue;
      }
      const bool entry = name == "firmware_main";
      if (entry) name = "main";
      if (!out.empty()) out += " <- ";
      out += name;
      ++named;
      if (entry) break;
    }
    return out;
  }

 private:
  bool in_handler_ = false;
};

}  // namespace

std::string function_name(const char* linked_name) {
  int status = 0;
  char* d = abi::__cxa_demangle(linked_name, nullptr, nullptr, &status);
  std::string out = status == 0 && d != nullptr ? d : linked_name;
  std::free(d);
  const size_t paren = out.find('(');
  if (paren != std::string::npos && paren > 0) out.resize(paren);
  return out;
}

CpuBackend& host_cpu() {
  static HostCpu cpu;
  return cpu;
}

}  // namespace vb
