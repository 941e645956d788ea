// The peripheral library calls the firmware uses, gathered by block.
#pragma once
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"
#include "stm32f4xx_fsmc.h"
#include "stm32f4xx_usart.h"
#include "misc.h"
