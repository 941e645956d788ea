// Serial console on USART1 (PA9 TX, PA10 RX): printf output through fputc,
// and a receive interrupt that collects one CR LF terminated line.
#pragma once
#include <stdio.h>

#include "sys.h"

#define USART_REC_LEN 200
#define EN_USART1_RX 1

extern u8 USART_RX_BUF[USART_REC_LEN];
// bit 15: line complete (CR LF seen); bit 14: CR seen; bits 13-0: bytes stored.
extern u16 USART_RX_STA;

void uart_init(u32 bound);
int fputc(int ch, FILE* f);
void _sys_exit(int x);
