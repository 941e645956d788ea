// firmware_480x272 on the virtual board.
#include "touch.h"
#include "vboard/runner.h"
#include "vboard/script.h"

int firmware_main();

int main(int argc, char** argv) {
  vb::ImageInfo image{"firmware_480x272", vb::kDefaultScript480x272, firmware_main, vb::BoardProfile::Module480x272};
  // The touch start-up keeps a stored calibration when this byte reads 0x0A
  // (TP_Get_Adjdata), and calibrates otherwise.
  image.stored_calibration_addr = SAVE_ADDR_BASE + 13;
  image.stored_calibration_marker = 0x0A;
  image.calibrated_script = vb::kDefaultScript480x272Calibrated;
  return vb::run_image_main(image, argc, argv);
}
