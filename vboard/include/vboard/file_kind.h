// What a path names when it is no regular file, for the messages that refuse
// it (the runners' --eeprom and output names, the image given to --elf).
#pragma once

#include <sys/stat.h>

namespace vb {

inline const char* file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a pipe (FIFO)";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace vb
