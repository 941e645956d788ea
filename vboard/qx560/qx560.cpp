// The virtual display controller: bus protocol, registers, reset, status,
// the memory data port, PWM timers and the display output. The engines
// (drawing, text, block transfer) are in qx560_engines.cpp.
#include "vboard/qx560.h"

#include <algorithm>
#include <cstring>

#include "qx560_color.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the controller model keeps 16-bit pixels in host words and needs a little-endian host"
#endif

namespace vb {

using namespace qxc;

namespace {
// Upper limit for the width and height of rendered images, since the registers can describe far
// larger ones.
constexpr int kMaxRender = 4096;

// Bytes per canvas pixel; codes 2 and 3 both mean three bytes.
int canvas_bpp_of(uint8_t r5e) {
  switch (r5e & 3) {
    case 0: return 1;
    case 1: return 2;
    default: return 3;
  }
}
}  // namespace

Qx560::Qx560(const Qx560Options& opt) : opt_(opt) {
  uint32_t size = opt_.sdram_bytes;
  if (size < (64u << 10)) size = 64u << 10;
  // Round down to a power of two.
  while (size & (size - 1)) size &= size - 1;
  if (size > (256u << 20)) size = 256u << 20;
  sdram_size_ = size;
  // A power-of-two size lets every address be wrapped into SDRAM with a single mask.
  sdram_mask_ = size - 1;
  sdram_.reset(new uint16_t[size / 2]);
  power_on();
}

Qx560::~Qx560() {
  if (board_ != nullptr) {
    // The bus may have been given to another device since attach(), and that device must stay
    // connected.
    if (board_->bus_device() == this) board_->attach_bus(nullptr);
    board_->remove_pin_device(this);
  }
}

void Qx560::attach(Board& board) {
  board_ = &board;
  board.attach_bus(this);
  // Removing first keeps a second attach() to the same board from registering the pin callback
  // twice.
  board.remove_pin_device(this);
  board.add_pin_device(this, 1u << static_cast<int>(Port::G));
  // Takes over the present level of the reset line, because no edge will be reported for it.
  set_reset(board.level(Port::G, 15) == 0);
}

// Unlike a reset, this also clears the SDRAM, the cursor shapes, the palette, the PWM log and the
// counters. Without a board the chip counts as out of reset.
void Qx560::power_on() {
  std::memset(sdram_.get(), 0, sdram_size_);
  std::memset(cursor_ram_, 0, sizeof cursor_ram_);
  std::memset(palette_, 0, sizeof palette_);
  pwm_log_.clear();
  cycles_in_reset_ = resets_ = shapes_ = chars_ = transfers_ = pixels_visited_ = 0;
  load_reset_values(false);
  sel_ = 0;
  in_reset_ = board_ != nullptr && board_->level(Port::G, 15) == 0;
  not_ready_left_ = in_reset_ ? 0 : opt_.not_ready_polls;
}

void Qx560::pins_changed(int port, uint16_t changed_mask) {
  if (port != static_cast<int>(Port::G) || (changed_mask & 0x8000u) == 0 || board_ == nullptr) return;
  set_reset(board_->level(Port::G, 15) == 0);
}

// Acts on edges only; repeating the same level changes nothing. Registers return to their defaults
// on both edges, while a reset is counted on release. SDRAM contents are kept.
void Qx560::set_reset(bool asserted) {
  if (asserted && !in_reset_) {
    in_reset_ = true;
    load_reset_values(false);
    sel_ = 0;
  } else if (!asserted && in_reset_) {
    in_reset_ = false;
    load_reset_values(false);
    sel_ = 0;
    ++resets_;
    // A one-time poll count, if set, replaces the configured one for this reset only; -1 marks it
    // as used up.
    not_ready_left_ = not_ready_once_ >= 0 ? not_ready_once_ : opt_.not_ready_polls;
    not_ready_once_ = -1;
  }
}

void Qx560::load_reset_values(bool keep_clock_and_sdram) {
  uint8_t pll[6], sd[5];
  // The clock and SDRAM registers are saved before the wipe so that a software reset can put them
  // back.
  std::memcpy(pll, &r_[0x05], sizeof pll);
  std::memcpy(sd, &r_[0xE0], sizeof sd);
  std::memset(r_, 0, sizeof r_);
  std::memset(pip_, 0, sizeof pip_);
  int w = opt_.reset_width < 8 ? 8 : opt_.reset_width;
  if (w > 2048) w = 2048;
  const int h = opt_.reset_height < 1 ? 1 : opt_.reset_height;
  r_[0x02] = 0x40;
  r_[0x10] = 0x04;
  // The width is stored as eights less one plus a remainder: 500 gives 61 and 4, read back as (61
  // + 1) * 8 + 4 = 500. The limits of 8 and 2048 keep this register between 0 and 255.
  r_[0x14] = static_cast<uint8_t>(w / 8 - 1);
  r_[0x15] = static_cast<uint8_t>(w % 8);
  r_[0x1A] = static_cast<uint8_t>(h - 1);
  r_[0x1B] = static_cast<uint8_t>((h - 1) >> 8);
  r_[0x24] = static_cast<uint8_t>(w);
  r_[0x25] = static_cast<uint8_t>(w >> 8);
  r_[0x54] = static_cast<uint8_t>(w);
  r_[0x55] = static_cast<uint8_t>(w >> 8);
  r_[0x5A] = static_cast<uint8_t>(w);
  r_[0x5B] = static_cast<uint8_t>(w >> 8);
  r_[0x5C] = static_cast<uint8_t>(h);
  r_[0x5D] = static_cast<uint8_t>(h >> 8);
  r_[0x5E] = 0x01;
  r_[0xD2] = r_[0xD3] = r_[0xD4] = 0xFF;
  if (keep_clock_and_sdram) {
    std::memcpy(&r_[0x05], pll, sizeof pll);
    std::memcpy(&r_[0xE0], sd, sizeof sd);
  } else {
    sdram_armed_ = false;
    sdram_polls_left_ = 0;
  }
  power_saving_ = false;
  sw_reset_reads_ = 0;
  busy_until_ = 0;
  busy_polls_ = 0;
  cur_x_ = cur_y_ = 0;
  text_x_ = text_y_ = 0;
  udc_high_ = -1;
  acc_n_ = 0;
  ram_index_ = 0;
  bte_host_ = false;
  bte_busy_until_ = 0;
  for (PwmTimerState& t : pwm_state_) t = PwmTimerState();
  // Every cached port setting came from registers that have just changed, so both the cache and
  // the open fast run are invalidated.
  port_dirty_ = true;
  fast_left_ = 0;
}

uint64_t Qx560::now() const { return board_ != nullptr ? board_->now() : 0; }

// Busy time is a base plus the pixel count over the speed: base 10, 1000 pixels and 4 per cycle
// give 260 cycles. A speed of 0 leaves just the base. The end time is only ever moved later, so a
// short operation cannot cut off a longer one.
void Qx560::set_busy(uint64_t pixels) {
  pixels_visited_ += pixels;
  if (board_ == nullptr) {
    // No clock: stay busy for two status reads instead.
    busy_polls_ = std::max(busy_polls_, 2);
    return;
  }
  const uint64_t d = opt_.busy_base_cycles + (opt_.busy_pixels_per_cycle ? pixels / opt_.busy_pixels_per_cycle : 0);
  const uint64_t until = now() + d;
  if (until > busy_until_) {
    busy_until_ = until;
    // Nothing to do at the end: the event is there so a poll jumps to it.
    board_->schedule(until, [] {});
  }
}

void Qx560::force_busy_cycles(uint64_t cycles) {
  if (board_ == nullptr) {
    busy_polls_ = std::max(busy_polls_, 2);
    return;
  }
  const uint64_t until = now() + cycles;
  if (until > busy_until_) {
    busy_until_ = until;
    board_->schedule(until, [] {});
  }
}

void Qx560::force_busy_polls(int polls) { busy_polls_ = std::max(busy_polls_, polls); }

// Three independent causes: a transfer waiting for host data, a number of status reads still to
// pass, and an end time on the board clock.
bool Qx560::busy() const { return bte_host_ || busy_polls_ > 0 || (board_ != nullptr && now() < busy_until_); }

bool Qx560::sdram_ready() const { return sdram_armed_ && sdram_polls_left_ == 0; }

// Has no side effects; bus_read() does the countdowns. Bits 0x50 are set whenever the chip is out
// of reset, so a busy chip with its SDRAM ready reads 0x50 | 0x04 | 0x08 = 0x5C.
uint8_t Qx560::status() const {
  if (in_reset_) return 0x02;
  uint8_t st = 0x50;
  if (not_ready_left_ > 0 || power_saving_) st |= 0x02;
  if (sdram_ready()) st |= 0x04;
  if (busy()) st |= 0x08;
  return st;
}

// ---------------------------------------------------------------- bus

void Qx560::bus_write(bool data, uint16_t value) {
  // Accesses during reset are counted and have no other effect, which lets a test find a driver
  // that talks too early.
  if (in_reset_) {
    ++cycles_in_reset_;
    return;
  }
  if (!data) {
    sel_ = static_cast<uint8_t>(value);
    // Selecting the memory port again restarts the table index and drops a half-received pixel or
    // character, so each burst begins on a clean boundary.
    if (sel_ == 0x04) {
      ram_index_ = 0;
      acc_n_ = 0;
      udc_high_ = -1;
    }
    return;
  }
  if (sel_ == 0x04) {
    port_write(value);
    return;
  }
  write_reg(sel_, static_cast<uint8_t>(value));
}

uint16_t Qx560::bus_read(bool data) {
  if (in_reset_) {
    ++cycles_in_reset_;
    return data ? 0 : 0x02;
  }
  if (!data) {
    // The status is taken before the counters go down, so a count of 2 shows the condition in
    // exactly two reads.
    const uint8_t st = status();
    if (not_ready_left_ > 0) --not_ready_left_;
    if (sdram_armed_ && sdram_polls_left_ > 0) --sdram_polls_left_;
    if (busy_polls_ > 0) --busy_polls_;
    return st;
  }
  // Registers are eight bits wide; the upper byte of the bus word comes from the options.
  return static_cast<uint16_t>(opt_.data_read_high << 8 | read_reg(sel_));
}

// ---------------------------------------------------------------- registers

uint8_t Qx560::reg(uint8_t r) const {
  // Shows a register as the bus would read it, without changing any state; read_reg() adds the
  // side effect. Values the engines move, such as the cursors, come from live fields because r_
  // can lag behind them.
  switch (r) {
    case 0x00: return static_cast<uint8_t>(r_[0] | (sw_reset_reads_ > 0 ? 1 : 0));
    case 0x04: return 0;
    case 0x5F: return static_cast<uint8_t>(cur_x_);
    case 0x60: return static_cast<uint8_t>(cur_x_ >> 8);
    case 0x61: return static_cast<uint8_t>(cur_y_);
    case 0x62: return static_cast<uint8_t>(cur_y_ >> 8);
    case 0x63: return static_cast<uint8_t>(text_x_);
    case 0x64: return static_cast<uint8_t>(text_x_ >> 8);
    case 0x65: return static_cast<uint8_t>(text_y_);
    case 0x66: return static_cast<uint8_t>(text_y_ >> 8);
    // Bit 7 reads as 1 only if it was written as 1 and the chip is still busy, so a driver can
    // wait for it to drop.
    case 0x67:
    case 0x76: return static_cast<uint8_t>((r_[r] & 0x7F) | (busy() && (r_[r] & 0x80) ? 0x80 : 0));
    case 0x90: {
      const bool active = bte_host_ || (board_ != nullptr && now() < bte_busy_until_);
      return static_cast<uint8_t>((r_[0x90] & ~0x10) | (active ? 0x10 : 0));
    }
    case 0xE8: return 0xFF;  // nothing on the I2C master's bus
    case 0xEA: return 0x00;
    case 0xFC: return static_cast<uint8_t>(r_[0xFC] & ~0x03);  // no key hit
    case 0xFD:
    case 0xFE:
    case 0xFF: return 0xFF;
    default: break;
  }
  // Both PIP windows share these addresses; bit 4 of register 0x10 picks the bank.
  if (r >= 0x2A && r <= 0x3B) return pip_[(r_[0x10] >> 4) & 1][r - 0x2A];
  return r_[r];
}

uint8_t Qx560::read_reg(uint8_t r) {
  const uint8_t v = reg(r);
  if (r == 0x00 && sw_reset_reads_ > 0) --sw_reset_reads_;
  return v;
}

uint8_t Qx560::pip_reg(int window, uint8_t r) const {
  if (r < 0x2A || r > 0x3B) return 0;
  return pip_[window == 2 ? 1 : 0][r - 0x2A];
}

// Pixel writes move cur_x_ and cur_y_ without touching r_. This must run before one byte is
// replaced, or the other half would be stale: with x at 0x0105, writing 0x20 to 0x5F has to give
// 0x0120.
void Qx560::sync_cursor_to_regs() {
  r_[0x5F] = static_cast<uint8_t>(cur_x_);
  r_[0x60] = static_cast<uint8_t>(cur_x_ >> 8);
  r_[0x61] = static_cast<uint8_t>(cur_y_);
  r_[0x62] = static_cast<uint8_t>(cur_y_ >> 8);
}

void Qx560::sync_text_to_regs() {
  r_[0x63] = static_cast<uint8_t>(text_x_);
  r_[0x64] = static_cast<uint8_t>(text_x_ >> 8);
  r_[0x65] = static_cast<uint8_t>(text_y_);
  r_[0x66] = static_cast<uint8_t>(text_y_ >> 8);
}

void Qx560::write_reg(uint8_t r, uint8_t v) {
  fast_left_ = 0;  // any register may change what the port does
  if (r >= 0x2A && r <= 0x3B) {
    pip_[(r_[0x10] >> 4) & 1][r - 0x2A] = v;
    return;
  }
  switch (r) {
    case 0x00:
      if (v & 0x01) {
        // Software reset: back to the reset state, clocks and SDRAM kept; the
        // bit reads 1 once more before it shows the reset is done.
        load_reset_values(true);
        sw_reset_reads_ = 1;
      }
      // Bit 7 starts a PLL reconfiguration, done at once.
      r_[0x00] = static_cast<uint8_t>(v & 0x7E);
      return;
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x5E:
      r_[r] = v;
      // These registers set the bus width, data format, port target or canvas depth, so bytes
      // gathered under the old setting no longer form a pixel.
      acc_n_ = 0;
      port_dirty_ = true;
      return;
    case 0x0C:
      r_[0x0C] = static_cast<uint8_t>(r_[0x0C] & ~v);  // write 1 to clear
      return;
    case 0x5F:
    case 0x60:
    case 0x61:
    case 0x62:
      sync_cursor_to_regs();
      r_[r] = v;
      cur_x_ = static_cast<int>(le16(0x5F));
      cur_y_ = static_cast<int>(le16(0x61));
      return;
    case 0x63:
    case 0x64:
    case 0x65:
    case 0x66:
      sync_text_to_regs();
      r_[r] = v;
      text_x_ = static_cast<int>(le16(0x63));
      text_y_ = static_cast<int>(le16(0x65));
      return;
    case 0x67:
      // The value is stored before the engine starts, so that it and later reads of bit 7 see the
      // new command.
      r_[r] = v;
      start_67(v);
      return;
    case 0x76:
      r_[r] = v;
      start_76(v);
      return;
    case 0x90: {
      const bool was_active = bte_host_;
      // The start bit is never stored; reg() derives it from the state of the transfer.
      r_[0x90] = static_cast<uint8_t>(v & ~0x10);
      if (v & 0x10) {
        // A start while a transfer runs is ignored. On a board this includes the time after the
        // work is done but before its cycles have passed.
        const bool idle = !bte_host_ && (board_ == nullptr || now() >= bte_busy_until_);
        if (idle) bte_start();
      } else if (was_active) {
        bte_host_ = false;  // stopped before its data arrived
        port_dirty_ = true;
      }
      return;
    }
    case 0xDF:
      r_[0xDF] = v;
      // Only 0x00 ends power saving, and entering needs bit 7 together with a mode in the low two
      // bits. Other values leave the state as it is.
      if (v == 0x00) {
        power_saving_ = false;
      } else if ((v & 0x80) && (v & 0x03)) {
        power_saving_ = true;
      }
      return;
    case 0xE4:
      r_[0xE4] = v;
      if (v & 0x01) {
        // Only the first start sets the countdown; writing the bit again does not make the SDRAM
        // wait once more.
        if (!sdram_armed_) sdram_polls_left_ = opt_.sdram_ready_polls;
        sdram_armed_ = true;
      }
      return;
    default:
      break;
  }
  r_[r] = v;
  // The canvas and window registers feed recompute_port(), which runs at the next port write and
  // not here, so setting many registers costs one recalculation.
  if (r >= 0x50 && r <= 0x5D) port_dirty_ = true;
  if (r == 0x10 || r == 0x3C) port_dirty_ = true;
  if (r >= 0x84 && r <= 0x8F) pwm_update(r, v);
}

// ---------------------------------------------------------------- memory

uint8_t Qx560::sdram_byte(uint32_t addr) const { return mem8()[addr & sdram_mask_]; }
void Qx560::set_sdram_byte(uint32_t addr, uint8_t v) { mem8()[addr & sdram_mask_] = v; }

// Pixels lie in memory low byte first: bytes 0x11, 0x22, 0x33 read as 0x332211. An aligned 16-bit
// pixel takes one word access; the others go bytewise, and each byte address wraps at the end of
// SDRAM.
uint32_t Qx560::mem_read(uint32_t addr, int bpp) const {
  addr &= sdram_mask_;
  if (bpp == 2 && (addr & 1) == 0) return sdram_[addr >> 1];
  const uint8_t* m = mem8();
  uint32_t v = 0;
  for (int i = 0; i < bpp; ++i) v |= uint32_t(m[(addr + static_cast<uint32_t>(i)) & sdram_mask_]) << (8 * i);
  return v;
}

void Qx560::mem_write(uint32_t addr, int bpp, uint32_t raw) {
  addr &= sdram_mask_;
  if (bpp == 2 && (addr & 1) == 0) {
    sdram_[addr >> 1] = static_cast<uint16_t>(raw);
    return;
  }
  uint8_t* m = mem8();
  for (int i = 0; i < bpp; ++i) m[(addr + static_cast<uint32_t>(i)) & sdram_mask_] = static_cast<uint8_t>(raw >> (8 * i));
}

uint32_t Qx560::image_pixel(uint32_t start, uint32_t width, int bpp, uint32_t x, uint32_t y) const {
  // Computed in 64 bits because y * width can exceed 32 bits. A pixel that does not fit before the
  // end of SDRAM reads as 0 instead of wrapping to the start.
  const uint64_t a = uint64_t(start & sdram_mask_) + (uint64_t(y) * width + x) * uint64_t(bpp);
  if (a + uint64_t(bpp) > sdram_size_) return 0;
  return mem_read(static_cast<uint32_t>(a), bpp);
}

uint32_t Qx560::canvas_pixel(int x, int y) const {
  if (x < 0 || y < 0) return 0;
  const uint32_t start = le32(0x50) & sdram_mask_;
  const uint32_t width = le16(0x54);
  // Without this test an x beyond the row would return a pixel of the next row.
  if (static_cast<uint32_t>(x) >= width) return 0;
  return image_pixel(start, width, canvas_bpp_of(r_[0x5E]), static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

uint32_t Qx560::canvas_rgb(int x, int y) const { return raw_to_rgb(canvas_pixel(x, y), canvas_bpp_of(r_[0x5E])); }

// ---------------------------------------------------------------- memory port

void Qx560::recompute_port() {
  // Turns the registers into the cached values the port code uses. It must run after any change
  // that sets port_dirty_ and before a pixel is stored.
  port_dirty_ = false;
  fast_left_ = 0;
  canvas_.start = le32(0x50) & sdram_mask_;
  canvas_.width = le16(0x54);
  canvas_.bpp = canvas_bpp_of(r_[0x5E]);
  linear_ = (r_[0x5E] & 0x04) != 0;
  win_x_ = static_cast<int>(le16(0x56));
  win_y_ = static_cast<int>(le16(0x58));
  win_w_ = static_cast<int>(le16(0x5A));
  win_h_ = static_cast<int>(le16(0x5C));
  dir_ = (r_[0x02] >> 1) & 3;
  // Rows of the canvas that lie inside SDRAM.
  const uint64_t row_bytes = uint64_t(canvas_.width) * uint64_t(canvas_.bpp);
  // Keeps stores from running past the end: 1024 pixels of 2 bytes are 2048 bytes a row, so 8 MiB
  // from address 0 hold 4096 rows. An empty row gives 0 rows and avoids dividing by zero.
  const uint64_t rows = row_bytes ? (sdram_size_ - canvas_.start) / row_bytes : 0;
  clip_.x0 = win_x_;
  clip_.y0 = win_y_;
  clip_.x1 = std::min<int>(win_x_ + win_w_, static_cast<int>(canvas_.width));
  clip_.y1 = static_cast<int>(std::min<uint64_t>(uint64_t(win_y_) + uint64_t(win_h_), rows));
  // An area wholly outside the canvas becomes empty instead of having a negative size.
  if (clip_.x1 < clip_.x0) clip_.x1 = clip_.x0;
  if (clip_.y1 < clip_.y0) clip_.y1 = clip_.y0;

  // A block transfer that waits for host data takes over the port, whatever register 0x03 selects.
  if (bte_host_) {
    port_kind_ = 5;
  } else {
    switch (r_[0x03] & 3) {
      // Kinds: 0 ignores the data, 1 takes pixels, 2 text, 3 cursor shapes, 4 palette entries and
      // 5 block transfer data.
      case 0: port_kind_ = (r_[0x03] & 0x04) ? 2 : 1; break;
      case 1: port_kind_ = 0; break;
      case 2: port_kind_ = 3; break;
      default: port_kind_ = 4; break;
    }
  }
  // The fast way needs a 16-bit bus, 5-6-5 data and a two-byte canvas, so the bus word is stored
  // as it is, and the plain scan direction, so neighbouring writes hit neighbouring words.
  port_fast_ = port_kind_ == 1 && (r_[0x01] & 1) && (r_[0x02] >> 6) == 1 && canvas_.bpp == 2 && !linear_ &&
               dir_ == 0 && win_w_ > 0 && win_h_ > 0;
}

// Prepares a run of direct word stores from the cursor to the right edge. With the edge at 800 and
// cur_x_ at 100, fast_left_ becomes 700. It stays 0 when the cursor is outside the visible area or
// the canvas starts at an odd address.
void Qx560::fast_setup() {
  fast_left_ = 0;
  if (!port_fast_ || (canvas_.start & 1) != 0) return;
  if (cur_y_ < clip_.y0 || cur_y_ >= clip_.y1 || cur_x_ < clip_.x0 || cur_x_ >= clip_.x1) return;
  const int right = std::min(clip_.x1, win_x_ + win_w_);
  fast_left_ = static_cast<uint32_t>(right - cur_x_);
  fast_ptr_ = sdram_.get() +
              ((canvas_.start + (static_cast<uint32_t>(cur_y_) * canvas_.width + static_cast<uint32_t>(cur_x_)) * 2u) >> 1);
}

void Qx560::fast_row_end() {
  // The window can reach past the canvas. The cursor is then still inside the window, so it does
  // not wrap yet, and fast_setup() leaves the fast run closed until the cursor comes back.
  if (cur_x_ >= win_x_ + win_w_) {
    cur_x_ = win_x_;
    if (++cur_y_ >= win_y_ + win_h_) cur_y_ = win_y_;
  }
  fast_setup();
}

__attribute__((noinline)) void Qx560::port_write_other(uint16_t v) {
  if (port_dirty_) recompute_port();
  if (port_fast_) {
    const int x = cur_x_, y = cur_y_;
    // A pixel outside the clip area is dropped, but the cursor below still advances, so the rest
    // of the burst lands where it should.
    if (x >= clip_.x0 && x < clip_.x1 && y >= clip_.y0 && y < clip_.y1) {
      const uint32_t a = canvas_.start + (static_cast<uint32_t>(y) * canvas_.width + static_cast<uint32_t>(x)) * 2u;
      if ((a & 1) == 0) {
        sdram_[a >> 1] = v;
      } else {
        mem_write(a, 2, v);
      }
    }
    if (++cur_x_ >= win_x_ + win_w_) {
      cur_x_ = win_x_;
      if (++cur_y_ >= win_y_ + win_h_) cur_y_ = win_y_;
    }
    fast_setup();
    return;
  }
  port_write_slow(v);
}

// Handles each word that cannot be stored directly: by target first, then by bus width and data
// format. Pixels pass through 24-bit RGB on their way to port_pixel_rgb().
void Qx560::port_write_slow(uint16_t v) {
  switch (port_kind_) {
    case 0: return;
    case 2: text_write(v); return;
    case 3:
      cursor_ram_[(r_[0x3C] >> 2) & 3][ram_index_] = static_cast<uint8_t>(v);
      // The index wraps after 256 entries, so a longer burst overwrites the table from its start.
      ram_index_ = (ram_index_ + 1) & 255;
      return;
    case 4:
      palette_[ram_index_] = v;
      ram_index_ = (ram_index_ + 1) & 255;
      return;
    case 5: bte_host_word(v); return;
    default: break;
  }
  const bool bus16 = r_[0x01] & 1;
  const int fmt = r_[0x02] >> 6;
  if (bus16) {
    switch (fmt) {
      case 1: port_pixel_rgb(rgb_from565(v)); return;
      case 2: port_pixel_rgb(rgb_from332(v & 0xFFu)); return;
      // Packed 24-bit data: three words carry two pixels. Words 0x2211 and 0x4433 give pixel
      // 0x332211, and the left-over 0x44 moves to the front as the low byte of the next one. At
      // most four bytes are held.
      case 0:
        acc_[acc_n_++] = static_cast<uint8_t>(v);
        acc_[acc_n_++] = static_cast<uint8_t>(v >> 8);
        if (acc_n_ >= 3) {
          port_pixel_rgb(uint32_t(acc_[2]) << 16 | uint32_t(acc_[1]) << 8 | acc_[0]);
          acc_n_ -= 3;
          if (acc_n_ > 0) acc_[0] = acc_[3];
        }
        return;
      // One pixel in two words: the first carries the low and middle bytes, the second the high
      // byte in its lower half. Its upper half is ignored.
      default:
        if (acc_n_ == 0) {
          acc_[0] = static_cast<uint8_t>(v);
          acc_[1] = static_cast<uint8_t>(v >> 8);
          acc_n_ = 2;
        } else {
          port_pixel_rgb(uint32_t(v & 0xFFu) << 16 | uint32_t(acc_[1]) << 8 | acc_[0]);
          acc_n_ = 0;
        }
        return;
    }
  }
  const uint8_t b = static_cast<uint8_t>(v);
  // On the 8-bit bus a one-byte canvas takes a byte per pixel even in the 24-bit formats.
  if (fmt == 2 || ((fmt == 0 || fmt == 3) && canvas_.bpp == 1)) {
    port_pixel_rgb(rgb_from332(b));
    return;
  }
  acc_[acc_n_++] = b;
  if (fmt == 1) {
    // Two bytes make a pixel here, low byte first; in the branch below it takes three.
    if (acc_n_ == 2) {
      port_pixel_rgb(rgb_from565(uint32_t(acc_[0]) | uint32_t(acc_[1]) << 8));
      acc_n_ = 0;
    }
  } else if (acc_n_ == 3) {
    port_pixel_rgb(uint32_t(acc_[2]) << 16 | uint32_t(acc_[1]) << 8 | acc_[0]);
    acc_n_ = 0;
  }
}

void Qx560::port_pixel_rgb(uint32_t rgb) {
  const uint32_t raw = rgb_to_raw(rgb, canvas_.bpp);
  if (linear_) {
    // In linear mode the two cursor halves form one byte address: 0x12345 is x = 0x2345 and y = 1.
    // The window plays no part, and the address wraps at the end of SDRAM.
    uint32_t a = static_cast<uint32_t>(cur_x_ & 0xFFFF) | static_cast<uint32_t>(cur_y_ & 0xFFFF) << 16;
    mem_write(a, canvas_.bpp, raw);
    a = (a + static_cast<uint32_t>(canvas_.bpp)) & sdram_mask_;
    cur_x_ = static_cast<int>(a & 0xFFFF);
    cur_y_ = static_cast<int>(a >> 16);
    return;
  }
  // An empty window stores nothing and leaves the cursor where it is.
  if (win_w_ <= 0 || win_h_ <= 0) return;
  if (cur_x_ >= clip_.x0 && cur_x_ < clip_.x1 && cur_y_ >= clip_.y0 && cur_y_ < clip_.y1) {
    const uint32_t a = canvas_.start + (static_cast<uint32_t>(cur_y_) * canvas_.width + static_cast<uint32_t>(cur_x_)) *
                                           static_cast<uint32_t>(canvas_.bpp);
    mem_write(a, canvas_.bpp, raw);
  }
  advance_cursor();
}

// Moves one step in the chosen direction and wraps inside the window, from the last line back to
// the first. In direction 0 with win_x_ = 10 and win_w_ = 5, x goes from 14 to 10 and y goes up by
// one.
void Qx560::advance_cursor() {
  const int right = win_x_ + win_w_, bottom = win_y_ + win_h_;
  switch (dir_) {
    case 0:  // left to right, top down
      if (++cur_x_ >= right) {
        cur_x_ = win_x_;
        if (++cur_y_ >= bottom) cur_y_ = win_y_;
      }
      break;
    case 1:  // right to left, top down
      // Also catches a cursor that starts outside the window: it is brought to the right edge of
      // the next row.
      if (cur_x_ <= win_x_ || cur_x_ >= right) {
        cur_x_ = right - 1;
        if (++cur_y_ >= bottom) cur_y_ = win_y_;
      } else {
        --cur_x_;
      }
      break;
    case 2:  // top down, left to right
      if (++cur_y_ >= bottom) {
        cur_y_ = win_y_;
        if (++cur_x_ >= right) cur_x_ = win_x_;
      }
      break;
    default:  // bottom up, left to right
      if (cur_y_ <= win_y_ || cur_y_ >= bottom) {
        cur_y_ = bottom - 1;
        if (++cur_x_ >= right) cur_x_ = win_x_;
      } else {
        --cur_y_;
      }
      break;
  }
}

// ---------------------------------------------------------------- PWM

void Qx560::pwm_update(uint8_t r, uint8_t v) {
  // Both timers are derived again on every write, since they share the prescaler and the control
  // registers. The divider field is a power of two: codes 0 to 3 give 1, 2, 4 and 8.
  for (int t = 0; t < 2; ++t) {
    PwmTimerState& s = pwm_state_[t];
    s.prescaler = static_cast<uint16_t>(r_[0x84] + 1);
    const uint8_t c85 = r_[0x85], c86 = r_[0x86];
    if (t == 1) {
      s.divider = static_cast<uint8_t>(1u << ((c85 >> 6) & 3));
      s.pin_function = (c85 >> 2) & 3;
      s.inverter = c86 & 0x40;
      s.auto_reload = c86 & 0x20;
      s.running = c86 & 0x10;
    } else {
      s.divider = static_cast<uint8_t>(1u << ((c85 >> 4) & 3));
      s.pin_function = c85 & 3;
      s.inverter = c86 & 0x04;
      s.auto_reload = c86 & 0x02;
      s.running = c86 & 0x01;
    }
    s.pwm_output = s.pin_function == 2;
  }
  // The 16-bit values are taken over when their high byte is written, so a driver must write the
  // low byte first. A low byte alone shows up in the log but not in the timer.
  switch (r) {
    case 0x89: pwm_state_[0].compare = static_cast<uint16_t>(le16(0x88)); break;
    case 0x8B: pwm_state_[0].count = static_cast<uint16_t>(le16(0x8A)); break;
    case 0x8D: pwm_state_[1].compare = static_cast<uint16_t>(le16(0x8C)); break;
    case 0x8F: pwm_state_[1].count = static_cast<uint16_t>(le16(0x8E)); break;
    default: break;
  }
  for (PwmTimerState& s : pwm_state_) {
    // Compare is limited to count, so the duty stays between 0 and 1: 30 of 120 gives 0.25, or
    // 0.75 inverted. A count of 0 gives 0 before inversion.
    s.duty = s.count ? static_cast<double>(std::min(s.compare, s.count)) / static_cast<double>(s.count) : 0.0;
    if (s.inverter) s.duty = 1.0 - s.duty;
  }
  // Each write logs a snapshot of both timers, so a test can follow the order in which a driver
  // set them up.
  PwmLogEntry e;
  e.time = now();
  e.reg = r;
  e.value = v;
  e.timer[0] = pwm_state_[0];
  e.timer[1] = pwm_state_[1];
  pwm_log_.push_back(e);
}

// ---------------------------------------------------------------- output

int Qx560::panel_width() const { return std::min(kMaxRender, (r_[0x14] + 1) * 8 + r_[0x15]); }
// The register holds the height less one, as load_reset_values() stores it.
int Qx560::panel_height() const { return std::min(kMaxRender, static_cast<int>(le16(0x1A)) + 1); }

// Builds the picture from back to front: main window, PIP 2, PIP 1, graphic cursor, text cursor.
// Mirroring and colour order come last because they affect the finished picture, test bars
// included.
RgbImage Qx560::render_panel() const {
  const int W = panel_width(), H = panel_height();
  RgbImage img(W, H);
  const uint8_t c12 = r_[0x12];
  // During reset, with bit 6 clear or with colour order 7, the image is returned without drawing.
  if (in_reset_ || !(c12 & 0x40) || (c12 & 7) == 7) return img;
  if (c12 & 0x20) {
    // Eight vertical bars replace all layers; at 480 pixels each is 60 wide.
    static const uint32_t bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) img.set(x, y, bars[std::min(7, x * 8 / W)]);
  } else {
    auto depth = [](int code) { return code == 0 ? 1 : code == 1 ? 2 : 3; };
    // Main window.
    const uint32_t mstart = le32(0x20) & sdram_mask_, mwidth = le16(0x24);
    const int mbpp = depth((r_[0x10] >> 2) & 3);
    const uint32_t mx = le16(0x26), my = le16(0x28);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const uint32_t ix = mx + static_cast<uint32_t>(x);
        // Pixels right of the image row are skipped, so the next row's data does not show up
        // there.
        if (ix >= mwidth) continue;
        img.set(x, y, raw_to_rgb(image_pixel(mstart, mwidth, mbpp, ix, my + static_cast<uint32_t>(y)), mbpp));
      }
    }
    // PIP 2 below PIP 1.
    for (int win = 2; win >= 1; --win) {
      if (!(r_[0x10] & (win == 1 ? 0x80 : 0x40))) continue;
      const uint8_t* p = pip_[win - 1];
      auto p16 = [p](int o) { return uint32_t(p[o]) | uint32_t(p[o + 1]) << 8; };
      const uint32_t dx = p16(0), dy = p16(2);
      const uint32_t start = (p16(4) | p16(6) << 16) & sdram_mask_;
      const uint32_t iw = p16(8), ix0 = p16(10), iy0 = p16(12), ww = p16(14), wh = p16(16);
      const int bpp = depth(win == 1 ? (r_[0x11] >> 2) & 3 : r_[0x11] & 3);
      // The window is cut at the panel's right and bottom edges, so no pixel is set outside the
      // image.
      for (uint32_t j = 0; j < wh && dy + j < static_cast<uint32_t>(H); ++j) {
        for (uint32_t i = 0; i < ww && dx + i < static_cast<uint32_t>(W); ++i) {
          const uint32_t sx = ix0 + i;
          // Right of its source image a PIP window shows black and hides what is below it.
          const uint32_t c = sx < iw ? raw_to_rgb(image_pixel(start, iw, bpp, sx, iy0 + j), bpp) : 0;
          img.set(static_cast<int>(dx + i), static_cast<int>(dy + j), c);
        }
      }
    }
    // Graphic cursor.
    if (r_[0x3C] & 0x10) {
      const int shape = (r_[0x3C] >> 2) & 3;
      const int gx = static_cast<int>(le16(0x40)), gy = static_cast<int>(le16(0x42));
      const uint32_t c1 = rgb_from332(r_[0x44]), c2 = rgb_from332(r_[0x45]);
      for (int row = 0; row < 32; ++row) {
        for (int col = 0; col < 32; ++col) {
          const int x = gx + col, y = gy + row;
          if (x >= W || y >= H) continue;
          // Two bits per pixel, eight bytes per row, leftmost pixel in the top bits: row 2, column
          // 5 is byte 17, shifted by 4. Value 2 draws nothing and lets the picture through; value
          // 3 inverts it.
          const int bits = (cursor_ram_[shape][row * 8 + col / 4] >> (6 - 2 * (col % 4))) & 3;
          if (bits == 0) img.set(x, y, c1);
          if (bits == 1) img.set(x, y, c2);
          if (bits == 3) img.set(x, y, img.get(x, y) ^ 0xFFFFFF);
        }
      }
    }
    // Text cursor: a bar at the bottom of the current character cell.
    if (r_[0x3C] & 0x02) {
      static const int cell_h[4] = {16, 24, 32, 16};
      // The cell height is the font height times its vertical scale: 24 with a scale field of 1
      // gives 48.
      const int ch = cell_h[(r_[0xCC] >> 4) & 3] * ((r_[0xCD] & 3) + 1);
      const int cw = r_[0x3E], chh = r_[0x3F];
      // The text position is in canvas coordinates, so the main window's offset is taken off. The
      // bar ends at the cell's bottom: a height of 2 in a cell of 16 starts 14 rows down.
      const int x0 = text_x_ - static_cast<int>(mx), y0 = text_y_ - static_cast<int>(my) + ch - chh;
      for (int y = y0; y < y0 + chh; ++y)
        for (int x = x0; x < x0 + cw; ++x)
          if (x >= 0 && y >= 0 && x < W && y < H) img.set(x, y, img.get(x, y) ^ 0xFFFFFF);
    }
  }
  // Scan directions mirror what the panel shows.
  if (c12 & 0x10) {
    // Only half of each row is visited, because each step swaps a pair; a full pass would swap
    // everything back. With an odd width the middle column stays.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W / 2; ++x) {
        const uint32_t a = img.get(x, y);
        img.set(x, y, img.get(W - 1 - x, y));
        img.set(W - 1 - x, y, a);
      }
  }
  if (c12 & 0x08) {
    for (int y = 0; y < H / 2; ++y)
      for (int x = 0; x < W; ++x) {
        const uint32_t a = img.get(x, y);
        img.set(x, y, img.get(x, H - 1 - y));
        img.set(x, H - 1 - y, a);
      }
  }
  // Order of the colour components on the data lines the panel reads as R, G, B.
  const int order = c12 & 7;
  // Orders 0 and 6 leave the colours alone, and 7 has already returned above.
  if (order != 0 && order != 6) {
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const uint32_t c = img.get(x, y);
        // The components are read before any is replaced, so each order is a plain rearrangement
        // of the original three.
        const uint32_t R = c >> 16 & 0xFF, G = c >> 8 & 0xFF, B = c & 0xFF;
        uint32_t a = R, b = G, d = B;
        switch (order) {
          case 1: a = R, b = B, d = G; break;
          case 2: a = G, b = R, d = B; break;
          case 3: a = G, b = B, d = R; break;
          case 4: a = B, b = R, d = G; break;
          default: a = B, b = G, d = R; break;
        }
        img.set(x, y, a << 16 | b << 8 | d);
      }
    }
  }
  return img;
}

RgbImage Qx560::render_canvas(int rows) const {
  const uint32_t start = le32(0x50) & sdram_mask_;
  const int width = std::min<int>(kMaxRender, static_cast<int>(le16(0x54)));
  const int bpp = canvas_bpp_of(r_[0x5E]);
  // A row count of zero or less means the height of the panel. It is then cut to the rows that fit
  // in SDRAM and to kMaxRender.
  if (rows <= 0) rows = panel_height();
  const uint64_t row_bytes = uint64_t(le16(0x54)) * uint64_t(bpp);
  const uint64_t in_sdram = row_bytes ? (sdram_size_ - start) / row_bytes : 0;
  rows = static_cast<int>(std::min<uint64_t>(std::min<uint64_t>(static_cast<uint64_t>(rows), in_sdram), kMaxRender));
  if (width <= 0 || rows <= 0) return RgbImage();
  RgbImage img(width, rows);
  // The image may be narrower than the canvas because of the limit, but addresses need the full
  // row width.
  const uint32_t w = le16(0x54);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x)
      img.set(x, y, raw_to_rgb(image_pixel(start, w, bpp, static_cast<uint32_t>(x), static_cast<uint32_t>(y)), bpp));
  return img;
}

bool Qx560::write_panel_png(const std::string& path, std::string* error) const {
  return write_png(path, render_panel(), error);
}

bool Qx560::write_canvas_png(const std::string& path, std::string* error) const {
  return write_png(path, render_canvas(), error);
}

}  // namespace vb
