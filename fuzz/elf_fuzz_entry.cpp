/*
 * Writes each fuzz input to a temporary file, loads it as a chip image and checks what the loader
 * promises about the result. A refused input ends after its message is checked. An accepted one
 * has its segments, symbols and address descriptions checked before it runs on the shared board,
 * which is reset before and after. Every broken promise goes through fail(), which prints the
 * reason and aborts.
 */
#include "elf_fuzz_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vboard/board.h"
#include "vboard/chip.h"

namespace elf_fuzz {

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "elf_fuzz: %s\n", what.c_str());
  std::abort();
}

void check(bool ok, const std::string& what) {
  if (!ok) fail(what);
}

// The file the loader reads: one per process, rewritten for every input.
const std::string& input_path() {
  static const std::string path = [] {
    std::string tmpl = "/tmp/elf_fuzz_XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) fail("cannot create the input file");
    ::close(fd);
    std::atexit([] { ::unlink(input_path().c_str()); });
    return tmpl;
  }();
  return path;
}

void write_input(const uint8_t* data, size_t size) {
  // O_TRUNC matters because the file is reused: without it a shorter input would keep the tail of
  // the previous one.
  const int fd = ::open(input_path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) fail("cannot write the input file");
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) fail("cannot write the input file");
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

// Compares offsets rather than addr + size, which could wrap. With 8 bytes starting 4 before the
// end, the offset kFlashSize - 4 exceeds kFlashSize - 8 and is refused.
bool in_flash(uint32_t addr, size_t size) {
  return addr >= vb::ChipMemory::kFlashBase && size <= vb::ChipMemory::kFlashSize &&
         addr - vb::ChipMemory::kFlashBase <= vb::ChipMemory::kFlashSize - size;
}

}  // namespace

void run_one(const uint8_t* data, size_t size) {
  write_input(data, size);
  vb::ChipImage img;
  std::string err;
  if (!vb::load_chip_image(input_path(), &img, &err)) {
    check(err.rfind(input_path(), 0) == 0, "a refusal that does not name the file: " + err);
    return;
  }
  bool vectors = false;
  for (const vb::ChipImage::Segment& s : img.segments) {
    check(in_flash(s.load_addr, s.bytes.size()), "a segment outside flash was accepted");
    // Eight bytes hold the initial stack pointer and the reset vector.
    if (s.load_addr == vb::ChipMemory::kFlashBase && s.bytes.size() >= 8) vectors = true;
  }
  check(vectors, "an image without a vector table at the start of flash was accepted");
  for (size_t i = 1; i < img.symbols.size(); ++i) {
    check(img.symbols[i - 1].addr <= img.symbols[i].addr, "symbols not sorted by address");
  }
  for (uint32_t pc : {0u, vb::ChipMemory::kFlashBase, vb::ChipMemory::kFlashBase + 0x100u, 0xFFFFFFFEu}) {
    check(!img.describe_pc(pc).empty(), "an address described as nothing");
  }

  vb::Board& board = vb::Board::get();
  board.reset();
  board.set_time_limit(vb::us_to_cycles(50));
  try {
    vb::EmulatedChip chip(board, img, vb::CpuTime::Instructions);
    // The inner try keeps chip alive after the stop, so its diagnostics can still be queried.
    try {
      chip.run();
      fail("the emulated run returned without a stop");
    } catch (const vb::StopRun&) {
    }
    (void)chip.stack_high_water();
    (void)chip.where();
  } catch (const vb::StopRun&) {
    // The emulator refused to start: reported to the user as such.
  }
  board.reset();
}

}  // namespace elf_fuzz
