// The emulated chip: target images of the target build run on the virtual
// board. Without a target build the tests are skipped (and reported so).
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "board_fixture.h"
#include "test_files.h"
#include "vboard/busy_loop.h"
#include "vboard/chip.h"

namespace fs = std::filesystem;

namespace {

fs::path image_path(const std::string& name) { return fs::path(FW_TARGET_IMAGES) / (name + ".elf"); }

// GTEST_SKIP returns from the function it is expanded in, so this belongs directly in a test body;
// inside a helper it would leave only the helper and the test would go on without its image.
#define NEED_IMAGE(name)                                                                              \
  do {                                                                                                \
    if (!fs::exists(image_path(name)))                                                                \
      GTEST_SKIP() << "target image " << image_path(name) << " is not built (cmake --build --preset target)"; \
  } while (0)

using test_files::read_file;
using test_files::write_file;

// EXPECT rather than ASSERT, because ASSERT needs a void function to return from. A failed load
// marks the test failed but still hands back img in whatever state the loader left it.
vb::ChipImage load(const std::string& name) {
  vb::ChipImage img;
  std::string err;
  EXPECT_TRUE(vb::load_chip_image(image_path(name).string(), &img, &err)) << err;
  return img;
}

class ChipTest : public BoardTest {
 protected:
  // Runs an image until the board stops it; the StopRun it ended with.
  vb::StopRun run(const vb::ChipImage& img, vb::CpuTime time, vb::EmulatedChip** chip_out = nullptr) {
    // The chip stays in chip_ after run returns, so a pointer given out through chip_out can still
    // read symbols once the image has stopped, but only until the next run or the end of the test.
    chip_ = std::make_unique<vb::EmulatedChip>(board, img, time);
    if (chip_out) *chip_out = chip_.get();
    vb::StopRun stop{vb::StopRun::Why::Done, "the image returned"};
    EXPECT_TRUE(runs_to_stop([&] { chip_->run(); }, &stop));
    return stop;
  }
  std::unique_ptr<vb::EmulatedChip> chip_;
};

}  // namespace

TEST(ChipImageLoad, RefusesFilesThatAreNoImageForThisChip) {
  NEED_IMAGE("check_serial_echo");
  const fs::path dir = fs::path(FW_RUN_DIR);
  fs::create_directories(dir);
  const std::string good = read_file(image_path("check_serial_echo"));
  ASSERT_GT(good.size(), sizeof(Elf32_Ehdr));

  // A copy whose first loadable segment is moved to where the chip has no
  // memory.
  std::string moved = good;
  Elf32_Ehdr eh;
  // Headers are copied out and back with memcpy since the string's bytes carry no alignment
  // guarantee for ELF structs.
  std::memcpy(&eh, moved.data(), sizeof eh);
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf32_Phdr ph;
    const size_t at = eh.e_phoff + static_cast<size_t>(i) * eh.e_phentsize;
    std::memcpy(&ph, moved.data() + at, sizeof ph);
    if (ph.p_type != PT_LOAD) continue;
    // Both addresses move, so the segment lands outside memory whichever of the two a loader
    // places it by.
    ph.p_vaddr = ph.p_paddr = 0x30000000u;
    std::memcpy(&moved[at], &ph, sizeof ph);
    break;
  }
  // A copy that says it is for another machine.
  std::string other = good;
  const uint16_t x86 = EM_386;
  std::memcpy(&other[offsetof(Elf32_Ehdr, e_machine)], &x86, 2);

  write_file(dir / "moved.elf", moved);
  write_file(dir / "other.elf", other);
  write_file(dir / "text.elf", "not an image\n");
  // Thirty bytes keep the ELF magic but cut the 52-byte header short, so the refusal has to come
  // from the length.
  write_file(dir / "short.elf", good.substr(0, 30));
  const struct {
    fs::path path;
    const char* says;
  } cases[] = {
      {dir / "missing.elf", "cannot open"},
      {dir / "text.elf", "not an ELF file"},
      {dir / "short.elf", "not an ELF file"},
      {dir / "other.elf", "not an image for this chip"},
      {"/proc/self/exe", "not an image for this chip"},  // this test program, for the PC
      {dir / "moved.elf", "does not fit the chip's flash"},
  };
  for (const auto& c : cases) {
    vb::ChipImage img;
    std::string err;
    EXPECT_FALSE(vb::load_chip_image(c.path.string(), &img, &err)) << c.path;
    // The text shows which check refused the file; a bare false would also pass if moved.elf were
    // turned down for an unrelated reason.
    EXPECT_NE(err.find(c.says), std::string::npos) << c.path << ": " << err;
  }
}

TEST_F(ChipTest, FaultsNameTheFaultTheAddressAndTheFunction) {
  NEED_IMAGE("check_fault_store");
  NEED_IMAGE("check_fault_flash_store");
  NEED_IMAGE("check_fault_undefined");
  const struct {
    const char* image;
    const char* function;
    std::vector<std::string> says;
    const char* console;
  } cases[] = {
      {"check_fault_store", "store_to_nowhere",
       {"store to an address where nothing is mapped", "at 0x30000000", "value 0x1234", "in store_to_nowhere"},
       "storing\r\n"},
      {"check_fault_flash_store", "store_to_flash", {"store to flash", "at 0x08000000", "value 0x5678", "in store_to_flash"},
       "storing\r\n"},
      {"check_fault_undefined", "execute_undefined", {"undefined instruction", "in execute_undefined"},
       "executing\r\n"},
  };
  for (const auto& c : cases) {
    for (vb::CpuTime t : {vb::CpuTime::Matched, vb::CpuTime::Instructions}) {
      board.reset();
      board.set_time_limit(vb::ms_to_cycles(1000));
      const vb::ChipImage img = load(c.image);
      const vb::StopRun stop = run(img, t);
      EXPECT_EQ(stop.why, vb::StopRun::Why::Fault) << c.image << ": " << stop.reason;
      for (const std::string& w : c.says) EXPECT_NE(stop.reason.find(w), std::string::npos) << stop.reason;
      // The PC named is inside the function named.
      const vb::ChipSymbol* fn = img.find(c.function);
      ASSERT_NE(fn, nullptr);
      const size_t at = stop.reason.find("PC 0x");
      ASSERT_NE(at, std::string::npos) << stop.reason;
      // Skipping three characters drops "PC " and leaves 0x plus eight digits, ten characters in
      // all; stoul accepts the 0x prefix in base 16.
      const uint32_t pc = static_cast<uint32_t>(std::stoul(stop.reason.substr(at + 3, 10), nullptr, 16));
      EXPECT_GE(pc, fn->addr) << stop.reason;
      // The end is exclusive: addr + size is already the first byte after the function.
      EXPECT_LT(pc, fn->addr + fn->size) << stop.reason;
      EXPECT_EQ(board.console_text(), c.console);
    }
  }
}

TEST_F(ChipTest, TheReceiveInterruptFillsTheLineBufferFromTheScriptedBytes) {
  NEED_IMAGE("check_serial_echo");
  for (vb::CpuTime t : {vb::CpuTime::Matched, vb::CpuTime::Instructions}) {
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(1000));
    const std::string line = "hello, board\r\n";
    for (size_t i = 0; i < line.size(); ++i) {
      // 87 us is about one character at 115200 baud (10 bits, 86.8 us), so the bytes come back to
      // back. All 14 are queued before the chip starts: the first is due at 5 ms of board time,
      // the last at 5 ms + 13 x 87 us = 6.131 ms.
      board.uart_send_to_firmware(static_cast<uint8_t>(line[i]), vb::ms_to_cycles(5) + vb::us_to_cycles(87) * i);
    }
    std::string console;
    board.set_console_listener([&](uint8_t b) {
      console.push_back(static_cast<char>(b));
      // "ready" also ends in CR LF, so a line end alone must not stop the run. Waiting for the
      // line end after "line of" leaves the complete reply in console for the comparison below.
      const bool line_end = console.size() >= 2 && console.compare(console.size() - 2, 2, "\r\n") == 0;
      if (line_end && console.find("line of") != std::string::npos) board.stop(vb::StopRun::Why::Done, "echoed");
    });
    vb::EmulatedChip* chip = nullptr;
    const vb::ChipImage img = load("check_serial_echo");
    const vb::StopRun stop = run(img, t, &chip);
    ASSERT_EQ(stop.why, vb::StopRun::Why::Done) << stop.reason;
    EXPECT_EQ(console, "ready\r\nline of 12 bytes: hello, board\r\n");
    EXPECT_FALSE(board.uart_overrun());
    // The buffer and the state word in the chip's RAM.
    char buf[13] = {};
    uint16_t sta = 0;
    // Twelve bytes read into a zeroed array of 13 leave a terminator for the std::string below.
    ASSERT_TRUE(chip->read_symbol("USART_RX_BUF", buf, 12));
    ASSERT_TRUE(chip->read_symbol("USART_RX_STA", &sta, 2));
    EXPECT_EQ(std::string(buf), "hello, board");
    EXPECT_EQ(sta, 0xC000 | 12);  // CR seen, LF seen, 12 bytes
    // The main loop's floating-point work came through the interrupts intact.
    float fp = 0;
    ASSERT_TRUE(chip->read_symbol("fp_work", &fp, 4));
    EXPECT_GT(fp, 1.0f);
    EXPECT_GT(chip->stack_high_water(), 0u);
    EXPECT_LT(chip->stack_high_water(), chip->stack_reserved());
    EXPECT_EQ(chip->stack_reserved(), 1024u);
  }
}

TEST_F(ChipTest, PrimaskHoldsTheInterruptBackUntilItIsCleared) {
  NEED_IMAGE("check_serial_masked");
  for (vb::CpuTime t : {vb::CpuTime::Matched, vb::CpuTime::Instructions}) {
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(1000));
    std::string console;
    // Called for each byte the firmware sends. The whole-string match on "masking" holds after one
    // particular byte, so x is queued once; a search would queue it again on every later byte. The
    // stop waits for the newline after "unmasked" so that the count is complete in console.
    board.set_console_listener([&](uint8_t b) {
      console.push_back(static_cast<char>(b));
      // "masking" is out: the mask goes on next; one byte arrives 2 ms into
      // the masked 10 ms.
      if (console == "masking\r\n") board.uart_send_to_firmware('x', board.now() + vb::ms_to_cycles(2));
      if (console.find("unmasked") != std::string::npos && console.back() == '\n') {
        board.stop(vb::StopRun::Why::Done, "reported");
      }
    });
    vb::EmulatedChip* chip = nullptr;
    const vb::ChipImage img = load("check_serial_masked");
    const vb::StopRun stop = run(img, t, &chip);
    ASSERT_EQ(stop.why, vb::StopRun::Why::Done) << stop.reason;
    // Starts at a value the test would reject, so the 0 expected below has to come from the chip's
    // RAM.
    uint16_t masked = 0xFFFF;
    ASSERT_TRUE(chip->read_symbol("masked_count", &masked, 2));
    EXPECT_EQ(masked, 0) << "the handler ran while PRIMASK was set";
    // The count of 1 shows the byte was held while masked and then delivered, not lost.
    EXPECT_EQ(console, "masking\r\nunmasked: 1 byte(s)\r\n");
  }
}

TEST_F(ChipTest, TheBusyLoopCostsWhatTheBoardChargesForIt) {
  NEED_IMAGE("firmware_1024x600");
  const vb::ChipImage img = load("firmware_1024x600");
  vb::EmulatedChip chip(board, img, vb::CpuTime::Instructions);
  // Zero units isolates the cost of the call, zero passes the cost of a unit. With the rates
  // hostbus_test.cpp uses (10 a call, 15 a unit, 7 a pass), 3 units of 12 passes come to 10 + 3 x
  // (15 + 84) = 307.
  const struct {
    uint16_t units, passes;
  } cases[] = {{0, 12}, {1, 0}, {1, 12}, {3, 12}, {2, 12000}};
  for (const auto& c : cases) {
    const uint64_t t0 = board.now();
    // The chip is never run here: call executes just this function, and its result is compared as
    // an instruction count.
    EXPECT_EQ(chip.call("hw_busy_loop", c.units, c.passes), vb::busy_loop_cycles(c.units, c.passes))
        << c.units << " x " << c.passes;
    // One HCLK cycle an instruction: as much board time as instructions.
    EXPECT_EQ(board.now() - t0, vb::busy_loop_cycles(c.units, c.passes));
  }
}
