// Fixture for the controller model's tests: a fresh board with the model on
// its host bus, PG15 released, and helpers that make raw bus cycles.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "board_fixture.h"
#include "vboard/qx560.h"

class ModelTest : public BoardTest {
 protected:
  static constexpr uintptr_t kCmd = 0x6C00007E;   // A6 low: command write, status read
  static constexpr uintptr_t kData = 0x6C000080;  // A6 high: data

  std::unique_ptr<vb::Qx560> m;

  // Small panel by default: 64x48 canvas, active window and panel.
  virtual vb::Qx560Options options() {
    vb::Qx560Options o;
    o.reset_width = 64;
    o.reset_height = 48;
    return o;
  }

  void SetUp() override {
    BoardTest::SetUp();
    m = std::make_unique<vb::Qx560>(options());
    m->attach(board);
    board.drive(vb::Port::G, 15, vb::Drive::High);  // release the controller's reset
  }
  void TearDown() override { m.reset(); }

  // ------------------------------------------------------------ raw cycles
  void cmd(uint8_t r) { board.fsmc_write(kCmd, r); }
  void data(uint16_t v) { board.fsmc_write(kData, v); }
  uint8_t status() { return static_cast<uint8_t>(board.fsmc_read(kCmd)); }
  uint16_t dread() { return board.fsmc_read(kData); }

  // ------------------------------------------------------------ register helpers
  void wr(uint8_t r, uint8_t v) {
    cmd(r);
    data(v);
  }
  uint8_t rd(uint8_t r) {
    cmd(r);
    return static_cast<uint8_t>(dread());
  }
  void modify(uint8_t r, uint8_t clear, uint8_t set) {
    cmd(r);
    const uint8_t v = static_cast<uint8_t>(dread());
    data(static_cast<uint8_t>((v & ~clear) | set));
  }
  void wr16(uint8_t r, uint32_t v) {
    wr(r, static_cast<uint8_t>(v));
    wr(static_cast<uint8_t>(r + 1), static_cast<uint8_t>(v >> 8));
  }
  void wr32(uint8_t r, uint32_t v) {
    wr16(r, v & 0xFFFF);
    wr16(static_cast<uint8_t>(r + 2), v >> 16);
  }
  void wrxy(uint8_t r, uint32_t x, uint32_t y) {
    wr16(r, x);
    wr16(static_cast<uint8_t>(r + 2), y);
  }

  // Polls the busy bit as the firmware does; fails after `limit` polls.
  int wait_idle(int limit = 100000) {
    for (int i = 1; i <= limit; ++i)
      if ((status() & 0x08) == 0) return i;
    ADD_FAILURE() << "engine still busy after " << limit << " polls";
    return limit;
  }

  // 16-bit host bus with RGB565 pixels (the firmware's set-up).
  void bus16() {
    modify(0x01, 0, 0x01);
    modify(0x02, 0xC0, 0x40);
  }
  void fg565(uint16_t c) {
    wr(0xD2, static_cast<uint8_t>(c >> 8));
    wr(0xD3, static_cast<uint8_t>(c >> 3));
    wr(0xD4, static_cast<uint8_t>(c << 3));
  }
  void bg565(uint16_t c) {
    wr(0xD5, static_cast<uint8_t>(c >> 8));
    wr(0xD6, static_cast<uint8_t>(c >> 3));
    wr(0xD7, static_cast<uint8_t>(c << 3));
  }
  void canvas(uint32_t addr, uint32_t width) {
    wr32(0x50, addr);
    wr16(0x54, width);
  }
  void window(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    wrxy(0x56, x, y);
    wrxy(0x5A, w, h);
  }
  void goto_xy(uint32_t x, uint32_t y) { wrxy(0x5F, x, y); }

  // Drawing-engine shapes with the firmware's register loads.
  void p1(int x, int y) { wrxy(0x68, static_cast<uint16_t>(x), static_cast<uint16_t>(y)); }
  void p2(int x, int y) { wrxy(0x6C, static_cast<uint16_t>(x), static_cast<uint16_t>(y)); }
  void p3(int x, int y) { wrxy(0x70, static_cast<uint16_t>(x), static_cast<uint16_t>(y)); }
  void radii(int rx, int ry) { wrxy(0x77, static_cast<uint16_t>(rx), static_cast<uint16_t>(ry)); }
  void centre(int x, int y) { wrxy(0x7B, static_cast<uint16_t>(x), static_cast<uint16_t>(y)); }
  void start(uint8_t reg, uint8_t code) {
    wr(reg, code);
    wait_idle();
  }

  // Pixel of the 16 bpp canvas.
  uint32_t px(int x, int y) { return m->canvas_pixel(x, y); }
  uint16_t sd16(uint32_t addr) {
    return static_cast<uint16_t>(m->sdram_byte(addr) | m->sdram_byte(addr + 1) << 8);
  }
  void put16(uint32_t addr, uint16_t v) {
    m->set_sdram_byte(addr, static_cast<uint8_t>(v));
    m->set_sdram_byte(addr + 1, static_cast<uint8_t>(v >> 8));
  }
};

// Golden-image check: pixel-exact against tests/model/ref/<name>.png.
inline ::testing::AssertionResult MatchesReference(const vb::RgbImage& img, const std::string& name) {
  const std::string ref = std::string(MODEL_REF_DIR) + "/" + name + ".png";
  const std::string diff = std::string(MODEL_OUT_DIR) + "/" + name + "_diff.png";
  const vb::ImageCompare r = vb::compare_with_reference(img, ref, diff);
  if (r.equal) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << name << ": " << r.message;
}
