#include "vboard/runner.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "vboard/at24cxx_model.h"
#include "vboard/board.h"
#include "vboard/chip.h"
#include "vboard/eeprom_image.h"
#include "vboard/file_kind.h"
#include "vboard/ft5206_model.h"
#include "vboard/gt9147_model.h"
#include "vboard/png.h"
#include "vboard/qx560.h"
#include "vboard/resistive_model.h"
#include "vboard/script.h"

namespace fs = std::filesystem;

namespace vb {

namespace {

// Board time a run may be given: enough for any script, and far from the end
// of the board's 64-bit cycle count (1,000,000 s is 1.68e14 HCLK cycles).
constexpr double kMaxTimeLimitS = 1000000.0;
constexpr const char* kTimeLimitRange = "a number of seconds above 0 and at most 1000000";

// An EEPROM image file larger than this is not read at all.
constexpr off_t kMaxEepromFileRead = 1 << 20;

std::string errno_text() { return std::strerror(errno); }

// The mode and owner a replaced file keeps.
struct KeepMode {
  mode_t mode = 0;  // 0: the new file's mode as the umask makes it
  uid_t uid = 0;
  gid_t gid = 0;
};

// Writes a whole file under a temporary name and renames it into place, so a
// file of that name is always complete. With `keep`, the new file takes the
// mode (and, for root, the owner) of the file it replaces.
bool write_file_atomic(const fs::path& path, const std::string& data, std::string* err, const KeepMode& keep = {}) {
  const fs::path tmp = path.string() + ".part";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) {
    *err = "cannot write " + tmp.string() + ": " + errno_text();
    return false;
  }
  if (keep.mode != 0) {
    // Best effort for the owner (only root may give a file away); the mode
    // must hold.
    if (::geteuid() == 0 && ::fchown(::fileno(f), keep.uid, keep.gid) != 0) {
      // Left to root: the mode below still holds.
    }
    if (::fchmod(::fileno(f), keep.mode) != 0) {
      *err = "cannot set the mode of " + tmp.string() + ": " + errno_text();
      std::fclose(f);
      std::remove(tmp.c_str());
      return false;
    }
  }
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = std::fflush(f) == 0 && ok;
  std::string why = ok ? "" : errno_text();
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    why = errno_text();
  }
  if (!ok) {
    std::remove(tmp.c_str());
    *err = "cannot write " + tmp.string() + ": " + why;
    return false;
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    std::remove(tmp.c_str());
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
    std::remove(tmp.c_str());
    *err = "cannot rename " + tmp.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// Encodes and writes the saved frames on a thread of its own, so the
// simulation does not wait for the compressor. The panel is rendered on the
// simulation's thread when the script saves it; at most kQueued rendered
// frames wait for the writer.
class FrameWriter {
 public:
  FrameWriter() : thread_([this] { work(); }) {}
  ~FrameWriter() { finish(); }

  void submit(fs::path path, RgbImage img) {
    std::unique_lock<std::mutex> lock(mu_);
    room_.wait(lock, [&] { return queue_.size() < kQueued; });
    queue_.push_back(Job{std::move(path), std::move(img)});
    ready_.notify_one();
  }
  // The first write that failed so far, or an empty string.
  std::string first_error() {
    std::lock_guard<std::mutex> lock(mu_);
    return error_;
  }
  // Writes what is queued and stops the thread; returns first_error().
  std::string finish() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      closing_ = true;
      ready_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
    return first_error();
  }

 private:
  static constexpr size_t kQueued = 4;
  struct Job {
    fs::path path;
    RgbImage img;
  };

  void work() {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mu_);
        ready_.wait(lock, [&] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
        room_.notify_one();
      }
      std::string err;
      if (!write_png_atomic(job.path, job.img, &err)) {
        std::lock_guard<std::mutex> lock(mu_);
        if (error_.empty()) error_ = "cannot save frame " + job.path.filename().string() + ": " + err;
      }
    }
  }

  std::mutex mu_;
  std::condition_variable ready_, room_;
  std::deque<Job> queue_;
  bool closing_ = false;
  std::string error_;
  std::thread thread_;
};

std::string seconds(uint64_t cycles) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f s", cycles_to_s(cycles));
  return buf;
}

// Whether a file can be created in `dir`: one is made and removed again (the
// permission bits alone do not say it, e.g. for root or a read-only mount).
bool folder_takes_files(const fs::path& dir, std::string* why) {
  const fs::path probe = dir / (".write-check-" + std::to_string(::getpid()) + ".part");
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    *why = errno_text();
    return false;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

// --eeprom FILE. The file is read at the start and replaced by the device's
// contents at the end, so only a regular file (not a link to one) or a name
// not taken yet in a folder that takes new files will do.
struct EepromFile {
  std::string path;
  bool loaded = false;          // the file was there and was read
  std::vector<uint8_t> bytes;   // its contents completed to the device's size
  KeepMode keep;                // the mode and owner of the file read
};

bool open_eeprom_file(const std::string& path, size_t size, EepromFile* ef, std::string* err) {
  ef->path = path;
  const std::string what = "EEPROM image " + path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      *err = "cannot use " + what + ": " + errno_text();
      return false;
    }
    // Not there yet: the run creates it in its folder.
    const fs::path parent = fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path();
    struct stat pst {};
    if (::stat(parent.c_str(), &pst) != 0 || !S_ISDIR(pst.st_mode)) {
      *err = "cannot use " + what + ": its folder " + parent.string() + " does not exist";
      return false;
    }
    std::string why;
    if (!folder_takes_files(parent, &why)) {
      *err = "cannot use " + what + ": cannot create files in " + parent.string() + " (" + why + ")";
      return false;
    }
    return true;
  }
  if (!S_ISREG(st.st_mode)) {
    *err = what + " is " + file_kind(st.st_mode) + ", not a regular file; give the path of a file";
    return false;
  }
  // The run stores the EEPROM back into the file at its end: a file its user
  // may not write, or one without any write permission (which root could
  // still replace), is refused rather than replaced.
  if (::access(path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0) {
    *err = what + " is read-only: the firmware could not store into it (the run saves the EEPROM back to it at its "
           "end); make it writable or give another file";
    return false;
  }
  ef->keep = KeepMode{static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
  // O_NOFOLLOW and O_NONBLOCK: should the name have changed since lstat, a
  // link is refused and a pipe cannot block the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *err = "cannot read " + what + ": " + errno_text();
    return false;
  }
  std::string data;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && st.st_size > kMaxEepromFileRead) {
    ::close(fd);
    *err = what + " holds " + std::to_string(st.st_size) + " bytes; the device has " + std::to_string(size);
    return false;
  }
  if (ok) {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 0) break;
      data.append(buf, static_cast<size_t>(n));
      if (data.size() > static_cast<size_t>(kMaxEepromFileRead)) break;
    }
  }
  ::close(fd);
  if (!ok) {
    *err = "cannot read " + what;
    return false;
  }
  std::string why;
  if (!parse_eeprom_image(data, size, &ef->bytes, &why)) {
    *err = what + " " + why;
    return false;
  }
  std::string fwhy;
  const fs::path parent = fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path();
  if (!folder_takes_files(parent, &fwhy)) {
    *err = "cannot save " + what + ": cannot create files in " + parent.string() + " (" + fwhy + ")";
    return false;
  }
  ef->loaded = true;
  return true;
}

// Saves the device back into the EEPROM file, unless the name has become
// something else than a regular file during the run.
bool save_eeprom_file(const EepromFile& ef, const std::string& bytes, std::string* err) {
  struct stat st {};
  if (::lstat(ef.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *err = "EEPROM image " + ef.path + " is now " + file_kind(st.st_mode) + "; not saved";
    return false;
  }
  return write_file_atomic(ef.path, bytes, err, ef.keep);
}

// The output folder belongs to one run at a time: a lock file in it, held
// (flock) from before the run writes anything in the folder until it ends,
// and removed then. A second run into the folder finds it held and is
// refused without changing anything there.
constexpr const char* kOutLockName = ".run.lock";

class OutFolderLock {
 public:
  OutFolderLock() = default;
  OutFolderLock(const OutFolderLock&) = delete;
  OutFolderLock& operator=(const OutFolderLock&) = delete;
  ~OutFolderLock() { release(); }

  // Takes the lock of `out` (an existing folder); false with *err when
  // another run holds it or no lock file can be made there.
  bool take(const fs::path& out, std::string* err) {
    path_ = out / kOutLockName;
    for (int attempt = 0; attempt < 100; ++attempt) {
      int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
      // A lock file another user left: a read-only descriptor locks as well.
      if (fd < 0 && errno == EACCES) fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        *err = "cannot write in output folder " + out.string() + ": " + errno_text();
        return false;
      }
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        *err = e == EWOULDBLOCK ? "output folder " + out.string() +
                                      " is in use by another run (it holds " + path_.string() +
                                      "); wait for that run to end or give another --out"
                                : "cannot lock output folder " + out.string() + ": " + std::strerror(e);
        return false;
      }
      // The run that held it may have removed the file in between: then this
      // lock is on a file no other run sees, and the name is tried again.
      struct stat held {}, named {};
      if (::fstat(fd, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino) {
        fd_ = fd;
        return true;
      }
      ::close(fd);
    }
    *err = "cannot lock output folder " + out.string() + ": its lock file keeps changing";
    return false;
  }
  // Removes the lock file while still holding it, then lets it go.
  void release() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
  }

 private:
  fs::path path_;
  int fd_ = -1;
};

// The output folder and every name the run writes in it (and their temporary
// names): the folder is made when missing, taken for this run (`lock`) and
// must take new files; a name taken by a folder, a device or a pipe would
// fail at the end of the run. `*created` says whether the folder was made.
bool check_out_folder(const fs::path& out, const std::vector<std::string>& names, OutFolderLock* lock, bool* created,
                      std::string* err) {
  std::error_code ec;
  *created = fs::create_directories(out, ec);
  if (!fs::is_directory(out)) {
    *err = "cannot use output folder " + out.string() + ": " +
           (fs::exists(out) ? std::string("it is not a folder") : ec ? ec.message() : std::string("cannot create it"));
    return false;
  }
  if (!lock->take(out, err)) return false;
  std::string why;
  if (!folder_takes_files(out, &why)) {
    *err = "cannot write in output folder " + out.string() + ": " + why;
    return false;
  }
  for (const std::string& n : names) {
    for (const fs::path& p : {out / n, out / (n + ".part")}) {
      struct stat st {};
      if (::lstat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        *err = "cannot write output " + p.string() + ": it is " + file_kind(st.st_mode);
        return false;
      }
    }
  }
  return true;
}

// The name a link points at, followed through links that point at nothing
// yet (opening such a link creates the file it names).
fs::path follow_links(fs::path p) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  return p;
}

// Whether two paths name one file: the same path once links are followed,
// made absolute and resolved as far as it exists, or the same file on disk
// (a link, another spelling).
bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  const fs::path ca = fs::weakly_canonical(fs::absolute(follow_links(a), ea), ea),
                 cb = fs::weakly_canonical(fs::absolute(follow_links(b), eb), eb);
  if (!ea && !eb && ca == cb) return true;
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// --time-limit: plain decimal or exponent notation, finite, in range.
std::string check_time_limit(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v) || v <= 0 ||
      v > kMaxTimeLimitS) {
    return "'" + text + "' is not " + kTimeLimitRange;
  }
  return "";
}

// The module a chip image was made for, told by the driver of the touch
// controller only that module carries (the 1024x600 module's FT5426 through
// FT5206_Init, the 480x272 module's GT9147 through GT9147_Init): the runner's
// name, or "" for an image made for neither (or both, or stripped).
std::string module_of(const ChipImage& img) {
  const bool m1024 = img.find("FT5206_Init") != nullptr, m480 = img.find("GT9147_Init") != nullptr;
  if (m1024 == m480) return "";
  return m1024 ? "firmware_1024x600" : "firmware_480x272";
}

// Why a chip image may not run on this runner, or "".
std::string check_chip_image(const ImageInfo& image, const ChipImage& img, CpuTime time, const std::string& path) {
  const std::string module = module_of(img);
  if (!module.empty() && module != image.name) {
    return path + " is a " + module + " image (it drives the other module's touch controller); run it with " + module;
  }
  return EmulatedChip::cannot_run(img, time);
}

// A file given to --elf that is no ELF file (a .bin or .hex of the target
// build): what to give instead.
std::string elf_hint(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return "";  // a FIFO would block the read
  std::ifstream f(path, std::ios::binary);
  char magic[4] = {};
  if (!f.read(magic, 4) || std::memcmp(magic, "\x7F" "ELF", 4) == 0) return "";
  const fs::path elf = fs::path(path).replace_extension(".elf");
  // Not for a file already named .elf: it would be told to use itself.
  const std::string beside =
      fs::is_regular_file(elf, ec) && !same_file(elf, path) ? ": use " + elf.string() + " beside it" : "";
  return "; --elf takes the target build's .elf image" + beside;
}

// The firmware itself, from its entry until the run stops: the
// host-compiled firmware, or the chip image on the emulated CPU. Everything
// it may write to has been checked before this is called.
StopRun run_firmware(const ImageInfo& image, EmulatedChip* chip, ScriptEngine& engine) {
  try {
    engine.start();
    if (chip != nullptr) {
      chip->run();
    } else {
      image.entry();
    }
  } catch (const StopRun& s) {
    return s;
  }
  return StopRun{StopRun::Why::Fault, "the firmware returned from main"};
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

// Edits (insertions, deletions, substitutions) that turn a into b.
size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// What the first argument the options did not take is, and the option meant
// when it looks like a misspelt one.
std::string unexpected_argument(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* o : app.get_options()) {
    for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
  }
  const std::vector<std::string> extra = app.remaining();
  for (const std::string& arg : extra) {
    if (arg.size() < 2 || arg[0] != '-') continue;
    const std::string name = arg.substr(0, arg.find('='));
    std::string best;
    size_t best_d = 3;  // at most two edits away
    for (const std::string& n : names) {
      const size_t d = edit_distance(name, n);
      if (d < best_d) {
        best_d = d;
        best = n;
      }
    }
    return "unknown option '" + name + "'" + (best.empty() ? "" : " (did you mean " + best + "?)") +
           "; --help lists the options";
  }
  return "'" + (extra.empty() ? std::string() : extra.front()) +
         "' is no option: every input is given by one (--script FILE, --elf FILE, ...); --help lists them";
}

}  // namespace

int run_image_main(const ImageInfo& image, int argc, char** argv) {
  CLI::App app{std::string(image.name) +
               " on the virtual board: runs the firmware image unchanged against the display controller model, "
               "the touch controller, keys, LEDs and console, as a run script directs, and writes what the panel "
               "showed.",
               image.name};
  const bool module480 = image.board == BoardProfile::Module480x272;
  std::string script_file, out_dir = std::string("out/") + image.name, trace_file, eeprom_file;
  bool no_touch = false, quiet = false, print_script = false, no_controller = false;
  std::string elf_file, cpu_time_name = "instructions";
  std::string time_limit_text = "120";
  app.add_option("--script", script_file,
                 "Run script (see --print-script for the built-in one and the format); default: built-in")
      ->check(CLI::ExistingFile);
  app.add_option("--out", out_dir,
                 std::string("Folder for the outputs: console.log, one PNG per saved frame, final.png, canvas.png, "
                             "summary.txt") +
                     (module480 ? ", eeprom.bin (the EEPROM as the run left it)" : ""))
      ->capture_default_str();
  app.add_option("--trace", trace_file, "Write every host-bus cycle to this file: <cycle> <kind> <value>");
  app.add_option("--time-limit", time_limit_text,
                 std::string("Stop the run after this much board time: ") + kTimeLimitRange)
      ->check(CLI::Validator(check_time_limit, ""))
      ->type_name("SECONDS")
      ->capture_default_str();
  if (module480) {
    app.add_option("--eeprom", eeprom_file,
                   "EEPROM contents: loaded from this file when it exists (up to 256 bytes, the rest erased), "
                   "saved back whole at the end of the run; without it the EEPROM starts erased (all 0xFF)");
  } else {
    // Not in --help: taken (with or without a name) only to say why it cannot
    // be used here.
    app.add_option("--eeprom", eeprom_file)->group("")->expected(0, 1);
  }
  app.add_option("--elf", elf_file,
                 std::string("Run this chip image (the target build's .elf, e.g. build/target/images/") + image.name +
                     ".elf) on an emulated Cortex-M4 instead of the firmware compiled for the PC; same devices, "
                     "script and outputs")
      ->type_name("FILE");
  app.add_option("--cpu-time", cpu_time_name,
                 "With --elf: 'instructions' counts one HCLK cycle per executed instruction on top of the hardware "
                 "accesses (the busy loops really run); 'matched' counts board time as the PC build does (accesses, "
                 "and the busy-loop primitive charged without running it; the start-up code before main is free)")
      ->check(CLI::IsMember({"matched", "instructions"}))
      ->capture_default_str();
  app.add_flag("--no-controller", no_controller,
               "Run with nothing on the host bus (a floating bus reads 0xFFFF): the bring-up never finds its "
               "controller");
  app.add_flag("--no-touch", no_touch,
               module480 ? "Run without the GT9147 on the touch bus (the resistive panel stays)"
                         : "Run without a touch controller on the touch bus");
  app.add_flag("--quiet", quiet, "No progress on standard error");
  app.add_flag("--print-script", print_script, "Print the built-in script, with the script format, and exit");
  app.footer(
      "Script steps: wait key | wait touch-test | wait <n> us|ms|s | wait until <n> us|ms|s | press <key> [<n> ms] | "
      "hold <key> | release <key> | auto-press <key>|off | touch <id> <x> <y> | move <n> ms <id> <x> <y> ... | "
      "lift <id>|all | tap <x> <y> [<n> ms] | pen <raw x> <raw y>|up | serial \"text\" | save <name> | stop. "
      "Keys: KEY0 KEY1 KEY2 WK_UP. "
      "Exit status: 0 when the script stopped the run, 1 when the run failed, 2 for bad usage or input.");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ExtrasError&) {
    std::fprintf(stderr, "%s: %s\n", image.name, unexpected_argument(app).c_str());
    return 2;
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }

  if (!module480 && app.count("--eeprom") > 0) {
    std::fprintf(stderr, "%s: --eeprom: this module has no EEPROM; only firmware_480x272 keeps an EEPROM file\n",
                 image.name);
    return 2;
  }
  // A path option given an empty name.
  const struct {
    const char* option;
    const std::string& value;
    const char* named;    // what the option names
    std::string without;  // what leaving it out does
  } paths[] = {
      {"--eeprom", eeprom_file, "file", "to start erased"},
      {"--trace", trace_file, "file", "to run without one"},
      {"--out", out_dir, "folder", std::string("for out/") + image.name + "/"},
      {"--elf", elf_file, "file", "to run the PC build"},
  };
  for (const auto& p : paths) {
    if (app.count(p.option) > 0 && p.value.empty()) {
      std::fprintf(stderr, "%s: %s: no %s named (an empty name); leave out %s %s\n", image.name, p.option, p.named,
                   p.option, p.without.c_str());
      return 2;
    }
  }
  if (app.count("--cpu-time") > 0 && elf_file.empty()) {
    std::fprintf(stderr, "%s: --cpu-time applies to a chip image only: give --elf FILE with it\n", image.name);
    return 2;
  }
  if (print_script) {
    std::fputs(kScriptFormat, stdout);
    std::fputs("\n", stdout);
    std::fputs(image.default_script, stdout);
    if (image.calibrated_script != nullptr) {
      std::fputs("\n# With an EEPROM file that holds a stored calibration the built-in script is:\n", stdout);
      std::istringstream lines(image.calibrated_script);
      for (std::string line; std::getline(lines, line);) std::printf("#   %s\n", line.c_str());
    }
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
  // The steps this module can carry out: fingers on its touch panel, the pen
  // only on the resistive panel of the 480x272 module.
  ScriptBoard script_board;
  script_board.touch_width = module480 ? 480 : 1024;
  script_board.touch_height = module480 ? 272 : 600;
  script_board.pen = module480;
  script_board.name = image.name;
  Script script;
  try {
    script = parse_script(script_text, script_board);
  } catch (const ScriptError& e) {
    std::fprintf(stderr, "%s: %s:%d: %s\n", image.name, script_name.c_str(), e.line, e.message.c_str());
    return 2;
  }

  // Every input and every output is checked before anything is removed or
  // the firmware starts: a run refused here leaves the output folder as it
  // was.
  const fs::path out(out_dir);
  OutFolderLock out_lock;
  bool out_created = false;
  auto refuse = [&](const std::string& why) {
    // A folder this run made, still empty, goes again.
    out_lock.release();
    std::error_code ec;
    if (out_created) fs::remove(out, ec);
    std::fprintf(stderr, "%s: %s\n", image.name, why.c_str());
    return 2;
  };
  std::string err;
  ChipImage chip_image;
  const CpuTime cpu_time = cpu_time_name == "matched" ? CpuTime::Matched : CpuTime::Instructions;
  if (!elf_file.empty()) {
    if (!load_chip_image(elf_file, &chip_image, &err)) return refuse(err + elf_hint(elf_file));
    if (const std::string why = check_chip_image(image, chip_image, cpu_time, elf_file); !why.empty()) {
      return refuse(why);
    }
  }
  EepromFile eeprom_in;
  if (!eeprom_file.empty() && !open_eeprom_file(eeprom_file, At24cxxModel::kSize, &eeprom_in, &err)) {
    return refuse(err);
  }
  // A stored calibration: the firmware shows no calibration screens, so the
  // built-in script is the one without pen taps and calibration frames.
  const bool calibration_stored =
      image.stored_calibration_addr >= 0 && eeprom_in.loaded &&
      eeprom_in.bytes[static_cast<size_t>(image.stored_calibration_addr)] == image.stored_calibration_marker;
  if (calibration_stored && script_file.empty() && image.calibrated_script != nullptr) {
    script = parse_script(image.calibrated_script, script_board);
    script_name = "built-in script for a stored calibration";
  }
  std::vector<std::string> outputs = {"summary.txt", "console.log", "final.png", "canvas.png"};
  if (module480) outputs.push_back("eeprom.bin");
  for (const ScriptStep& s : script.steps) {
    if (s.op != ScriptStep::Op::Save) continue;
    // The run writes final.png and canvas.png itself at its end: a frame of
    // either name would be lost.
    if (s.text == "final" || s.text == "canvas") {
      return refuse(script_name + ":" + std::to_string(s.line) + ": frame name '" + s.text + "' is taken by the run's own " +
                    s.text + ".png; choose another");
    }
    outputs.push_back(s.text + ".png");
  }
  // The trace is opened (and so emptied) before the run: onto a file the run
  // writes it would be lost, onto one of its inputs that input would be.
  if (!trace_file.empty()) {
    struct Taken {
      fs::path path;
      std::string what;
      bool input;
    };
    std::vector<Taken> taken;
    for (const std::string& n : outputs) {
      taken.push_back({out / n, "the run's own output " + n + " in " + out.string(), false});
      taken.push_back({out / (n + ".part"), "the temporary name of the run's output " + n + " in " + out.string(), false});
    }
    taken.push_back({out / kOutLockName, "the lock file of the output folder " + out.string(), false});
    if (!eeprom_file.empty()) {
      taken.push_back({eeprom_file, "the --eeprom file, which the run saves the EEPROM to", false});
      taken.push_back({eeprom_file + ".part", "the temporary name of the --eeprom file", false});
    }
    if (!script_file.empty()) taken.push_back({script_file, "the run's script", true});
    if (!elf_file.empty()) taken.push_back({elf_file, "the chip image the run executes", true});
    for (const Taken& t : taken) {
      if (same_file(trace_file, t.path)) {
        return refuse("--trace " + trace_file + " is " + t.what + ": the trace would " +
                      (t.input ? "erase it" : "be lost") + "; give the trace a file of its own");
      }
    }
  }
  if (!check_out_folder(out, outputs, &out_lock, &out_created, &err)) return refuse(err);
  FILE* trace = nullptr;
  if (!trace_file.empty()) {
    trace = std::fopen(trace_file.c_str(), "w");
    if (trace == nullptr) return refuse("cannot write trace " + trace_file + ": " + errno_text());
  }

  // Results of an earlier run in the same folder must not pass for this one's.
  for (const std::string& old : outputs) {
    std::error_code ec;
    fs::remove(out / old, ec);
    if (ec) {
      if (trace != nullptr) std::fclose(trace);
      return refuse("cannot remove the earlier " + (out / old).string() + ": " + ec.message());
    }
  }

  // A positive limit shorter than one HCLK cycle is one cycle.
  const double time_limit_s = std::strtod(time_limit_text.c_str(), nullptr);
  const uint64_t time_limit =
      std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(time_limit_s * static_cast<double>(kHclkHz))));
  Board& board = Board::get();
  board.reset();
  board.set_time_limit(time_limit);
  Qx560Options qx_opt;
  if (module480) {
    // The controller's reset state describes this module's panel.
    qx_opt.reset_width = 480;
    qx_opt.reset_height = 272;
  }
  Qx560 controller(qx_opt);
  if (!no_controller) controller.attach(board);
  std::unique_ptr<EmulatedChip> chip;
  if (!elf_file.empty()) {
    try {
      chip = std::make_unique<EmulatedChip>(
          board, chip_image, cpu_time);
    } catch (const StopRun& s) {
      if (trace != nullptr) std::fclose(trace);
      std::fprintf(stderr, "%s: %s\n", image.name, s.reason.c_str());
      return 1;
    }
  }
  std::unique_ptr<Ft5206Model> touch;
  std::unique_ptr<Gt9147Model> gt9147;
  std::unique_ptr<ResistiveModel> pen_panel;
  std::unique_ptr<At24cxxModel> eeprom;
  if (module480) {
    pen_panel = std::make_unique<ResistiveModel>();
    if (!no_touch) gt9147 = std::make_unique<Gt9147Model>();
    eeprom = std::make_unique<At24cxxModel>();
    for (size_t a = 0; a < eeprom_in.bytes.size(); ++a) eeprom->set_byte(static_cast<int>(a), eeprom_in.bytes[a]);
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
  // Finger positions made while no touch controller is fitted: the summary
  // says they had no effect.
  uint64_t unseen_positions = 0;
  hooks.touch = [&](int id, int x, int y) {
    fingers[id] = Finger{true, static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
    if (!touch && !gt9147) ++unseen_positions;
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
  FrameWriter frame_writer;
  hooks.save = [&](const std::string& name) {
    // An earlier frame that could not be written ends the run.
    const std::string werr = frame_writer.first_error();
    if (!werr.empty()) {
      failure = werr;
      board.stop(StopRun::Why::Fault, failure);
    }
    frame_writer.submit(out / (name + ".png"), controller.render_panel());
    frames.push_back(name);
    progress("saved " + name + ".png");
  };
  hooks.progress = progress;
  ScriptEngine engine(board, script, hooks);

  int last_lines = 0;
  board.set_console_listener([&](uint8_t b) {
    if (b == '\n') ++last_lines;
  });

  progress(std::string("running ") + (chip ? "the chip image " + elf_file : std::string(image.name)) + " with the " +
           (script_file.empty() ? script_name : "script " + script_file));
  const auto host_start = std::chrono::steady_clock::now();
  const StopRun result = run_firmware(image, chip.get(), engine);
  board.set_bus_observer(nullptr);
  // Every output is written even when one fails; the first failure fails the
  // run, and the summary, written last, says so. The host time counts the
  // saved frames still being written.
  std::string write_error = frame_writer.finish();
  const double host_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - host_start).count();
  auto note = [&](bool wrote, const std::string& e) {
    if (!wrote && write_error.empty()) write_error = e;
  };
  if (trace != nullptr) {
    const bool bad = std::ferror(trace) != 0 || std::fflush(trace) != 0;
    const std::string why = errno_text();
    note(std::fclose(trace) == 0 && !bad, "cannot write trace " + trace_file + ": " + why);
  }

  std::string reason = result.reason;
  const std::string script_place =
      engine.finished() ? std::string("the script has ended") : "the script is at " + engine.waiting_for();
  if (result.why == StopRun::Why::Deadlock && engine.in_key_wait()) {
    const std::string key = engine.waited_key().empty() ? std::string("a key") : engine.waited_key();
    reason = "the firmware waits for " + key + " at key wait " + std::to_string(engine.key_waits()) +
             " and nothing presses it (" +
             (!engine.auto_key().empty() && engine.auto_key() != engine.waited_key()
                  ? "the script's auto-press is for " + engine.auto_key() + ", not " + key + "; "
                  : std::string()) +
             script_place + ")";
  } else if (result.why != StopRun::Why::Done) {
    reason += " (" + script_place + ")";
  }
  if (result.why == StopRun::Why::TimeLimit && engine.touch_test_started()) {
    const ScriptStep* at = engine.current_step();
    if (at == nullptr) {
      reason += "; the firmware was in its touch test, which never ends by itself: end the script with 'stop'";
    } else if (at->op == ScriptStep::Op::WaitKey) {
      reason += "; the firmware was in its touch test, where it waits for no key, so that 'wait key' never ends";
    }
  }
  note(write_file_atomic(out / "console.log", board.console_text(), &err), err);
  note(write_png_atomic(out / "final.png", controller.render_panel(), &err), err);
  note(write_png_atomic(out / "canvas.png", controller.render_canvas(), &err), err);
  // The EEPROM as the run left it: beside the other outputs, and back into
  // its file.
  if (eeprom) {
    const std::string bytes(eeprom->memory().begin(), eeprom->memory().end());
    note(write_file_atomic(out / "eeprom.bin", bytes, &err), err);
    if (!eeprom_file.empty()) note(save_eeprom_file(eeprom_in, bytes, &err), err);
  }
  if (!write_error.empty() && failure.empty()) failure = write_error;
  const bool output_failed = !failure.empty() && result.why == StopRun::Why::Done;
  if (output_failed) reason = failure;
  // Bytes the console's terminal could not read fail a run that went well
  // otherwise, and the summary names their frame.
  const std::string console_frame = board.console_frame_problem();
  const bool console_failed = !console_frame.empty() && result.why == StopRun::Why::Done && failure.empty();
  if (console_failed) reason = console_frame + "; " + reason;
  const bool ok = result.why == StopRun::Why::Done && failure.empty() && console_frame.empty();
  const double board_s = cycles_to_s(board.now());
  std::ostringstream sum;
  char buf[160];
  sum << "image: " << image.name << "\n";
  if (chip) {
    sum << "cpu: chip image " << elf_file << " on the emulated Cortex-M4 ("
        << (cpu_time == CpuTime::Matched ? "matched" : "instruction") << " time)\n";
  } else {
    sum << "cpu: the firmware compiled for the PC\n";
  }
  sum << "script: " << script_name << "\n";
  // A script that ran to its stop but an output that could not be written:
  // the run failed on its outputs, whatever the firmware did.
  sum << "result: " << (ok ? "ok" : "FAILED") << " ("
      << (output_failed ? "output" : console_failed ? "console" : why_name(result.why)) << ": " << reason << ")\n";
  if (!result.where.empty()) sum << "firmware at: " << result.where << "\n";
  std::snprintf(buf, sizeof buf, "board time: %.6f s\nhost time: %.6f s\nboard/host: %.2f\n", board_s, host_s,
                host_s > 0 ? board_s / host_s : 0.0);
  sum << buf;
  sum << "bus cycles: " << board.bus_cycle_count() << "\n";
  sum << "console lines: " << last_lines << "\n";
  if (!console_frame.empty()) sum << "console frame: " << console_frame << "\n";
  sum << "key waits: " << engine.key_waits() << "\n";
  sum << "touch test reached: " << (engine.touch_test_started() ? "yes" : "no") << "\n";
  if (no_touch) {
    sum << "touch: no touch controller fitted (--no-touch)";
    if (unseen_positions > 0) sum << ": " << unseen_positions << " finger positions of the script had no effect";
    sum << "\n";
  }
  if (image.stored_calibration_addr >= 0) {
    sum << "calibration: "
        << (calibration_stored ? "skipped, the firmware used the stored calibration of " + eeprom_file
                               : std::string("on the calibration screens (no stored calibration)"))
        << "\n";
  }
  if (eeprom) {
    sum << "eeprom: " << (eeprom_in.loaded ? "loaded from " + eeprom_file : std::string("erased at the start"));
    if (!eeprom_file.empty()) sum << ", saved to " << eeprom_file;
    sum << " (" << eeprom->bytes_programmed() << " bytes programmed)\n";
  }
  if (chip) {
    sum << "instructions executed: " << chip->instructions() << "\n";
    sum << "stack: " << chip->stack_high_water() << " of " << chip->stack_reserved()
        << " bytes used at the deepest (painted at reset)"
        << (chip->stack_ran_past_paint() ? ": OVERFLOW: the stack ran through all the painted RAM (" +
                                               std::to_string(chip->stack_painted()) + " bytes) and perhaps past it"
            : chip->stack_high_water() > chip->stack_reserved() ? ": OVERFLOW of the reserved stack"
                                                                : "")
        << "\n";
    for (const std::string& l : EmulatedChip::lacks(chip_image)) sum << "image lacks: " << l << "\n";
    if (module_of(chip_image).empty()) {
      sum << "image made for: neither module as far as its symbols tell"
          << (chip_image.has_symbol_table ? "" : " (it has none)") << ": run on this board as it is\n";
    }
  }
  sum << "frames: " << frames.size() << "\n";
  for (const std::string& f : frames) sum << "  " << f << ".png\n";
  if (!write_file_atomic(out / "summary.txt", sum.str(), &err)) {
    std::fprintf(stderr, "%s: %s\n", image.name, err.c_str());
    return 1;
  }

  if (!quiet) std::fputs(sum.str().c_str(), stderr);
  if (!ok) {
    std::fprintf(stderr, "%s: run failed: %s\n", image.name, reason.c_str());
    if (!result.where.empty()) std::fprintf(stderr, "%s: the firmware was in %s\n", image.name, result.where.c_str());
    return 1;
  }
  if (!quiet) std::fprintf(stderr, "outputs in %s\n", out_dir.c_str());
  return 0;
}

}  // namespace vb
