// Edits of a 32-bit little-endian ELF image held in memory, for tests that
// hand the image loader and the emulated chip damaged or hostile copies of a
// real image: symbol values and names, the section headers, the words of the
// vector table.
#pragma once

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace elf_edit {

template <typename T>
T get(const std::string& f, size_t at) {
  T v{};
  if (at + sizeof v <= f.size()) std::memcpy(&v, f.data() + at, sizeof v);
  return v;
}
template <typename T>
void put(std::string& f, size_t at, const T& v) {
  if (at + sizeof v <= f.size()) std::memcpy(&f[at], &v, sizeof v);
}

inline Elf32_Ehdr header(const std::string& f) { return get<Elf32_Ehdr>(f, 0); }

inline size_t section_at(const std::string& f, int index) {
  const Elf32_Ehdr eh = header(f);
  return eh.e_shoff + static_cast<size_t>(index) * eh.e_shentsize;
}
inline Elf32_Shdr section(const std::string& f, int index) { return get<Elf32_Shdr>(f, section_at(f, index)); }

// Index of the first section of `type`, or -1.
inline int find_section(const std::string& f, uint32_t type) {
  for (int i = 0; i < header(f).e_shnum; ++i) {
    if (section(f, i).sh_type == type) return i;
  }
  return -1;
}

// File offset of the symbol table entry named `name`, or 0.
inline size_t symbol_at(const std::string& f, const std::string& name) {
  const int symtab = find_section(f, SHT_SYMTAB);
  if (symtab < 0) return 0;
  const Elf32_Shdr sh = section(f, symtab);
  const Elf32_Shdr strings = section(f, static_cast<int>(sh.sh_link));
  for (size_t at = sh.sh_offset; at + sizeof(Elf32_Sym) <= sh.sh_offset + sh.sh_size; at += sizeof(Elf32_Sym)) {
    const Elf32_Sym sym = get<Elf32_Sym>(f, at);
    if (strings.sh_offset + sym.st_name < f.size() && name == f.c_str() + strings.sh_offset + sym.st_name) return at;
  }
  return 0;
}

// Gives the symbol another value; false when the image has no such symbol.
inline bool set_symbol(std::string& f, const std::string& name, uint32_t value) {
  const size_t at = symbol_at(f, name);
  if (at == 0) return false;
  Elf32_Sym sym = get<Elf32_Sym>(f, at);
  sym.st_value = value;
  put(f, at, sym);
  return true;
}

// Renames the symbol by changing its last letter to 'X' (same length, so
// the string table keeps its layout); false when there is no such symbol.
inline bool hide_symbol(std::string& f, const std::string& name) {
  const size_t at = symbol_at(f, name);
  if (at == 0) return false;
  const Elf32_Shdr strings = section(f, static_cast<int>(section(f, find_section(f, SHT_SYMTAB)).sh_link));
  f[strings.sh_offset + get<Elf32_Sym>(f, at).st_name + name.size() - 1] = 'X';
  return true;
}

// A stripped copy: no section headers at all, so no symbols.
inline std::string stripped(std::string f) {
  Elf32_Ehdr eh = header(f);
  eh.e_shoff = 0;
  eh.e_shnum = 0;
  eh.e_shstrndx = SHN_UNDEF;
  put(f, 0, eh);
  return f;
}

// File offset of the word at `addr` in the segment loaded there, or 0.
inline size_t flash_word_at(const std::string& f, uint32_t addr) {
  const Elf32_Ehdr eh = header(f);
  for (int i = 0; i < eh.e_phnum; ++i) {
    const Elf32_Phdr ph = get<Elf32_Phdr>(f, eh.e_phoff + static_cast<size_t>(i) * eh.e_phentsize);
    if (ph.p_type == PT_LOAD && addr >= ph.p_paddr && addr + 4 <= ph.p_paddr + ph.p_filesz) {
      return ph.p_offset + (addr - ph.p_paddr);
    }
  }
  return 0;
}

}  // namespace elf_edit
