// Check image: LED0 blinks for ever, timed by the busy-loop primitive alone.
// Nothing it does schedules a board event (no SysTick, no console), so only
// the run's time limit can end it.
#include "hostbus.h"
#include "led.h"

volatile uint32_t blinks = 0;

int main(void) {
  LED_Init();
  while (1) {
    LED0 = !LED0;
    blinks = blinks + 1;
    Delay_ms(5);
  }
}
