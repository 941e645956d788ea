#include "vboard/runner.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "vboard/at24cxx_model.h"
#include "vboard/board.h"
#include "vboard/eeprom_image.h"
#include "vboard/ft5206_model.h"
#include "vboard/gt9147_model.h"
#include "vboard/png.h"
#include "vboard/qx560.h"
#include "vboard/resistive_model.h"
#include "vboard/script.h"

namespace fs = std::filesystem;

namespace vb {

namespace {

// Writes a whole file under a temporary name and renames it into place, so a
// file of that name is always complete.
bool write_file_atomic(const fs::path& path, const std::string& data, std::string* err) {
  const fs::path tmp = path.string() + ".part";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) {
      *err = "cannot write " + tmp.string();
      return false;
    }
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!f) {
      *err = "cannot write " + tmp.string();
      return false;
    }
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    *err = "cannot rename " + tmp.string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool write_png_atomic(const fs::path& path, const RgbImage& img, std::string* err) {
  const fs::path tmp = path.string() + ".part";
  if (!write_png(tmp.string(), img, err)) return false;
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    *err = "cannot rename " + tmp.string() + ": " + ec.message();
    return false;
  }
  return true;
}

std::string seconds(uint64_t cycles) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f s", cycles_to_s(cycles));
  return buf;
}

// Reads an EEPROM image file of at most `size` bytes; a shorter file leaves
// the rest of the device erased (0xFF).
bool read_eeprom_image(const std::string& path, size_t size, std::vector<uint8_t>* bytes, std::string* err) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    *err = "cannot read EEPROM image " + path;
    return false;
  }
  std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) {
    *err = "cannot read EEPROM image " + path;
    return false;
  }
  std::string why;
  if (!parse_eeprom_image(data, size, bytes, &why)) {
    *err = "EEPROM image " + path + " " + why;
    return false;
  }
  return true;
}

const char* why_name(StopRun::Why w) {
  switch (w) {
    case StopRun::Why::Done: return "done";
    case StopRun::Why::Deadlock: return "deadlock";
    case StopRun::Why::TimeLimit: return "time limit";
    case StopRun::Why::Fault: return "fault";
  }
  return "?";
}

}  // namespace

int run_image_main(const ImageInfo& image, int argc, char** argv) {
  CLI::App app{std::string(image.name) +
               " on the virtual board: runs the firmware image unchanged against the display controller model, "
               "the touch controller, keys, LEDs and console, as a run script directs, and writes what the panel "
               "showed."};
  const bool module480 = image.board == BoardProfile::Module480x272;
  std::string script_file, out_dir = std::string("out/") + image.name, trace_file, eeprom_file;
  bool no_touch = false, quiet = false, print_script = false;
  double time_limit_s = 120.0;
  app.add_option("--script", script_file,
                 "Run script (see --print-script for the built-in one and the format); default: built-in")
      ->check(CLI::ExistingFile);
  app.add_option("--out", out_dir,
                 std::string("Folder for the outputs: console.log, one PNG per saved frame, final.png, canvas.png, "
                             "summary.txt") +
                     (module480 ? ", eeprom.bin (the EEPROM as the run left it)" : ""))
      ->capture_default_str();
  app.add_option("--trace", trace_file, "Write every host-bus cycle to this file: <cycle> <kind> <value>");
  app.add_option("--time-limit", time_limit_s, "Stop the run after this much board time, in seconds")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  if (module480) {
    app.add_option("--eeprom", eeprom_file,
                   "EEPROM contents: loaded from this file when it exists (up to 256 bytes, the rest erased), "
                   "saved back whole at the end of the run; without it the EEPROM starts erased (all 0xFF)");
  }
  app.add_flag("--no-touch", no_touch,
               module480 ? "Run without the GT9147 on the touch bus (the resistive panel stays)"
                         : "Run without a touch controller on the touch bus");
  app.add_flag("--quiet", quiet, "No progress on standard error");
  app.add_flag("--print-script", print_script, "Print the built-in script, with the script format, and exit");
  app.footer(
      "Script steps: wait key | wait touch-test | wait <n> ms|s | wait until <n> ms|s | press <key> [<n> ms] | "
      "hold <key> | release <key> | auto-press <key>|off | touch <id> <x> <y> | move <n> ms <id> <x> <y> ... | "
      "lift <id>|all | tap <x> <y> [<n> ms] | pen <raw x> <raw y>|up | serial \"text\" | save <name> | stop. "
      "Keys: KEY0 KEY1 KEY2 WK_UP. "
      "Exit status: 0 when the script stopped the run, 1 when the run failed, 2 for bad usage or input.");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }

  if (print_script) {
    std::fputs(kScriptFormat, stdout);
    std::fputs("\n", stdout);
    std::fputs(image.default_script, stdout);
    return 0;
  }

  // The script first: a bad script must not leave anything behind.
  std::string script_text = image.default_script;
  std::string script_name = "built-in script";
  if (!script_file.empty()) {
    std::ifstream f(script_file, std::ios::binary);
    if (!f) {
      std::fprintf(stderr, "%s: cannot read script %s\n", image.name, script_file.c_str());
      return 2;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    script_text = ss.str();
    script_name = script_file;
  }
  Script script;
  try {
    script = parse_script(script_text);
  } catch (const ScriptError& e) {
    std::fprintf(stderr, "%s: %s:%d: %s\n", image.name, script_name.c_str(), e.line, e.message.c_str());
    return 2;
  }

  // The EEPROM image too: a file that is there must be one.
  std::vector<uint8_t> eeprom_image;
  bool eeprom_loaded = false;
  if (!eeprom_file.empty()) {
    std::error_code fec;
    if (fs::exists(eeprom_file, fec)) {
      std::string err;
      if (!read_eeprom_image(eeprom_file, At24cxxModel::kSize, &eeprom_image, &err)) {
        std::fprintf(stderr, "%s: %s\n", image.name, err.c_str());
        return 2;
      }
      eeprom_loaded = true;
    }
  }

  std::error_code ec;
  fs::create_directories(out_dir, ec);
  if (ec || !fs::is_directory(out_dir)) {
    std::fprintf(stderr, "%s: cannot create output folder %s\n", image.name, out_dir.c_str());
    return 2;
  }
  const fs::path out(out_dir);
  // Results of an earlier run in the same folder must not pass for this one's.
  for (const char* old : {"summary.txt", "console.log", "final.png", "canvas.png", "eeprom.bin"}) {
    fs::remove(out / old, ec);
  }
  for (const ScriptStep& s : script.steps) {
    if (s.op == ScriptStep::Op::Save) fs::remove(out / (s.text + ".png"), ec);
  }

  FILE* trace = nullptr;
  if (!trace_file.empty()) {
    trace = std::fopen(trace_file.c_str(), "w");
    if (trace == nullptr) {
      std::fprintf(stderr, "%s: cannot write trace %s\n", image.name, trace_file.c_str());
      return 2;
    }
  }

  Board& board = Board::get();
  board.reset();
  board.set_time_limit(static_cast<uint64_t>(time_limit_s * static_cast<double>(kHclkHz)));
  Qx560Options qx_opt;
  if (module480) {
    // The controller's reset state describes this module's panel.
    qx_opt.reset_width = 480;
    qx_opt.reset_height = 272;
  }
  Qx560 controller(qx_opt);
  controller.attach(board);
  std::unique_ptr<Ft5206Model> touch;
  std::unique_ptr<Gt9147Model> gt9147;
  std::unique_ptr<ResistiveModel> pen_panel;
  std::unique_ptr<At24cxxModel> eeprom;
  if (module480) {
    pen_panel = std::make_unique<ResistiveModel>();
    if (!no_touch) gt9147 = std::make_unique<Gt9147Model>();
    eeprom = std::make_unique<At24cxxModel>();
    for (size_t a = 0; a < eeprom_image.size(); ++a) eeprom->set_byte(static_cast<int>(a), eeprom_image[a]);
  } else if (!no_touch) {
    touch = std::make_unique<Ft5206Model>();
  }

  if (trace != nullptr) {
    std::fprintf(trace, "# %s host-bus cycles: <HCLK cycle> <cmd|data|status|read> <value>\n", image.name);
    board.set_bus_observer([trace](const BusCycle& c) {
      std::fprintf(trace, "%llu %s 0x%04X\n", static_cast<unsigned long long>(c.time), bus_kind_name(c.kind), c.value);
    });
  }

  std::vector<std::string> frames;
  std::string failure;
  auto progress = [&](const std::string& m) {
    if (!quiet) std::fprintf(stderr, "[%10s] %s\n", seconds(board.now()).c_str(), m.c_str());
  };

  // Fingers as the script sets them; the controller reports them in order.
  struct Finger {
    bool down = false;
    uint16_t x = 0, y = 0;
  };
  Finger fingers[5];
  auto report_fingers = [&]() {
    if (touch) {
      std::vector<Ft5206Model::Touch> list;
      for (int i = 0; i < 5; ++i) {
        if (fingers[i].down) list.push_back(Ft5206Model::Touch{static_cast<uint8_t>(i), fingers[i].x, fingers[i].y});
      }
      touch->set_touches(list);
    }
    if (gt9147) {
      std::vector<Gt9147Model::Touch> list;
      for (int i = 0; i < 5; ++i) {
        if (fingers[i].down) {
          Gt9147Model::Touch t;
          t.id = static_cast<uint8_t>(i);
          t.x = fingers[i].x;
          t.y = fingers[i].y;
          list.push_back(t);
        }
      }
      gt9147->set_touches(list);
    }
  };

  ScriptHooks hooks;
  hooks.touch = [&](int id, int x, int y) {
    fingers[id] = Finger{true, static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
    report_fingers();
  };
  hooks.lift = [&](int id) {
    fingers[id].down = false;
    report_fingers();
  };
  hooks.pen = [&](bool down, int x, int y) {
    if (!pen_panel) return;
    if (down) {
      pen_panel->touch(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
    } else {
      pen_panel->release();
    }
  };
  hooks.save = [&](const std::string& name) {
    std::string err;
    if (!write_png_atomic(out / (name + ".png"), controller.render_panel(), &err)) {
      failure = "cannot save frame " + name + ": " + err;
      board.stop(StopRun::Why::Fault, failure);
    }
    frames.push_back(name);
    progress("saved " + name + ".png");
  };
  hooks.progress = progress;
  ScriptEngine engine(board, script, hooks);

  int last_lines = 0;
  board.set_console_listener([&](uint8_t b) {
    if (b == '\n') ++last_lines;
  });

  progress(std::string("running ") + image.name + " with the " + script_name);
  const auto host_start = std::chrono::steady_clock::now();
  StopRun result{StopRun::Why::Fault, "the firmware returned from main"};
  try {
    engine.start();
    image.entry();
  } catch (const StopRun& s) {
    result = s;
  }
  const double host_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - host_start).count();
  board.set_bus_observer(nullptr);
  if (trace != nullptr) std::fclose(trace);

  std::string reason = result.reason;
  if (result.why == StopRun::Why::Deadlock && engine.in_key_wait()) {
    reason = "the firmware waits for KEY1 at key wait " + std::to_string(engine.key_waits()) +
             " and the script presses no key (script at " + engine.waiting_for() + ")";
  } else if (result.why != StopRun::Why::Done) {
    reason += " (script at " + engine.waiting_for() + ")";
  }
  const bool ok = result.why == StopRun::Why::Done && failure.empty();

  std::string err;
  bool wrote = write_file_atomic(out / "console.log", board.console_text(), &err);
  if (wrote) wrote = write_png_atomic(out / "final.png", controller.render_panel(), &err);
  if (wrote) wrote = write_png_atomic(out / "canvas.png", controller.render_canvas(), &err);
  // The EEPROM as the run left it: beside the other outputs, and back into
  // its file.
  if (eeprom) {
    const std::string bytes(eeprom->memory().begin(), eeprom->memory().end());
    if (wrote) wrote = write_file_atomic(out / "eeprom.bin", bytes, &err);
    if (wrote && !eeprom_file.empty()) wrote = write_file_atomic(eeprom_file, bytes, &err);
  }
  const double board_s = cycles_to_s(board.now());
  std::ostringstream sum;
  char buf[160];
  sum << "image: " << image.name << "\n";
  sum << "script: " << script_name << "\n";
  sum << "result: " << (ok ? "ok" : "FAILED") << " (" << why_name(result.why) << ": " << reason << ")\n";
  std::snprintf(buf, sizeof buf, "board time: %.6f s\nhost time: %.6f s\nboard/host: %.2f\n", board_s, host_s,
                host_s > 0 ? board_s / host_s : 0.0);
  sum << buf;
  sum << "bus cycles: " << board.bus_cycle_count() << "\n";
  sum << "console lines: " << last_lines << "\n";
  sum << "key waits: " << engine.key_waits() << "\n";
  sum << "touch test reached: " << (engine.touch_test_started() ? "yes" : "no") << "\n";
  if (eeprom) {
    sum << "eeprom: " << (eeprom_loaded ? "loaded from " + eeprom_file : std::string("erased at the start"));
    if (!eeprom_file.empty()) sum << ", saved to " << eeprom_file;
    sum << " (" << eeprom->bytes_programmed() << " bytes programmed)\n";
  }
  sum << "frames: " << frames.size() << "\n";
  for (const std::string& f : frames) sum << "  " << f << ".png\n";
  if (wrote) wrote = write_file_atomic(out / "summary.txt", sum.str(), &err);
  if (!wrote) {
    std::fprintf(stderr, "%s: %s\n", image.name, err.c_str());
    return 1;
  }

  if (!quiet) std::fputs(sum.str().c_str(), stderr);
  if (!ok) {
    std::fprintf(stderr, "%s: run failed: %s\n", image.name, reason.c_str());
    return 1;
  }
  if (!quiet) std::fprintf(stderr, "outputs in %s\n", out_dir.c_str());
  return 0;
}

}  // namespace vb
