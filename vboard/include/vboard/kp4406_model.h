// The KP4406 capacitive touch controller (1024x600 panels): the same framing,
// registers and reports as the GT9147 (see gt9147_model.h), product id
// "4406", up to ten points. Its configuration block leaves the factory at
// version 0x42 (a block for 1024x600 with ten points, checksum 0x5E), below
// the version from which the firmware keeps a controller's own
// configuration, so every start-up downloads the firmware's block.
#pragma once

#include "vboard/gt9147_model.h"

namespace vb {

class Kp4406Model : public Reg16TouchModel {
 public:
  static const uint8_t kFactoryConfig[kConfigSize];
  explicit Kp4406Model(uint64_t boot = ms_to_cycles(50), uint64_t report_period = ms_to_cycles(10));
};

}  // namespace vb
