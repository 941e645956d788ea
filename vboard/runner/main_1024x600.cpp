// firmware_1024x600 on the virtual board.
#include "vboard/runner.h"
#include "vboard/script.h"

int firmware_main();

int main(int argc, char** argv) {
  // No board profile is given, so ImageInfo's default applies; the entry runs only without --elf.
  const vb::ImageInfo image{"firmware_1024x600", vb::kDefaultScript1024x600, firmware_main};
  return vb::run_image_main(image, argc, argv);
}
