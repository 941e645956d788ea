// The contents of an EEPROM image file (--eeprom of the 480x272 runner): the
// device's bytes from address 0 up, at most the device's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vb {

// The bytes of an EEPROM image file: at most `size` bytes; a shorter image leaves the rest of the
// device erased (0xFF). On success *out holds exactly `size` bytes.
bool parse_eeprom_image(const std::string& file_bytes, size_t size, std::vector<uint8_t>* out, std::string* err);

}  // namespace vb
