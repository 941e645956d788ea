/*
 * Turns an EEPROM file's bytes into a full device-sized image, refusing a file that is too long.
 */
#include "vboard/eeprom_image.h"

namespace vb {

bool parse_eeprom_image(const std::string& file_bytes, size_t size, std::vector<uint8_t>* out, std::string* err) {
  if (file_bytes.size() > size) {
    if (err != nullptr) {
      *err = "holds " + std::to_string(file_bytes.size()) + " bytes; the device has " + std::to_string(size);
    }
    return false;
  }
  // A short file leaves the tail erased: 10 bytes for size 256 give 246 trailing 0xFF.
  std::vector<uint8_t> bytes(size, 0xFF);
  for (size_t i = 0; i < file_bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(file_bytes[i]);
  *out = std::move(bytes);
  return true;
}

}  // namespace vb
