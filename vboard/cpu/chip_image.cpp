// Loading a target image: the loadable segments and the symbol table of an
// ELF file for the STM32F407.
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vboard/chip.h"
#include "vboard/file_kind.h"

namespace vb {

namespace {

// Turns an ELF file into a ChipImage and answers symbol questions about it. load_chip_image checks
// the header, copies the segments that have file bytes, then gathers the symbols and sorts them by
// address; function_at needs that order for its binary search, and describe_pc builds on it. The
// result is assembled in a local and moved out at the end, so a failed load leaves the caller's
// image untouched. Range tests avoid forming addr + size, which could wrap on values from a
// damaged file.
bool inside(uint64_t addr, uint64_t size, uint32_t base, uint32_t region_size) {
  return addr >= base && size <= region_size && addr - base <= region_size - size;
}

std::string hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%08llX", static_cast<unsigned long long>(v));
  return buf;
}

// The most a symbol table or its string table may hold: far more than any
// image for a chip with 1 MB of flash has (the firmware's are some 100 KB),
// far less than what a forged section header could make the reader allocate.
constexpr uint64_t kMaxTableBytes = 16u << 20;

// Whether a section's bytes lie inside the file and within the bound, so
// that reading it allocates no more than the file really holds.
// "" when it is, else what is wrong with it.
std::string section_unreadable(const GElf_Shdr& sh, uint64_t file_size) {
  const std::string claim = std::to_string(sh.sh_size) + " bytes at offset " + std::to_string(sh.sh_offset);
  if (sh.sh_type == SHT_NOBITS) return "holds no bytes in the file";
  if (sh.sh_offset > file_size || sh.sh_size > file_size - sh.sh_offset) {
    return "(" + claim + ") is not inside the file of " + std::to_string(file_size) + " bytes";
  }
  if (sh.sh_size > kMaxTableBytes) {
    return "(" + claim + ") is larger than an image can need (at most " + std::to_string(kMaxTableBytes >> 20) + " MB)";
  }
  return "";
}

// Closes the file and the ELF handle on every way out.
struct ElfFile {
  int fd = -1;
  Elf* elf = nullptr;
  ~ElfFile() {
    // The handle goes before the descriptor it reads from. The initial -1 and nullptr let an early
    // return skip what was never opened.
    if (elf != nullptr) elf_end(elf);
    if (fd >= 0) close(fd);
  }
};

}  // namespace

// An exact match on the raw name wins over any display name, and the second pass accepts functions
// only. Among duplicates the first in the list is returned. The pointer refers into symbols, so it
// lasts only while that vector is unchanged.
const ChipSymbol* ChipImage::find(const std::string& name) const {
  for (const ChipSymbol& s : symbols) {
    if (s.name == name) return &s;
  }
  for (const ChipSymbol& s : symbols) {
    if (s.function && s.display == name) return &s;
  }
  return nullptr;
}

const ChipSymbol* ChipImage::function_at(uint32_t pc) const {
  // The nearest function symbols at or below pc; the first whose extent
  // holds it.
  auto it = std::upper_bound(symbols.begin(), symbols.end(), pc,
                             [](uint32_t a, const ChipSymbol& s) { return a < s.addr; });
  // Data symbols, labels or short functions may lie between pc and the function that holds it, so
  // the walk goes back past them, but over 64 symbols at most.
  for (int seen = 0; it != symbols.begin() && seen < 64; ++seen) {
    --it;
    // The search guarantees addr <= pc, so the subtraction cannot wrap. A function of size 0 is
    // treated as 2 bytes long, the shortest Thumb instruction, so its first address still matches.
    if (it->function && pc - it->addr < std::max<uint32_t>(it->size, 2)) return &*it;
  }
  return nullptr;
}

// For a function at 0x08000400, pc 0x08000412 gives its display name followed by +0x12.
std::string ChipImage::describe_pc(uint32_t pc) const {
  const ChipSymbol* f = function_at(pc);
  if (f == nullptr) return hex(pc) + " (in no function)";
  char buf[32];
  std::snprintf(buf, sizeof buf, "+0x%X", pc - f->addr);
  return f->display + buf;
}

bool load_chip_image(const std::string& path, ChipImage* image, std::string* err) {
  auto fail = [&](const std::string& m) {
    *err = path + ": " + m;
    return false;
  };
  if (elf_version(EV_CURRENT) == EV_NONE) return fail("the ELF library cannot start");
  if (path.empty()) return fail("no file named");
  // Only a regular file: a FIFO would block the open, a device or a folder
  // is no image. Looked at before the open, and again on what was opened
  // (without blocking) in case the path changed in between.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return fail(std::string("cannot open: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail(std::string("is ") + file_kind(st.st_mode) + ", not an image file");
  ElfFile f;
  f.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (f.fd < 0) return fail(std::string("cannot open: ") + std::strerror(errno));
  if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return fail(std::string("is ") + file_kind(st.st_mode) + ", not an image file");
  }
  const uint64_t file_size = static_cast<uint64_t>(st.st_size);
  f.elf = elf_begin(f.fd, ELF_C_READ, nullptr);
  if (f.elf == nullptr || elf_kind(f.elf) != ELF_K_ELF) return fail("not an ELF file");
  GElf_Ehdr eh;
  if (gelf_getehdr(f.elf, &eh) == nullptr) return fail("not an ELF file (no header)");
  if (eh.e_ident[EI_CLASS] != ELFCLASS32 || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_machine != EM_ARM) {
    return fail("not an image for this chip (it needs a 32-bit little-endian ARM ELF)");
  }
  if (eh.e_type != ET_EXEC) return fail("not an executable image (an object file or a library?)");

  ChipImage img;
  img.path = path;
  size_t phnum = 0;
  if (elf_getphdrnum(f.elf, &phnum) != 0) return fail("cannot read its program headers");
  bool vectors = false;
  uint64_t flash_bytes = 0;  // the segments' bytes together
  for (size_t i = 0; i < phnum; ++i) {
    GElf_Phdr ph;
    if (gelf_getphdr(f.elf, static_cast<int>(i), &ph) == nullptr) return fail("cannot read its program headers");
    if (ph.p_type != PT_LOAD || ph.p_memsz == 0) continue;
    // Where the segment runs: flash, SRAM or CCM.
    const bool runs_in_flash = inside(ph.p_vaddr, ph.p_memsz, ChipMemory::kFlashBase, ChipMemory::kFlashSize);
    const bool runs_in_ram = inside(ph.p_vaddr, ph.p_memsz, ChipMemory::kSramBase, ChipMemory::kSramSize) ||
                             inside(ph.p_vaddr, ph.p_memsz, ChipMemory::kCcmBase, ChipMemory::kCcmSize);
    if (!runs_in_flash && !runs_in_ram) {
      return fail("segment at " + hex(ph.p_vaddr) + " (" + std::to_string(ph.p_memsz) +
                  " bytes) does not fit the chip's flash (1 MB at 0x08000000), SRAM (128 KB at 0x20000000) or "
                  "CCM (64 KB at 0x10000000)");
    }
    if (ph.p_filesz == 0) continue;  // .bss and the like: the start-up code clears them
    // Its bytes come from flash on a real chip: the load address must be
    // there (the start-up code copies .data to RAM).
    if (!inside(ph.p_paddr, ph.p_filesz, ChipMemory::kFlashBase, ChipMemory::kFlashSize)) {
      return fail("segment loaded at " + hex(ph.p_paddr) + " (" + std::to_string(ph.p_filesz) +
                  " bytes) is not in the chip's flash (1 MB at 0x08000000): a chip keeps its image only there");
    }
    // Memory for no more than the flash and the file hold.
    flash_bytes += ph.p_filesz;
    if (flash_bytes > ChipMemory::kFlashSize) {
      return fail("its segments hold more bytes than the chip's flash (1 MB at 0x08000000)");
    }
    if (ph.p_offset > file_size || ph.p_filesz > file_size - ph.p_offset) {
      return fail("the file is shorter than its segments say");
    }
    ChipImage::Segment seg;
    seg.load_addr = static_cast<uint32_t>(ph.p_paddr);
    seg.bytes.resize(ph.p_filesz);
    if (pread(f.fd, seg.bytes.data(), ph.p_filesz, static_cast<off_t>(ph.p_offset)) !=
        static_cast<ssize_t>(ph.p_filesz)) {
      return fail("the file is shorter than its segments say");
    }
    if (seg.load_addr == ChipMemory::kFlashBase && ph.p_filesz >= 8) vectors = true;
    img.segments.push_back(std::move(seg));
  }
  if (!vectors) return fail("no vector table at the start of flash (0x08000000)");

  // The symbol table: functions for fault messages and stack scans, objects
  // for tests that read the firmware's variables. A file cut short or
  // stripped has none (or a part): it still runs, and says what it lacks.
  // Both tables are checked against the file before the ELF library reads
  // them whole.
  Elf_Scn* scn = nullptr;
  while ((scn = elf_nextscn(f.elf, scn)) != nullptr) {
    GElf_Shdr sh;
    if (gelf_getshdr(scn, &sh) == nullptr || sh.sh_type != SHT_SYMTAB) continue;
    if (const std::string why = section_unreadable(sh, file_size); !why.empty()) {
      return fail("its symbol table " + why);
    }
    Elf_Scn* strings = elf_getscn(f.elf, sh.sh_link);
    GElf_Shdr strh;
    if (strings == nullptr || gelf_getshdr(strings, &strh) == nullptr || strh.sh_type != SHT_STRTAB) {
      return fail("the string table of its symbol table (section " + std::to_string(sh.sh_link) + ") is missing");
    }
    if (const std::string why = section_unreadable(strh, file_size); !why.empty()) {
      return fail("the string table of its symbol table " + why);
    }
    Elf_Data* data = elf_getdata(scn, nullptr);
    if (data == nullptr || sh.sh_entsize == 0) continue;
    img.has_symbol_table = true;
    const size_t count = sh.sh_size / sh.sh_entsize;
    for (size_t i = 0; i < count; ++i) {
      GElf_Sym sym;
      if (gelf_getsym(data, static_cast<int>(i), &sym) == nullptr) continue;
      const int type = GELF_ST_TYPE(sym.st_info);
      if (sym.st_shndx == SHN_UNDEF || (type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE)) continue;
      const char* name = elf_strptr(f.elf, sh.sh_link, sym.st_name);
      if (name == nullptr || *name == '\0' || *name == '$') continue;  // mapping symbols
      ChipSymbol s;
      s.name = name;
      s.display = function_name(name);
      s.function = type == STT_FUNC;
      s.addr = static_cast<uint32_t>(sym.st_value) & (s.function ? ~1u : ~0u);
      s.size = static_cast<uint32_t>(sym.st_size);
      img.symbols.push_back(std::move(s));
    }
  }
  std::stable_sort(img.symbols.begin(), img.symbols.end(),
                   [](const ChipSymbol& a, const ChipSymbol& b) { return a.addr < b.addr; });
  *image = std::move(img);
  return true;
}

}  // namespace vb
