// firmware_480x272 on the virtual board.
#include "vboard/runner.h"
#include "vboard/script.h"

int firmware_main();

int main(int argc, char** argv) {
  // This profile makes the runner offer --eeprom and create the EEPROM, resistive panel and GT9147
  // models.
  const vb::ImageInfo image{"firmware_480x272", vb::kDefaultScript480x272, firmware_main,
                            vb::BoardProfile::Module480x272};
  return vb::run_image_main(image, argc, argv);
}
