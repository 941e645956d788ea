// The emulated chip: target images of the target build run on the virtual
// board. Without a target build the tests are skipped (and reported so).
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "chip_fixture.h"
#include "elf_edit.h"
#include "test_files.h"
#include "vboard/busy_loop.h"
#include "vboard/chip.h"

namespace fs = std::filesystem;

namespace {

using chip_test::ChipTest;
using chip_test::image_path;
using chip_test::load;
using test_files::read_file;
using test_files::write_file;

// A folder of this build's test runs, made if need be, or a path in it.
fs::path run_folder(const std::string& name) {
  const fs::path dir = fs::path(FW_RUN_DIR) / name;
  fs::create_directories(dir);
  return dir;
}
fs::path run_file(const std::string& name) { return run_folder("") / name; }

// The loader refuses `path` with a message that holds `says`.
void expect_refused(const fs::path& path, const std::string& says) {
  vb::ChipImage img;
  std::string err;
  EXPECT_FALSE(vb::load_chip_image(path.string(), &img, &err)) << path;
  EXPECT_NE(err.find(says), std::string::npos) << path << ": " << err;
}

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
  std::memcpy(&eh, moved.data(), sizeof eh);
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf32_Phdr ph;
    const size_t at = eh.e_phoff + static_cast<size_t>(i) * eh.e_phentsize;
    std::memcpy(&ph, moved.data() + at, sizeof ph);
    if (ph.p_type != PT_LOAD) continue;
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
  for (const auto& c : cases) expect_refused(c.path, c.says);
}

// Only a regular file is opened: anything else is refused by its kind before
// an open that could block (a FIFO) or read a device.
TEST(ChipImageLoad, RefusesWhatIsNoRegularFileByItsKind) {
  const fs::path dir = run_folder("kinds");
  fs::remove_all(dir);
  fs::create_directories(dir / "folder.elf");
  ASSERT_EQ(::mkfifo((dir / "fifo.elf").c_str(), 0600), 0) << std::strerror(errno);
  // A socket, bound where the path fits a socket address.
  const fs::path sock = fs::temp_directory_path() / ("chip_test_" + std::to_string(::getpid()) + ".sock");
  const int sfd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  std::snprintf(sa.sun_path, sizeof sa.sun_path, "%s", sock.c_str());
  const bool bound = sfd >= 0 && ::bind(sfd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  const struct {
    fs::path path;
    const char* says;
  } cases[] = {
      {dir / "fifo.elf", "is a pipe (FIFO)"},
      {dir / "folder.elf", "is a folder"},
      {"/dev/null", "is a device"},
      {bound ? sock : fs::path(), bound ? "is a socket" : "no file named"},
      {"", "no file named"},
  };
  for (const auto& c : cases) expect_refused(c.path, c.says);
  if (sfd >= 0) ::close(sfd);
  fs::remove(sock);
}

// Section headers that claim tables far larger than the file really holds (a
// sparse file of 3 GB whose data is one image): refused before the ELF
// library would allocate them.
TEST(ChipImageLoad, RefusesTablesLargerThanTheFileReallyHolds) {
  NEED_IMAGE("check_serial_echo");
  const fs::path dir = run_folder("tables");
  const std::string good = read_file(image_path("check_serial_echo"));
  const int symtab = elf_edit::find_section(good, SHT_SYMTAB);
  ASSERT_GE(symtab, 0);
  const int strtab = static_cast<int>(elf_edit::section(good, symtab).sh_link);
  constexpr uint32_t kHuge = 3u << 30;
  const struct {
    const char* name;
    int section;
    bool sparse;  // the file grown to hold the claimed table, as holes
    const char* says;
    const char* because;
  } cases[] = {
      {"symtab-sparse", symtab, true, "its symbol table (3221225472 bytes at offset", "is larger than an image can need"},
      {"symtab-beyond-end", symtab, false, "its symbol table (3221225472 bytes at offset", "is not inside the file"},
      {"strtab-sparse", strtab, true, "the string table of its symbol table (3221225472 bytes",
       "is larger than an image can need"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bad = good;
    Elf32_Shdr sh = elf_edit::section(bad, c.section);
    sh.sh_offset = static_cast<uint32_t>(good.size());
    sh.sh_size = kHuge;
    elf_edit::put(bad, elf_edit::section_at(bad, c.section), sh);
    const fs::path p = dir / (std::string(c.name) + ".elf");
    write_file(p, bad);
    if (c.sparse) {
      ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(good.size()) + kHuge), 0) << std::strerror(errno);
    }
    expect_refused(p, c.says);
    expect_refused(p, c.because);
    fs::remove(p);
  }
}

// A file cut anywhere: refused while its segments are incomplete; after them
// it loads without its symbol table, says so, and runs until its time limit.
TEST_F(ChipTest, AFileCutAnywhereIsRefusedOrRunsSayingWhatItLacks) {
  NEED_IMAGE("firmware_1024x600");
  const fs::path dir = run_folder("cut");
  const std::string good = read_file(image_path("firmware_1024x600"));
  const Elf32_Ehdr eh = elf_edit::header(good);
  size_t segments_end = 0;
  for (int i = 0; i < eh.e_phnum; ++i) {
    const auto ph = elf_edit::get<Elf32_Phdr>(good, eh.e_phoff + static_cast<size_t>(i) * eh.e_phentsize);
    if (ph.p_type == PT_LOAD) segments_end = std::max<size_t>(segments_end, ph.p_offset + ph.p_filesz);
  }
  const Elf32_Shdr symtab = elf_edit::section(good, elf_edit::find_section(good, SHT_SYMTAB));
  const Elf32_Shdr strtab = elf_edit::section(good, static_cast<int>(symtab.sh_link));
  const size_t cuts[] = {0,
                         4,
                         sizeof(Elf32_Ehdr) - 1,
                         eh.e_phoff + eh.e_phentsize / 2,
                         segments_end / 2,
                         segments_end - 1,
                         segments_end,
                         symtab.sh_offset + symtab.sh_size / 2,
                         strtab.sh_offset + strtab.sh_size / 2,
                         eh.e_shoff,
                         eh.e_shoff + eh.e_shentsize * 3 / 2,
                         good.size() - 1};
  for (const size_t cut : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(good.size()));
    const fs::path p = dir / "cut.elf";
    write_file(p, good.substr(0, cut));
    vb::ChipImage img;
    std::string err;
    const bool loaded = vb::load_chip_image(p.string(), &img, &err);
    if (cut < segments_end) {
      EXPECT_FALSE(loaded);
      EXPECT_NE(err, "");
      continue;
    }
    ASSERT_TRUE(loaded) << err;
    EXPECT_FALSE(img.has_symbol_table);
    const std::vector<std::string> lacks = vb::EmulatedChip::lacks(img);
    ASSERT_EQ(lacks.size(), 1u);
    EXPECT_NE(lacks[0].find("a symbol table"), std::string::npos) << lacks[0];
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(20));
    const vb::StopRun stop = run(img, vb::CpuTime::Instructions);
    EXPECT_EQ(stop.why, vb::StopRun::Why::TimeLimit) << stop.reason;
  }
}

// Without symbols an image runs in instruction time, with addresses in place
// of function names; matched time, which hooks hw_busy_loop and main, is
// refused saying so.
TEST_F(ChipTest, AStrippedImageRunsInInstructionTimeOnlyAndSaysWhatItLacks) {
  NEED_IMAGE("check_fault_store");
  const fs::path p = run_file("stripped.elf");
  write_file(p, elf_edit::stripped(read_file(image_path("check_fault_store"))));
  vb::ChipImage img;
  std::string err;
  ASSERT_TRUE(vb::load_chip_image(p.string(), &img, &err)) << err;
  EXPECT_TRUE(img.symbols.empty());

  board.set_time_limit(vb::ms_to_cycles(1000));
  const vb::StopRun stop = run(img, vb::CpuTime::Instructions);
  EXPECT_EQ(stop.why, vb::StopRun::Why::Fault);
  EXPECT_NE(stop.reason.find("store to an address where nothing is mapped at 0x30000000"), std::string::npos)
      << stop.reason;
  EXPECT_NE(stop.reason.find("(in no function)"), std::string::npos) << stop.reason;
  EXPECT_EQ(board.console_text(), "storing\r\n");

  const std::string why = vb::EmulatedChip::cannot_run(img, vb::CpuTime::Matched);
  EXPECT_NE(why.find("matched time needs the image's symbols: main"), std::string::npos) << why;
  EXPECT_NE(why.find("has no symbol table"), std::string::npos) << why;
  EXPECT_NE(why.find("--cpu-time instructions"), std::string::npos) << why;
  board.reset();
  vb::StopRun refused{vb::StopRun::Why::Done, "constructed"};
  EXPECT_TRUE(runs_to_stop([&] { vb::EmulatedChip chip(board, img, vb::CpuTime::Matched); }, &refused));
  EXPECT_EQ(refused.reason, why);
  EXPECT_EQ(vb::EmulatedChip::cannot_run(img, vb::CpuTime::Instructions), "");
  EXPECT_EQ(vb::EmulatedChip::cannot_run(load("check_fault_store"), vb::CpuTime::Matched), "");
}

// Stack symbols that point outside RAM: the paint at reset stays inside
// SRAM or CCM (no endless loop at the top of the address space, no store
// into flash over the vector table) and the image runs to its own fault.
TEST_F(ChipTest, StackSymbolsOutsideRamNeitherHangTheResetNorOverwriteFlash) {
  NEED_IMAGE("check_fault_store");
  const std::string good = read_file(image_path("check_fault_store"));
  const struct {
    const char* what;
    uint32_t estack, heap_end;  // 0: as linked
    uint32_t painted_at_most;
    bool stack_in_paint;  // the stack the image really uses lies in the painted RAM
  } cases[] = {
      // The initial stack pointer is the top instead.
      {"_estack at the top of the address space", 0xFFFFFFFCu, 0, vb::ChipMemory::kSramSize, true},
      {"_estack and __heap_end in flash", 0x08000400u, 0x08000000u, vb::ChipMemory::kSramSize, true},
      // _ebss is the bottom instead.
      {"__heap_end below SRAM", 0, 0x00000100u, vb::ChipMemory::kSramSize, true},
      // A top in CCM is taken, with the 1 KB reservation below it.
      {"_estack at the top of CCM", 0x10010000u, 0, 1024, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    if (c.estack != 0) {
      ASSERT_TRUE(elf_edit::set_symbol(bad, "_estack", c.estack));
    }
    if (c.heap_end != 0) {
      ASSERT_TRUE(elf_edit::set_symbol(bad, "__heap_end", c.heap_end));
    }
    const fs::path p = run_file("hostile.elf");
    write_file(p, bad);
    vb::ChipImage img;
    std::string err;
    ASSERT_TRUE(vb::load_chip_image(p.string(), &img, &err)) << err;
    for (vb::CpuTime t : chip_test::kBothTimes) {
      board.reset();
      board.set_time_limit(vb::ms_to_cycles(1000));
      vb::EmulatedChip* chip = nullptr;
      const vb::StopRun stop = run(img, t, &chip);
      EXPECT_EQ(stop.why, vb::StopRun::Why::Fault);
      EXPECT_NE(stop.reason.find("at 0x30000000"), std::string::npos) << stop.reason;
      EXPECT_NE(stop.reason.find("in store_to_nowhere"), std::string::npos) << stop.reason;
      EXPECT_EQ(board.console_text(), "storing\r\n");
      EXPECT_GT(chip->stack_painted(), 0u);
      EXPECT_LE(chip->stack_painted(), c.painted_at_most);
      EXPECT_EQ(chip->stack_high_water() > 0, c.stack_in_paint);
    }
  }
}

// Reset as on the chip: the initial stack pointer's bits 1:0 read as 0; a
// reset vector the core cannot execute is a fault before the first
// instruction, naming the image and what was checked, not a host backtrace.
TEST_F(ChipTest, ResetTakesTheVectorTableAsTheChipDoes) {
  NEED_IMAGE("check_fault_store");
  const std::string good = read_file(image_path("check_fault_store"));
  const size_t sp_at = elf_edit::flash_word_at(good, 0x08000000u);
  const size_t pc_at = elf_edit::flash_word_at(good, 0x08000004u);
  ASSERT_NE(pc_at, 0u);
  const uint32_t sp0 = elf_edit::get<uint32_t>(good, sp_at), pc0 = elf_edit::get<uint32_t>(good, pc_at);
  const struct {
    const char* what;
    uint32_t sp, pc;
    const char* says;  // nullptr: the image runs to its own fault
  } cases[] = {
      {"stack pointer with bits 1:0 set", sp0 | 3u, pc0, nullptr},
      {"reset vector in SRAM", sp0, 0x20000001u, "SRAM"},
      {"reset vector without the Thumb bit", sp0, pc0 & ~1u, "without the Thumb bit"},
      {"reset vector in CCM", sp0, 0x10000001u, "not an address of code in flash (0x08000000, or its alias at 0) or SRAM"},
      {"reset vector where nothing is mapped", sp0, 0x30000001u, "not an address of code"},
  };
  const fs::path p = run_file("reset.elf");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    elf_edit::put(bad, sp_at, c.sp);
    elf_edit::put(bad, pc_at, c.pc);
    write_file(p, bad);
    vb::ChipImage img;
    std::string err;
    ASSERT_TRUE(vb::load_chip_image(p.string(), &img, &err)) << err;
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(20));
    const vb::StopRun stop = run(img, vb::CpuTime::Instructions);
    const bool before_first = stop.reason.find("before the first instruction of " + p.string()) != std::string::npos;
    if (c.says == nullptr) {
      EXPECT_NE(stop.reason.find("in store_to_nowhere"), std::string::npos) << stop.reason;
      EXPECT_EQ(board.console_text(), "storing\r\n");
    } else if (std::string(c.says) == "SRAM") {
      // Executable: the core starts there (on the RAM's contents at reset).
      EXPECT_FALSE(before_first) << stop.reason;
      EXPECT_GT(chip_->instructions(), 0u);
    } else {
      EXPECT_EQ(stop.why, vb::StopRun::Why::Fault);
      EXPECT_TRUE(before_first) << stop.reason;
      EXPECT_NE(stop.reason.find(c.says), std::string::npos) << stop.reason;
      EXPECT_EQ(stop.where, "reset, before the first instruction of " + p.string());
      EXPECT_EQ(chip_->instructions(), 0u);
    }
  }
}

// What the start-up code leaves before main: all of .data copied from its
// flash image and all of .bss cleared, up to the last word. SRAM and CCM
// start filled with a non-zero pattern, so a word the start-up misses keeps
// it. (The image stops at a breakpoint first thing in main.) Until the PLL
// is on the clock is the HSI's.
TEST_F(ChipTest, TheStartUpCodeCopiesDataAndClearsBssToTheLastWord) {
  NEED_IMAGE("check_startup");
  const vb::ChipImage img = load("check_startup");
  auto addr = [&](const char* name) {
    const vb::ChipSymbol* s = img.find(name);
    EXPECT_NE(s, nullptr) << name;
    return s != nullptr ? s->addr : 0u;
  };
  const uint32_t sdata = addr("_sdata"), edata = addr("_edata"), sbss = addr("_sbss"), ebss = addr("_ebss");
  ASSERT_GT(edata, sdata);
  ASSERT_GT(ebss, sbss);
  // Both hold the image's own words, so neither section is empty or left
  // out.
  EXPECT_GE(addr("startup_data"), sdata);
  EXPECT_LT(addr("startup_data"), edata);
  EXPECT_GE(addr("startup_bss"), sbss);
  EXPECT_LT(addr("startup_bss"), ebss);
  for (vb::CpuTime t : chip_test::kBothTimes) {
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(100));
    vb::EmulatedChip* chip = nullptr;
    // Before the reset handler runs: the fill everywhere in RAM.
    chip_ = std::make_unique<vb::EmulatedChip>(board, img, t);
    std::vector<uint32_t> before((ebss - sdata) / 4);
    ASSERT_TRUE(chip_->read_symbol("_sdata", before.data(), before.size() * 4));
    for (uint32_t w : before) ASSERT_EQ(w, 0xDEADBEEFu);

    const vb::StopRun stop = run(img, t, &chip);
    ASSERT_EQ(stop.why, vb::StopRun::Why::Fault) << stop.reason;
    ASSERT_NE(stop.reason.find("breakpoint (BKPT)"), std::string::npos) << stop.reason;
    ASSERT_NE(stop.reason.find("in main"), std::string::npos) << stop.reason;
    std::vector<uint32_t> data((edata - sdata) / 4), image(data.size()), bss((ebss - sbss) / 4);
    ASSERT_TRUE(chip->read_symbol("_sdata", data.data(), data.size() * 4));
    ASSERT_TRUE(chip->read_symbol("_sidata", image.data(), image.size() * 4));  // in flash
    ASSERT_TRUE(chip->read_symbol("_sbss", bss.data(), bss.size() * 4));
    for (size_t i = 0; i < data.size(); ++i) EXPECT_EQ(data[i], image[i]) << ".data word " << i << " of " << data.size();
    for (size_t i = 0; i < bss.size(); ++i) EXPECT_EQ(bss[i], 0u) << ".bss word " << i << " of " << bss.size();
    EXPECT_EQ(image[(addr("startup_data") - sdata) / 4], 0x11111111u);
    // Memory nothing loads or clears keeps the fill: the heap (below the
    // stack's paint) and the CCM.
    uint32_t heap = 0, ccm = 0;
    ASSERT_TRUE(chip->read_symbol("__heap_start", &heap, 4));
    ASSERT_TRUE(chip->read_symbol("ccm_base", &ccm, 4));
    EXPECT_EQ(heap, 0xDEADBEEFu);
    EXPECT_EQ(ccm, 0xDEADBEEFu);
    // The reset handler runs on the chip's reset clock, the 16 MHz HSI
    // (10.5 board ticks a cycle), until SystemInit switches to the PLL a few
    // instructions before main.
    if (t == vb::CpuTime::Instructions) {
      EXPECT_GE(board.now(), chip->instructions() * 9) << chip->instructions() << " instructions";
      EXPECT_EQ(board.hclk_hz(), 168000000u);
    }
  }
}

// The time limit ends a run with no board event ever due (LED0 blinking,
// timed by the busy loop alone), in both time settings.
TEST_F(ChipTest, TheTimeLimitEndsARunThatSchedulesNoBoardEvent) {
  NEED_IMAGE("check_blink");
  const vb::ChipImage img = load("check_blink");
  uint32_t blinks[2] = {};
  int n = 0;
  for (vb::CpuTime t : chip_test::kBothTimes) {
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(50));
    vb::EmulatedChip* chip = nullptr;
    const vb::StopRun stop = run(img, t, &chip);
    EXPECT_EQ(stop.why, vb::StopRun::Why::TimeLimit) << stop.reason;
    // Instruction time reaches the clock in steps of a few cycles.
    EXPECT_GE(board.now(), vb::ms_to_cycles(50));
    EXPECT_LT(board.now(), vb::ms_to_cycles(50) + 1000);
    EXPECT_EQ(board.next_event_time(), UINT64_MAX);  // nothing else could have ended it
    ASSERT_TRUE(chip->read_symbol("blinks", &blinks[n], 4));
    EXPECT_GT(blinks[n++], 4u);
  }
  // The busy loop costs the same in both settings.
  EXPECT_EQ(blinks[0], blinks[1]);
}

// A recursion through all of SRAM: however much RAM was painted, a stack
// that used all of it is flagged as having run past the paint.
TEST_F(ChipTest, ARecursionThroughAllOfSramIsFlaggedAsRunningPastThePaint) {
  NEED_IMAGE("check_stack_overflow");
  std::string only_reservation = read_file(image_path("check_stack_overflow"));
  ASSERT_TRUE(elf_edit::hide_symbol(only_reservation, "__heap_end"));
  ASSERT_TRUE(elf_edit::hide_symbol(only_reservation, "_ebss"));
  const fs::path p = run_file("reservation_only.elf");
  write_file(p, only_reservation);
  vb::ChipImage reservation;
  std::string err;
  ASSERT_TRUE(vb::load_chip_image(p.string(), &reservation, &err)) << err;
  const vb::ChipImage linked = load("check_stack_overflow");
  const struct {
    const vb::ChipImage* img;
    uint32_t painted;
  } cases[] = {{&linked, 0u}, {&reservation, 1024u}};
  for (const auto& c : cases) {
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(1000));
    vb::EmulatedChip* chip = nullptr;
    const vb::StopRun stop = run(*c.img, vb::CpuTime::Instructions, &chip);
    EXPECT_EQ(stop.why, vb::StopRun::Why::Fault);
    EXPECT_NE(stop.reason.find("store to an address where nothing is mapped at 0x1FFF"), std::string::npos)
        << stop.reason;
    EXPECT_NE(stop.reason.find("in descend"), std::string::npos) << stop.reason;
    if (c.painted != 0) {
      EXPECT_EQ(chip->stack_painted(), c.painted);
    }
    EXPECT_EQ(chip->stack_high_water(), chip->stack_painted());
    EXPECT_TRUE(chip->stack_ran_past_paint());
  }
  // A stack within its bounds is not flagged.
  board.reset();
  board.set_time_limit(vb::ms_to_cycles(20));
  vb::EmulatedChip* chip = nullptr;
  run(load("check_fault_store"), vb::CpuTime::Instructions, &chip);
  EXPECT_FALSE(chip->stack_ran_past_paint());
}

TEST_F(ChipTest, FaultsNameTheFaultTheAddressAndTheFunction) {
  NEED_IMAGE("check_fault_store");
  NEED_IMAGE("check_fault_flash_store");
  NEED_IMAGE("check_fault_undefined");
  NEED_IMAGE("check_fault_nocp");
  NEED_IMAGE("check_fault_stacking");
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
      {"check_fault_nocp", "fp_without_access",
       {"UsageFault NOCP, escalated to HardFault", "CPACR 0x00000000", "in fp_without_access"}, "denying\r\n"},
      {"check_fault_stacking", "pend_with_stack_in_flash",
       {"stacking fault on the entry of interrupt 6", "BusFault STKERR, escalated to HardFault", "SP 0x08010000",
        "in pend_with_stack_in_flash"},
       "stacking\r\n"},
  };
  for (const auto& c : cases) {
    for (vb::CpuTime t : chip_test::kBothTimes) {
      board.reset();
      board.set_time_limit(vb::ms_to_cycles(1000));
      const vb::ChipImage img = load(c.image);
      const vb::StopRun stop = run(img, t);
      EXPECT_EQ(stop.why, vb::StopRun::Why::Fault) << c.image << ": " << stop.reason;
      for (const std::string& w : c.says) EXPECT_NE(stop.reason.find(w), std::string::npos) << stop.reason;
      // The PC named is inside the function named.
      const vb::ChipSymbol* fn = img.find(c.function);
      ASSERT_NE(fn, nullptr);
      const uint32_t pc = chip_test::named_pc(stop.reason);
      EXPECT_GE(pc, fn->addr) << stop.reason;
      EXPECT_LT(pc, fn->addr + fn->size) << stop.reason;
      EXPECT_EQ(board.console_text(), c.console);
    }
  }
}

TEST_F(ChipTest, TheReceiveInterruptFillsTheLineBufferFromTheScriptedBytes) {
  NEED_IMAGE("check_serial_echo");
  for (vb::CpuTime t : chip_test::kBothTimes) {
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(1000));
    const std::string line = "hello, board\r\n";
    for (size_t i = 0; i < line.size(); ++i) {
      board.uart_send_to_firmware(static_cast<uint8_t>(line[i]), vb::ms_to_cycles(5) + vb::us_to_cycles(87) * i);
    }
    std::string console;
    board.set_console_listener([&](uint8_t b) {
      console.push_back(static_cast<char>(b));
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
  for (vb::CpuTime t : chip_test::kBothTimes) {
    board.reset();
    board.set_time_limit(vb::ms_to_cycles(1000));
    std::string console;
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
    uint16_t masked = 0xFFFF;
    ASSERT_TRUE(chip->read_symbol("masked_count", &masked, 2));
    EXPECT_EQ(masked, 0) << "the handler ran while PRIMASK was set";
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
