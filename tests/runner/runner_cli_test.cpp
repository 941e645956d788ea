// The runner executables under bad input: options and paths that cannot work
// are refused with exit status 2 before anything in the output folder is
// removed or the firmware starts, and a run that cannot write an output does
// not leave a summary that claims success. Each test runs the runner as a
// process of its own in a temporary folder.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "elf_edit.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

using test_files::read_file;
using test_files::write_file;

struct Exit {
  int status = -1;  // exit status; -1 when killed by a signal, -2 when it took too long
  std::string out;  // standard output
  std::string err;  // standard error
};

// A folder of its own for each test, open to every user (a test may run the
// runner as an unprivileged user), removed at the end.
class RunnerCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "runner_cli_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr) << std::strerror(errno);
    dir_ = tmpl;
    fs::permissions(dir_, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
  }
  void TearDown() override {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir_, ec); it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_directory() && !it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(dir_, ec);
  }

  // Runs `exe` with `args` in the test's folder. With `unprivileged`, a run
  // by root drops to the user "nobody" first, so file permissions apply.
  // That user may not reach the build folder (a checkout under a folder of
  // mode 0700, such as root's home), so it runs a copy of the runner made in
  // the test's folder, which every user can enter.
  Exit run(const char* exe_path, const std::vector<std::string>& args, bool unprivileged = false) {
    const fs::path errp = dir_ / "stderr.txt", outp = dir_ / "stdout.txt";
    std::string exe = exe_path;
    const bool drop = unprivileged && ::geteuid() == 0;
    if (drop) {
      const fs::path copy = dir_ / fs::path(exe_path).filename();
      fs::copy_file(exe_path, copy, fs::copy_options::overwrite_existing);
      fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
      exe = copy.string();
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir_.c_str()) != 0) ::_exit(120);
      if (!std::freopen(errp.c_str(), "w", stderr) || !std::freopen(outp.c_str(), "w", stdout)) ::_exit(121);
      if (drop) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(122);
        // The test's folder (under the temporary folder) must be open to that user.
        if (::chdir(dir_.c_str()) != 0) ::_exit(124);
      }
      std::vector<char*> argv;
      argv.push_back(exe.data());
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(exe.c_str(), argv.data());
      ::_exit(123);
    }
    Exit e;
    int st = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      const pid_t r = ::waitpid(pid, &st, WNOHANG);
      if (r == pid) {
        e.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &st, 0);
        e.status = -2;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    e.err = read_file(errp);
    e.out = read_file(outp);
    EXPECT_NE(e.status, 124) << "the user nobody cannot enter " << dir_ << " (set TMPDIR to a folder every user can enter)";
    EXPECT_NE(e.status, 123) << "cannot execute " << exe;
    return e;
  }

  // An output folder holding the results of an earlier, good run.
  fs::path earlier_results(const std::string& name) {
    const fs::path out = dir_ / name;
    fs::create_directories(out);
    write_file(out / "summary.txt", "result: ok (earlier run)\n");
    write_file(out / "console.log", "earlier console\n");
    write_file(out / "final.png", "earlier frame");
    return out;
  }
  static void expect_untouched(const fs::path& out) {
    EXPECT_EQ(read_file(out / "summary.txt"), "result: ok (earlier run)\n");
    EXPECT_EQ(read_file(out / "console.log"), "earlier console\n");
    EXPECT_TRUE(read_file(out / "final.png") == "earlier frame") << "final.png was replaced";
  }
  fs::path script(const std::string& text) {
    const fs::path p = dir_ / "run.script";
    write_file(p, text);
    return p;
  }

  fs::path dir_;
};

// ------------------------------------------------------------------ --eeprom

// Not a file the run could read and replace: refused by name and kind, with
// the earlier results and the thing named left as they were.
TEST_F(RunnerCli, EepromPathsThatAreNotRegularFilesAreRefusedBeforeTheRun) {
  struct Case {
    const char* what;
    const char* says;
  };
  const Case cases[] = {
      {"folder", "is a folder"},
      {"device", "is a device"},
      {"pipe", "is a pipe"},
      {"dangling link", "is a symbolic link"},
      {"link to a file", "is a symbolic link"},
      {"link to a folder", "is a symbolic link"},
      {"missing folder", "does not exist"},
  };
  const fs::path good = dir_ / "good.rom";
  write_file(good, std::string(256, '\x5A'));
  fs::create_directories(dir_ / "adir");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path rom = dir_ / ("rom" + std::to_string(n++));
    const std::string w = c.what;
    if (w == "folder") {
      fs::create_directories(rom);
    } else if (w == "device") {
      // The same device as /dev/null, made here so a faulty runner can only
      // replace this copy.
      if (::mknod(rom.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
        std::printf("device case not run: mknod: %s\n", std::strerror(errno));
        continue;
      }
    } else if (w == "pipe") {
      ASSERT_EQ(::mkfifo(rom.c_str(), 0600), 0);
    } else if (w == "dangling link") {
      fs::create_symlink(dir_ / "nothing-here", rom);
    } else if (w == "link to a file") {
      fs::create_symlink(good, rom);
    } else if (w == "link to a folder") {
      fs::create_symlink(dir_ / "adir", rom);
    }
    const fs::path path = w == "missing folder" ? rom / "eeprom.bin" : rom;
    struct stat before {};
    const bool existed = ::lstat(path.c_str(), &before) == 0;
    const fs::path out = earlier_results("out-" + std::to_string(n));

    const Exit e = run(FW_RUNNER_480, {"--quiet", "--out", out.string(), "--script", script("stop\n").string(),
                                       "--eeprom", path.string()});
    EXPECT_EQ(e.status, 2) << e.err;
    EXPECT_NE(e.err.find(path.string()), std::string::npos) << e.err;
    EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
    expect_untouched(out);
    EXPECT_FALSE(fs::exists(out / "eeprom.bin"));
    struct stat after {};
    if (existed) {
      ASSERT_EQ(::lstat(path.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
      EXPECT_EQ(after.st_ino, before.st_ino);
    } else {
      EXPECT_NE(::lstat(path.c_str(), &after), 0);
      EXPECT_FALSE(fs::exists(rom));
    }
  }
  EXPECT_EQ(read_file(good), std::string(256, '\x5A'));
}

// ------------------------------------------------------------------ --time-limit

TEST_F(RunnerCli, TimeLimitOutsideItsRangeIsRefusedNamingTheRangeInPlainNumbers) {
  const std::regex long_number("[0-9]{8,}");
  for (const char* v : {"1e20", "nan", "inf", "-inf", "-1", "0", "1000000.5", "1e-400", "12abc", "0x", ""}) {
    SCOPED_TRACE(v);
    const fs::path out = dir_ / "out";
    const Exit e = run(FW_RUNNER_1024, {"--quiet", "--out", out.string(), "--time-limit", v});
    EXPECT_EQ(e.status, 2) << e.err;
    EXPECT_NE(e.err.find("--time-limit"), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("above 0 and at most 1000000"), std::string::npos) << e.err;
    EXPECT_FALSE(std::regex_search(e.err, long_number)) << e.err;
    EXPECT_FALSE(fs::exists(out));
  }
  const Exit help = run(FW_RUNNER_1024, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("above 0 and at most 1000000"), std::string::npos) << help.out;
}

TEST_F(RunnerCli, TimeLimitInsideItsRangeBoundsTheBoardTime) {
  const fs::path out = dir_ / "out";
  const Exit cut = run(FW_RUNNER_1024, {"--quiet", "--out", out.string(), "--time-limit", "0.25", "--script",
                                        script("wait 2 s\nstop\n").string()});
  EXPECT_EQ(cut.status, 1) << cut.err;
  EXPECT_NE(cut.err.find("board time limit of 0.250 s reached"), std::string::npos) << cut.err;
  EXPECT_NE(read_file(out / "summary.txt").find("board time: 0.250000 s"), std::string::npos);

  const Exit longest = run(FW_RUNNER_1024, {"--quiet", "--out", out.string(), "--time-limit", "1000000",
                                            "--script", script("wait 2 s\nstop\n").string()});
  EXPECT_EQ(longest.status, 0) << longest.err;
}

// ------------------------------------------------------------------ outputs

// Outputs the run could not write: refused before the earlier results are
// removed.
TEST_F(RunnerCli, OutputPathsThatCannotBeWrittenAreRefusedBeforeAnythingIsRemoved) {
  struct Case {
    const char* what;
    const char* says;
  };
  const Case cases[] = {
      {"trace in a missing folder", "cannot write trace"},
      {"trace is a folder", "cannot write trace"},
      {"summary's temporary name is a folder", "summary.txt.part: it is a folder"},
      {"frame name is a folder", "shot.png: it is a folder"},
      {"out is a file", "it is not a folder"},
      {"frame named as the run's own final panel", ":2: frame name 'final' is taken by the run's own final.png"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string w = c.what;
    const fs::path out = earlier_results("out-" + std::to_string(n++));
    std::vector<std::string> args = {"--quiet", "--out", out.string(), "--script",
                                     script("wait key\nsave shot\nstop\n").string()};
    const fs::path trace = dir_ / "trace.txt";
    if (w == "frame named as the run's own final panel") {
      args[4] = script("wait key\nsave final\nstop\n").string();
    } else if (w == "trace in a missing folder") {
      args.insert(args.end(), {"--trace", (dir_ / "no-folder" / "trace.txt").string()});
    } else if (w == "trace is a folder") {
      fs::create_directories(dir_ / "trace-dir");
      args.insert(args.end(), {"--trace", (dir_ / "trace-dir").string()});
    } else if (w == "frame name is a folder" || w == "summary's temporary name is a folder") {
      // A folder with something in it, so that nothing can remove it.
      const fs::path d = out / (w == "frame name is a folder" ? "shot.png" : "summary.txt.part");
      fs::create_directories(d);
      write_file(d / "keep", "x");
    }
    if (w == "out is a file") {
      const fs::path file = dir_ / "plain-file";
      write_file(file, "not a folder");
      args[2] = file.string();
      const Exit e = run(FW_RUNNER_1024, args);
      EXPECT_EQ(e.status, 2) << e.err;
      EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
      EXPECT_EQ(read_file(file), "not a folder");
      continue;
    }
    const Exit e = run(FW_RUNNER_1024, args);
    EXPECT_EQ(e.status, 2) << e.err;
    EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
    expect_untouched(out);
  }
}

TEST_F(RunnerCli, AnOutputFolderThatTakesNoFilesIsRefusedWithItsResultsKept) {
  const fs::path out = earlier_results("locked");
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const Exit e = run(FW_RUNNER_1024, {"--quiet", "--out", out.string()}, /*unprivileged=*/true);
  EXPECT_EQ(e.status, 2) << e.err;
  EXPECT_NE(e.err.find("cannot write in output folder " + out.string()), std::string::npos) << e.err;
  expect_untouched(out);
}

// The trace opens but every write to it fails (a full disk): the run goes to
// its end, and its summary says that it failed and why.
TEST_F(RunnerCli, ARunThatCannotWriteItsTraceEndsFailedWithoutAnOkSummary) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const fs::path out = earlier_results("out");
  const Exit e = run(FW_RUNNER_1024, {"--quiet", "--out", out.string(), "--trace", "/dev/full", "--script",
                                      script("wait key\nstop\n").string()});
  EXPECT_EQ(e.status, 1) << e.err;
  EXPECT_NE(e.err.find("cannot write trace /dev/full"), std::string::npos) << e.err;
  const std::string summary = read_file(out / "summary.txt");
  EXPECT_EQ(summary.find("result: ok"), std::string::npos) << summary;
  EXPECT_NE(summary.find("result: FAILED (output: cannot write trace /dev/full"), std::string::npos) << summary;
}

// ------------------------------------------------------------------ steps and options that do nothing

// Refused when the script is read, naming its line, with the earlier results
// kept: each module takes only what its board can carry out.
TEST_F(RunnerCli, ScriptStepsTheModuleCannotCarryOutAreRefusedWithTheirLine) {
  struct Case {
    const char* runner;
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {FW_RUNNER_1024, "wait key\npen 400 400\nstop\n", "run.script:2: 'pen' needs a resistive panel"},
      {FW_RUNNER_1024, "wait touch-test\ntap 2000 10\nstop\n", "run.script:2: (2000, 10) is outside the touch panel"},
      {FW_RUNNER_480, "wait touch-test\ntouch 0 100 272\nstop\n", "run.script:2: (100, 272) is outside the touch panel"},
      {FW_RUNNER_480, "wait key\nsave shot\nwait key\nsave shot\nstop\n",
       "run.script:4: frame 'shot' is already saved on line 2"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const fs::path out = earlier_results("out-" + std::to_string(n++));
    const Exit e = run(c.runner, {"--quiet", "--out", out.string(), "--script", script(c.text).string()});
    EXPECT_EQ(e.status, 2) << e.err;
    EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
    expect_untouched(out);
  }
}

TEST_F(RunnerCli, EepromOnThe1024x600RunnerSaysWhichRunnerKeepsOne) {
  const fs::path out = dir_ / "out";
  const Exit e = run(FW_RUNNER_1024, {"--quiet", "--out", out.string(), "--eeprom", (dir_ / "e.bin").string()});
  EXPECT_EQ(e.status, 2) << e.err;
  EXPECT_NE(e.err.find("only firmware_480x272 keeps an EEPROM file"), std::string::npos) << e.err;
  EXPECT_EQ(e.err.find("not expected"), std::string::npos) << e.err;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(dir_ / "e.bin"));
  const Exit help = run(FW_RUNNER_1024, {"--help"});
  EXPECT_EQ(help.out.find("--eeprom"), std::string::npos) << help.out;
}

// Finger steps are legitimate without a touch controller, but reach nothing:
// the summary says so. With a controller it says nothing of the kind.
TEST_F(RunnerCli, FingerStepsWithoutATouchControllerAreNamedInTheSummaryAsHavingNoEffect) {
  const std::string text = "auto-press KEY1\nwait touch-test\ntouch 0 100 100\nmove 10 ms 0 200 100\nlift all\nstop\n";
  const fs::path out = dir_ / "out";
  const Exit without = run(FW_RUNNER_1024, {"--quiet", "--no-touch", "--out", out.string(), "--script", script(text).string()});
  ASSERT_EQ(without.status, 0) << without.err;
  const std::string summary = read_file(out / "summary.txt");
  // The touch, the move's start and its two positions.
  EXPECT_NE(summary.find("touch: no touch controller fitted (--no-touch): 4 finger positions of the script had no effect"),
            std::string::npos)
      << summary;
  const Exit with = run(FW_RUNNER_1024, {"--quiet", "--out", out.string(), "--script", script(text).string()});
  ASSERT_EQ(with.status, 0) << with.err;
  EXPECT_EQ(read_file(out / "summary.txt").find("touch:"), std::string::npos);
}

// The touch test never ends by itself: a script that does not stop it runs
// into the time limit, and the message says what to do.
TEST_F(RunnerCli, ATimeLimitInTheEndlessTouchTestSaysTheScriptShouldStop) {
  const fs::path out = dir_ / "out";
  const Exit e = run(FW_RUNNER_1024, {"--quiet", "--out", out.string(), "--time-limit", "13", "--script",
                                      script("auto-press KEY1\nwait touch-test\n").string()});
  EXPECT_EQ(e.status, 1) << e.err;
  EXPECT_NE(e.err.find("board time limit of 13.000 s reached"), std::string::npos) << e.err;
  EXPECT_NE(e.err.find("in its touch test, which never ends by itself: end the script with 'stop'"), std::string::npos)
      << e.err;
  // Cut before the touch test: no such advice.
  const Exit early = run(FW_RUNNER_1024, {"--quiet", "--out", out.string(), "--time-limit", "2", "--script",
                                          script("auto-press KEY1\nwait touch-test\n").string()});
  EXPECT_EQ(early.status, 1) << early.err;
  EXPECT_EQ(early.err.find("touch test"), std::string::npos) << early.err;
}

// ------------------------------------------------------------------ --elf

fs::path target_image(const std::string& name) { return fs::path(FW_TARGET_IMAGES) / (name + ".elf"); }

#define NEED_TARGET_IMAGES(...)                                                                     \
  do {                                                                                              \
    for (const char* n : {__VA_ARGS__}) {                                                           \
      if (!fs::exists(target_image(n))) GTEST_SKIP() << "target image " << target_image(n) << " is not built"; \
    }                                                                                               \
  } while (0)

// Chip images, and options, that cannot run: refused with exit 2 before the
// run, saying why, with the earlier results kept.
TEST_F(RunnerCli, ChipImagesThatCannotRunAreRefusedBeforeTheRun) {
  NEED_TARGET_IMAGES("firmware_1024x600", "firmware_480x272", "console_hello");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.elf").c_str(), 0600), 0) << std::strerror(errno);
  fs::create_directories(dir_ / "folder.elf");
  // The target build's .bin beside its .elf, and a .hex with no .elf.
  fs::copy_file(target_image("console_hello").replace_extension(".bin"), dir_ / "hello.bin");
  fs::copy_file(target_image("console_hello"), dir_ / "hello.elf");
  write_file(dir_ / "alone.hex", ":020000040800F2\n");
  write_file(dir_ / "stripped.elf", elf_edit::stripped(read_file(target_image("console_hello"))));
  const std::string i1024 = target_image("firmware_1024x600").string(), i480 = target_image("firmware_480x272").string();
  const struct {
    const char* runner;
    std::vector<std::string> args;
    std::vector<std::string> says;
  } cases[] = {
      {FW_RUNNER_1024, {"--elf", ""}, {"--elf: no file named"}},
      {FW_RUNNER_1024, {"--cpu-time", "matched"}, {"--cpu-time applies to a chip image only"}},
      {FW_RUNNER_480, {"--cpu-time", "instructions"}, {"--cpu-time applies to a chip image only"}},
      {FW_RUNNER_1024, {"--elf", "fifo.elf"}, {"fifo.elf: is a pipe (FIFO)"}},
      {FW_RUNNER_1024, {"--elf", "folder.elf"}, {"folder.elf: is a folder"}},
      {FW_RUNNER_480, {"--elf", "/dev/null"}, {"/dev/null: is a device"}},
      {FW_RUNNER_1024, {"--elf", "hello.bin"}, {"not an ELF file", "--elf takes the target build's .elf image: use hello.elf"}},
      {FW_RUNNER_480, {"--elf", "alone.hex"}, {"not an ELF file; --elf takes the target build's .elf image"}},
      {FW_RUNNER_1024, {"--elf", "stripped.elf", "--cpu-time", "matched"},
       {"matched time needs the image's symbols", "no symbol table", "--cpu-time instructions"}},
      {FW_RUNNER_1024, {"--elf", i480}, {"is a firmware_480x272 image", "run it with firmware_480x272"}},
      {FW_RUNNER_480, {"--elf", i1024, "--cpu-time", "matched"}, {"is a firmware_1024x600 image", "run it with firmware_1024x600"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path out = earlier_results("out-" + std::to_string(n++));
    std::vector<std::string> args = {"--quiet", "--out", out.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(args));
    const Exit e = run(c.runner, args);
    EXPECT_EQ(e.status, 2) << e.err;
    for (const std::string& w : c.says) EXPECT_NE(e.err.find(w), std::string::npos) << e.err;
    expect_untouched(out);
  }
  EXPECT_EQ(run(FW_RUNNER_480, {"--quiet", "--out", "o", "--elf", "alone.hex"}).err.find("use "), std::string::npos);
}

// An image made for neither module runs on both; a stripped one too (which
// module it was made for cannot be told), its summary saying what it lacks.
TEST_F(RunnerCli, ChipImagesOfNeitherModuleRunOnBothRunnersSayingWhatTheyLack) {
  NEED_TARGET_IMAGES("console_hello");
  write_file(dir_ / "stripped.elf", elf_edit::stripped(read_file(target_image("console_hello"))));
  for (const char* runner : {FW_RUNNER_1024, FW_RUNNER_480}) {
    for (const std::string& image : {target_image("console_hello").string(), std::string("stripped.elf")}) {
      SCOPED_TRACE(std::string(runner) + " " + image);
      const fs::path out = dir_ / "out";
      const Exit e = run(runner, {"--quiet", "--out", out.string(), "--elf", image, "--script",
                                  script("wait 20 ms\nstop\n").string()});
      EXPECT_EQ(e.status, 0) << e.err;
      const std::string summary = read_file(out / "summary.txt");
      EXPECT_NE(summary.find("result: ok"), std::string::npos) << summary;
      EXPECT_EQ(read_file(out / "console.log"), "console ok\r\n");
      EXPECT_NE(summary.find("image made for: neither module"), std::string::npos) << summary;
      EXPECT_EQ(summary.find("image lacks: a symbol table") != std::string::npos, image == "stripped.elf") << summary;
    }
  }
}

// LED0 blinking, timed by the busy loop alone, schedules no board event:
// the time limit still ends the run on both runners in both time settings,
// and soon.
TEST_F(RunnerCli, TheTimeLimitEndsAChipImageThatSchedulesNoBoardEvent) {
  NEED_TARGET_IMAGES("check_blink");
  for (const char* runner : {FW_RUNNER_1024, FW_RUNNER_480}) {
    for (const char* time : {"matched", "instructions"}) {
      SCOPED_TRACE(std::string(runner) + " " + time);
      const fs::path out = dir_ / "out";
      const Exit e = run(runner, {"--quiet", "--out", out.string(), "--elf", target_image("check_blink").string(),
                                  "--cpu-time", time, "--time-limit", "0.2"});
      EXPECT_EQ(e.status, 1) << e.err;
      EXPECT_NE(e.err.find("time limit of 0.200 s reached"), std::string::npos) << e.err;
      EXPECT_NE(e.err.find("hw_busy_loop"), std::string::npos) << e.err;
      // Instruction time reaches the clock at least every 256 instructions.
      EXPECT_NE(read_file(out / "summary.txt").find("board time: 0.2000"), std::string::npos);
    }
  }
}

// A chip image on the internal oscillator that sets its console up for the
// start-up code's PCLK2 sends at 21948 baud: its run ends by the script, but
// the console's terminal could read none of those bytes, so the result is
// FAILED, naming the frame, in both time settings. An image whose console
// is right (console_hello) says nothing of the kind.
TEST_F(RunnerCli, BytesTheConsolesTerminalCannotReadFailTheRunNamingTheirFrame) {
  NEED_TARGET_IMAGES("check_hsi_console", "console_hello");
  for (const char* time : {"matched", "instructions"}) {
    SCOPED_TRACE(time);
    const fs::path out = dir_ / "out";
    const Exit e = run(FW_RUNNER_1024, {"--quiet", "--out", out.string(), "--elf",
                                        target_image("check_hsi_console").string(), "--cpu-time", time, "--script",
                                        script("wait 400 ms\nstop\n").string()});
    EXPECT_EQ(e.status, 1) << e.err;
    const std::string frame =
        "15 of 51 bytes sent in a frame the console's terminal (115200 baud 8N1, within 3%) cannot read, the first at "
        "21948 baud 8N1";
    const std::string summary = read_file(out / "summary.txt");
    EXPECT_NE(summary.find("result: FAILED (console: " + frame + "; the script stopped the run"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("console frame: " + frame + "\n"), std::string::npos) << summary;
    EXPECT_NE(e.err.find("run failed: " + frame), std::string::npos) << e.err;
  }
  const fs::path out = dir_ / "out";
  const Exit e = run(FW_RUNNER_1024, {"--quiet", "--out", out.string(), "--elf", target_image("console_hello").string(),
                                      "--script", script("wait 20 ms\nstop\n").string()});
  EXPECT_EQ(e.status, 0) << e.err;
  const std::string summary = read_file(out / "summary.txt");
  EXPECT_NE(summary.find("result: ok"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("console frame"), std::string::npos) << summary;
}

// Runs that fail in the chip: a reset vector the core cannot execute is a
// fault before the first instruction, naming the image rather than the
// runner's own stack; a recursion through all of SRAM is a stack overflow.
TEST_F(RunnerCli, ChipImageFailuresSayWhatTheChipRan) {
  NEED_TARGET_IMAGES("console_hello", "check_stack_overflow");
  std::string bad = read_file(target_image("console_hello"));
  const uint32_t ccm = 0x10000001u;
  elf_edit::put(bad, elf_edit::flash_word_at(bad, 0x08000004u), ccm);
  write_file(dir_ / "reset_in_ccm.elf", bad);
  const struct {
    std::string image;
    std::vector<std::string> says;
    std::vector<std::string> never;
  } cases[] = {
      {"reset_in_ccm.elf",
       {"before the first instruction of reset_in_ccm.elf", "the reset vector (the word at 0x00000004) is 0x10000001"},
       {"main", "_start"}},
      {target_image("check_stack_overflow").string(),
       {"in descend", "OVERFLOW: the stack ran through all the painted RAM"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    const fs::path out = dir_ / "out";
    const Exit e = run(FW_RUNNER_1024, {"--out", out.string(), "--elf", c.image});
    EXPECT_EQ(e.status, 1) << e.err;
    for (const std::string& w : c.says) EXPECT_NE(e.err.find(w), std::string::npos) << e.err;
    for (const std::string& w : c.never) EXPECT_EQ(e.err.find(w), std::string::npos) << e.err;
  }
}

}  // namespace
