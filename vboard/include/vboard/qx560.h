// The virtual QX560 display controller: registers, SDRAM, drawing engine,
// block transfer engine, text engine, display output and PWM timers, driven by
// the host-bus cycles the firmware makes and held in reset by PG15.
//
// Protocol. A command write selects a register (low byte). Data writes and
// data reads go to the selected register; the selection never moves on its
// own, also not inside a stream through the memory data port (0x04). A data
// read gives the register in the low byte and `data_read_high` (default 0) in
// the high byte. A status read may come at any time and leaves the selection.
// While PG15 is low the controller is in reset: writes are ignored, status
// reads 0x02 and data reads 0 (each such cycle is counted).
//
// Decisions (fixed, deterministic):
// - Reset state (PG15 released, or software reset): all registers 0 except
//   0x02 = 0x40 (16 bpp host pixels), 0x10 = 0x04 (16 bpp main window), panel
//   timing, main image width, canvas width and active window set to the
//   panel size of the options (default 1024x600, so anything drawn before the
//   firmware sets its canvas lands in a 1024-wide canvas at address 0),
//   0x5E = 0x01 (XY addressing, 16 bpp canvas), foreground white
//   (0xD2-0xD4 = 0xFF), background black. SDRAM contents survive a reset (all
//   zero at power-on). A software reset (0x00 bit 0) restores the same
//   registers but keeps the PLL (0x05-0x0A) and SDRAM (0xE0-0xE4) set-up and
//   SDRAM ready; bit 0 reads 1 once more and then 0. Bit 7 of 0x00 (PLL
//   reconfiguration) is accepted and reads back 0.
// - Status at rest: 0x50 (write FIFO empty, read FIFO empty), | 0x04 once the
//   SDRAM is ready (0xE4 bit 0 written; optionally after k status reads),
//   | 0x02 while not ready after reset (`not_ready_polls`) or in a
//   power-saving mode (0xDF = 0x81/0x82/0x83 until 0xDF = 0x00), | 0x08 while
//   the core is busy. The write FIFO never reports full: every word is taken
//   at once (so any burst after a "not full" report is accepted).
// - Busy: drawing, text and block transfers render at once; the busy bit then
//   stays set for busy_base_cycles + pixels / busy_pixels_per_cycle HCLK
//   cycles of board time, counting the pixels the engine visits (those
//   written, the clipped steps of a line, every pixel of a transfer window);
//   a board event is scheduled at its end so a polling firmware jumps there.
//   A new block transfer starts only when the last one is over. A host-fed
//   block transfer is busy until its last word has arrived.
// - Pixels in SDRAM: byte address start + (y * width + x) * bytes per pixel;
//   8 bpp RGB332; 16 bpp RGB565 low byte first; 24 bpp B, G, R. Widening to
//   8-bit channels replicates the top bits; narrowing keeps the top bits (so
//   a colour register triple from an RGB565 value gives that value back).
// - Coordinates of the drawing engine are 16-bit two's complement (65533 is
//   -3: a shape that wrapped below 0 is clipped at the edge). Radii are
//   unsigned. Everything drawn (shapes, text, memory-port pixels in XY mode)
//   is clipped to the active window and to the canvas (x below the canvas
//   width, rows that lie inside SDRAM); nothing wraps around the SDRAM end.
//   Linear-mode port writes wrap modulo the SDRAM size.
// - Rasterisation: rectangle corners inclusive and in either order; lines by
//   Bresenham from P1 to P2, both ends included (a zero-length line is one
//   pixel); an ellipse is the set of pixels with
//   (dx/(rx+1/2))^2 + (dy/(ry+1/2))^2 <= 1, its outline those of its pixels
//   with a 4-neighbour outside (so the outline passes through the points at
//   distance R on the axes and a filled shape contains its outline); a
//   quarter curve is the part of that ellipse (outline or filled) in its
//   quadrant, axis rows and columns included (bits 1:0: 0 left-down, 1
//   left-up, 2 right-up, 3 right-down; y grows downwards); rounded
//   rectangles use corner radii clamped to half the width and height;
//   polygons fill by the non-zero rule at pixel centres and then draw their
//   outline. Unknown start codes draw nothing and do not set busy.
// - Memory port: in graphic mode each data write is a pixel in the host data
//   format (0x01 bit 0 bus width, 0x02 bits 7:6): 16-bit bus: 01 one RGB565
//   word, 10 one RGB332 pixel in the low byte, 00 (24 bpp mode 1) bytes B, G,
//   R packed low byte first into consecutive words (3 words for 2 pixels),
//   11 (mode 2) two words a pixel: G << 8 | B, then R; 8-bit bus (low byte
//   only): 01 two bytes low first, 10 one RGB332 byte, 00/11 one byte on an
//   8 bpp canvas else B, G, R. Pixels go to the write position and it moves
//   in the write direction (0x02 bits 2:1) inside the active window: at the
//   end of a row (or column) to the start of the next, past the last one back
//   to the first. Positions outside the window are written nowhere but still
//   move. Text mode: each write is a character. Target 10: graphic cursor RAM
//   (bytes, into the shape selected by 0x3C bits 3:2), 11: palette RAM (one
//   word an entry); the index restarts at every selection of 0x04. Target 01
//   discards the data. No read path: a data read of 0x04 gives 0.
// - Text: internal ROM glyphs 8x16, 12x24, 16x32 (0xCC bits 5:4; 11 = 8x16)
//   in four 8-bit sets (0xCC bits 1:0; codes without a glyph draw blank),
//   enlarged x1-x4. Full alignment on (0xCD bit 7): every character advances
//   by its whole cell; off: by its inked width plus one column (a blank glyph
//   by half a cell). Then + character spacing (0xD1). A character that would
//   cross the active window's right edge starts a new line at the window's
//   left edge, cell height + line distance (0xD0) lower; a line past the
//   bottom starts again at the window's top. Background filled (0xCD bit 6 =
//   0) over the advance width, or transparent. Rotation (0xCD bit 4) is not
//   modelled (glyphs upright). User-defined characters (0xCC bits 7:6 = 10):
//   a code from a byte pair (high byte >= 0x80 first, then low byte) or one
//   word >= 0x8000; code c has a double-width glyph (16x16, 24x24, 32x32, one
//   bit a pixel, rows top down, leftmost pixel in the top bit, whole bytes a
//   row) at the character RAM start (0xDB-0xDE) + (c - 0x8000) * glyph
//   bytes in SDRAM; single bytes below 0x80 in that mode come from the
//   internal ROM. The external font ROM (01) has no data: blank cells.
// - Block transfers (0x90 bit 4 starts one when written 1): operation codes
//   0, 2, 4, 5, 6, 7, 8, 9, 10, 12, 14, 15; 1, 3, 11, 13 do nothing. ROP code
//   r computes, bit by bit, r bit (2*S + D): 12 = S, 10 = D, 8 = S AND D,
//   14 = S OR D, 6 = S XOR D, 0 = 0, 15 = all ones. S is S0 (or the host
//   data); D is S1 for copies and host writes, the destination itself for
//   pattern fills; the operation works on pixel values in the destination
//   depth. Chroma key: source pixels equal to the background colour (in the
//   source depth) are left out. Pattern: 8x8 or 16x16 (0x90 bit 0) at S0's
//   window, tiled from the transfer window's top-left. Colour expansion: the
//   ROP field n is the first bit of each unit (bits n..0, most significant
//   first, a set bit the foreground colour, a clear bit the background or,
//   with chroma key, nothing); SDRAM units are S0 pixels (a byte at 8 bpp), a
//   source row holds ceil(S0 width / (n + 1)) units; a host word gives
//   n + 1 pixels and a row takes X_W / (n + 1) words (so with n = 15 a width
//   that is not a multiple of 16 ends after Y_H * (X_W / 16) words and its
//   remainder columns stay untouched). Alpha blending: result = S1 * a +
//   S0 * (1 - a) per 8-bit channel, rounded, with a = 0xB5 / 255, or per pixel
//   when S1 is "8 bpp with alpha" (two bytes: RGB332, alpha 0-255) or "16 bpp
//   with alpha" (ARGB4444, alpha * 17). Solid fill: foreground colour. Host
//   data for codes 0/4: one word a pixel (two, G << 8 | B then R, at 24 bpp).
//   The destination is clipped to its image width and to SDRAM; sources
//   read modulo the SDRAM size.
// - Display: panel width (0x14 + 1) * 8 + 0x15, height 0x1A/0x1B + 1 (capped
//   at 4096). Display off (0x12 bit 6 = 0) or data pins idle (0x12 bits 2:0 =
//   111): black. Colour bar (0x12 bit 5): eight vertical bars white, yellow,
//   cyan, green, magenta, red, blue, black instead of the picture. Else the
//   main window, then PIP 2, then PIP 1 on top, the graphic cursor (32x32, two
//   bits a pixel, 8 bytes a row, leftmost pixel in the top bits: 00 colour 1,
//   01 colour 2, 10 transparent, 11 inverted; colours RGB332) and the text
//   cursor (0x3E wide, 0x3F high, inverting, at the bottom of the current
//   character cell; no blinking). Then the scan directions (0x12 bits 4, 3
//   mirror the picture) and the colour order of the data pins (0x12 bits 2:0).
// - PWM: every write of 0x84-0x8F is logged with the state of both timers
//   after it. A 16-bit buffer takes effect when its high byte is written.
//   Duty = min(compare, count) / count (0 when count is 0), inverted when the
//   inverter bit is set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vboard/board.h"
#include "vboard/png.h"

namespace vb {

struct Qx560Options {
  uint16_t reset_width = 1024;   // panel size the reset state describes
  uint16_t reset_height = 600;
  uint16_t data_read_high = 0;   // high byte of every data read
  int not_ready_polls = 0;       // status reads with bit 1 set after each reset release
  int sdram_ready_polls = 0;     // status reads after 0xE4 bit 0 before bit 2 sets
  uint64_t busy_base_cycles = 84;       // HCLK cycles of busy per engine operation
  uint64_t busy_pixels_per_cycle = 4;   // engine speed in pixels per HCLK cycle (0: no pixel term)
  uint32_t sdram_bytes = 16u << 20;     // power of two, at least 64 KB
};

struct PwmTimerState {
  bool running = false;      // 0x86 bit 4 (timer 1) / bit 0 (timer 0)
  bool pwm_output = false;   // pin function 10
  uint8_t pin_function = 0;  // 0x85 bits 3:2 / 1:0
  bool inverter = false;
  bool auto_reload = false;
  uint16_t prescaler = 1;    // 0x84 + 1
  uint8_t divider = 1;       // 1, 2, 4, 8
  uint16_t count = 0;        // period (latched on the high byte)
  uint16_t compare = 0;      // duty (latched on the high byte)
  double duty = 0.0;
};

struct PwmLogEntry {
  uint64_t time;  // board cycles
  uint8_t reg;
  uint8_t value;
  PwmTimerState timer[2];
};

class Qx560 final : public HostBusDevice, public PinDevice {
 public:
  explicit Qx560(const Qx560Options& opt = Qx560Options());
  ~Qx560() override;
  Qx560(const Qx560&) = delete;
  Qx560& operator=(const Qx560&) = delete;

  // Wires the model to the board: host-bus device and PG15 watcher. The reset
  // state follows the level PG15 has now (low: held in reset).
  void attach(Board& board);
  // Power-on: SDRAM cleared, registers at reset, logs cleared; reset held or
  // released according to PG15 (released when not attached).
  void power_on();

  void bus_write(bool data, uint16_t value) override;
  uint16_t bus_read(bool data) override;
  void pins_changed(int port, uint16_t changed_mask) override;

  // The reset line as the model sees it (also for tests without PG15).
  void set_reset(bool asserted);
  bool in_reset() const { return in_reset_; }

  // ------------------------------------------------------------ side door
  // What a data read of register r would return now, without its side effects.
  uint8_t reg(uint8_t r) const;
  uint8_t selected() const { return sel_; }
  uint8_t status() const;  // without counting a poll
  bool busy() const;
  uint32_t sdram_size() const { return sdram_size_; }
  uint8_t sdram_byte(uint32_t addr) const;
  void set_sdram_byte(uint32_t addr, uint8_t v);
  // Raw pixel value at canvas (x, y) in the canvas depth, 0 outside SDRAM.
  uint32_t canvas_pixel(int x, int y) const;
  // The same as 0xRRGGBB.
  uint32_t canvas_rgb(int x, int y) const;
  // Pixel of an image in SDRAM at (x, y) with the given start, width, bytes per pixel.
  uint32_t image_pixel(uint32_t start, uint32_t width, int bytes_per_pixel, uint32_t x, uint32_t y) const;
  uint8_t cursor_ram(int shape, int index) const { return cursor_ram_[shape & 3][index & 255]; }
  uint16_t palette(int index) const { return palette_[index & 255]; }
  uint8_t pip_reg(int window, uint8_t r) const;  // 0x2A-0x3B of PIP window 1 or 2
  int text_x() const { return text_x_; }
  int text_y() const { return text_y_; }
  int write_x() const { return cur_x_; }
  int write_y() const { return cur_y_; }
  bool sdram_ready() const;
  bool power_saving() const { return power_saving_; }
  // Words a running host-fed block transfer still expects (0 when none).
  uint64_t bte_words_left() const { return bte_host_ ? bte_words_total_ - bte_words_done_ : 0; }

  void force_busy_cycles(uint64_t cycles);  // busy from now for that long
  void force_busy_polls(int polls);         // busy for the next status reads
  // Status bit 1 stays set for k status reads after every reset release...
  void set_not_ready_polls(int k) { opt_.not_ready_polls = k; }
  // ...or only after the next one.
  void set_not_ready_next_reset(int k) { not_ready_once_ = k; }
  void set_data_read_high(uint16_t h) { opt_.data_read_high = h; }

  const std::vector<PwmLogEntry>& pwm_log() const { return pwm_log_; }
  PwmTimerState pwm(int timer) const { return pwm_state_[timer & 1]; }

  uint64_t cycles_in_reset() const { return cycles_in_reset_; }
  uint64_t resets() const { return resets_; }
  uint64_t shapes_drawn() const { return shapes_; }
  uint64_t characters_drawn() const { return chars_; }
  uint64_t transfers_done() const { return transfers_; }
  // Pixels the engines have visited since power-on (what their busy time counts).
  uint64_t pixels_visited() const { return pixels_visited_; }

  // ------------------------------------------------------------ output
  int panel_width() const;
  int panel_height() const;
  RgbImage render_panel() const;
  // The canvas as drawn (canvas start, width and depth): `rows` rows, or the
  // panel height when rows <= 0; capped at 4096 and at the end of SDRAM.
  RgbImage render_canvas(int rows = 0) const;
  bool write_panel_png(const std::string& path, std::string* error = nullptr) const;
  bool write_canvas_png(const std::string& path, std::string* error = nullptr) const;

 private:
  struct Clip {
    int x0, y0, x1, y1;  // half-open
  };
  struct Image {
    uint32_t start;
    uint32_t width;
    int bpp;  // bytes per pixel
  };

  // registers
  void load_reset_values(bool keep_clock_and_sdram);
  uint8_t read_reg(uint8_t r);
  void write_reg(uint8_t r, uint8_t v);
  uint32_t le16(uint8_t r) const { return uint32_t(r_[r]) | uint32_t(r_[r + 1]) << 8; }
  uint32_t le32(uint8_t r) const { return le16(r) | le16(static_cast<uint8_t>(r + 2)) << 16; }
  int s16(uint8_t r) const { return static_cast<int16_t>(static_cast<uint16_t>(le16(r))); }
  uint64_t now() const;
  void set_busy(uint64_t pixels);

  // memory port
  void recompute_port();
  // The per-word path: inside a row of a 16 bpp window the word is stored
  // and the position moves on; everything else goes the long way.
  void port_write(uint16_t v) {
    if (fast_left_ != 0) {
      *fast_ptr_++ = v;
      ++cur_x_;
      if (--fast_left_ == 0) fast_row_end();
      return;
    }
    port_write_other(v);
  }
  void port_write_other(uint16_t v);
  void fast_setup();
  void fast_row_end();
  void port_write_slow(uint16_t v);
  void port_pixel_rgb(uint32_t rgb);
  void advance_cursor();
  void sync_cursor_to_regs();
  void sync_text_to_regs();

  // canvas access (clipped to the active window and the canvas)
  uint32_t canvas_raw(uint32_t rgb) const;  // 0xRRGGBB to canvas depth
  void canvas_span(int64_t y, int64_t xa, int64_t xb, uint32_t raw);
  void canvas_span_limited(int64_t y, int64_t xa, int64_t xb, int64_t lim0, int64_t lim1, uint32_t raw);
  uint32_t fg_rgb() const;
  uint32_t bg_rgb() const;

  // drawing engine
  void start_67(uint8_t code);
  void start_76(uint8_t code);
  void draw_line(int x0, int y0, int x1, int y1, uint32_t raw);
  void draw_polygon(const int* xs, const int* ys, int n, bool filled, uint32_t raw);
  void draw_ellipse(int cx, int cy, uint32_t rx, uint32_t ry, bool filled, int quadrant, uint32_t raw);
  void draw_rect(int x0, int y0, int x1, int y1, bool filled, uint32_t rx, uint32_t ry, uint32_t raw);

  // text engine
  void text_write(uint16_t v);
  void text_char(uint32_t code);

  // block transfers
  void bte_start();
  void bte_finish(uint64_t pixels);
  void bte_run_memory();
  void bte_host_word(uint16_t v);
  uint32_t img_read(const Image& im, uint32_t x, uint32_t y) const;
  void img_write(const Image& im, uint32_t x, uint32_t y, uint32_t raw);
  bool dest_ok(uint32_t x, uint32_t y) const;
  uint32_t s1_rgb(uint32_t x, uint32_t y, uint32_t* alpha) const;

  // pwm
  void pwm_update(uint8_t r, uint8_t v);

  // memory
  uint8_t* mem8() { return reinterpret_cast<uint8_t*>(sdram_.get()); }
  const uint8_t* mem8() const { return reinterpret_cast<const uint8_t*>(sdram_.get()); }
  uint32_t mem_read(uint32_t addr, int bpp) const;  // wrapping
  void mem_write(uint32_t addr, int bpp, uint32_t raw);  // wrapping

  Qx560Options opt_;
  Board* board_ = nullptr;
  uint32_t sdram_size_;
  uint32_t sdram_mask_;
  std::unique_ptr<uint16_t[]> sdram_;

  uint8_t r_[256];
  uint8_t pip_[2][18];
  uint8_t sel_ = 0;
  bool in_reset_ = false;
  int not_ready_left_ = 0;
  int not_ready_once_ = -1;
  bool sdram_armed_ = false;
  int sdram_polls_left_ = 0;
  bool power_saving_ = false;
  int sw_reset_reads_ = 0;

  uint64_t busy_until_ = 0;
  int busy_polls_ = 0;

  // memory port state
  bool port_dirty_ = true;
  bool port_fast_ = false;
  uint16_t* fast_ptr_ = nullptr;  // next pixel of the current row run
  uint32_t fast_left_ = 0;        // pixels left in that run (0: long way)
  int port_kind_ = 0;  // 0 discard, 1 pixels, 2 text, 3 cursor RAM, 4 palette, 5 BTE
  Image canvas_{0, 0, 2};
  Clip clip_{0, 0, 0, 0};     // active window within the canvas
  int win_x_ = 0, win_y_ = 0, win_w_ = 0, win_h_ = 0;
  int dir_ = 0;
  bool linear_ = false;
  int cur_x_ = 0, cur_y_ = 0;   // write position (XY); linear: cur_x_ | cur_y_ << 16
  uint8_t acc_[4] = {};
  int acc_n_ = 0;
  int ram_index_ = 0;
  uint8_t cursor_ram_[4][256];
  uint16_t palette_[256];

  // text state
  int text_x_ = 0, text_y_ = 0;
  int udc_high_ = -1;

  // drawing
  uint64_t drawn_ = 0;  // pixels written by the operation in progress

  // block transfer state
  bool bte_host_ = false;
  uint8_t bte_op_ = 0;
  uint8_t bte_rop_ = 0;
  int bte_s1fmt_ = 0;
  uint64_t bte_words_total_ = 0, bte_words_done_ = 0;
  uint32_t bte_units_per_row_ = 0;
  uint32_t bte_pix_per_unit_ = 1;
  uint32_t bte_w_ = 0, bte_h_ = 0;
  uint32_t bte_pending_word_ = 0;
  uint64_t bte_pixels_ = 0;
  uint64_t bte_busy_until_ = 0;
  Image bte_s0_{0, 0, 2}, bte_s1_{0, 0, 2}, bte_d_{0, 0, 2};
  uint32_t bte_s0x_ = 0, bte_s0y_ = 0, bte_s1x_ = 0, bte_s1y_ = 0, bte_dx_ = 0, bte_dy_ = 0;

  // pwm
  PwmTimerState pwm_state_[2];
  std::vector<PwmLogEntry> pwm_log_;

  uint64_t cycles_in_reset_ = 0;
  uint64_t resets_ = 0;
  uint64_t shapes_ = 0, chars_ = 0, transfers_ = 0;
  uint64_t pixels_visited_ = 0;
};

}  // namespace vb
