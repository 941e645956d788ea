// Smallest image with the KP4406 driver: console up, the controller started,
// then its scan as the image's touch scan, polled every 5 ms. It shows what
// an image has to give the kp4406 module for it to link, and how an image
// selects the driver: KP4406_Init by name once, KP4406_Scan installed in
// tp_dev.scan so that touch consumers keep calling tp_dev.scan(0).
#include "delay.h"
#include "kp4406.h"
#include "misc.h"
#include "touch.h"
#include "usart.h"

int main(void) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  delay_init(168);
  uart_init(115200);
  KP4406_Init();
  tp_dev.scan = KP4406_Scan;
  while (1) {
    tp_dev.scan(0);
    delay_ms(5);
  }
}
