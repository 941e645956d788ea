// The runner executables under bad input: options and paths that cannot work
// are refused with exit status 2 before anything in the output folder is
// removed or the firmware starts, and a run that cannot write an output does
// not leave a summary that claims success. Each test runs the runner as a
// process of its own in a temporary folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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
    return finish(start(exe_path, args, unprivileged));
  }

  // A runner process started and not yet waited for; its standard streams go
  // to files of its own (`tag`), so that two can run at once.
  struct Started {
    pid_t pid = -1;
    fs::path out, err;
    std::string exe;
  };
  Started start(const char* exe_path, const std::vector<std::string>& args, bool unprivileged = false,
                const std::string& tag = "") {
    Started s;
    s.err = dir_ / ("stderr" + tag + ".txt");
    s.out = dir_ / ("stdout" + tag + ".txt");
    std::string exe = exe_path;
    const bool drop = unprivileged && ::geteuid() == 0;
    if (drop) {
      const fs::path copy = dir_ / fs::path(exe_path).filename();
      fs::copy_file(exe_path, copy, fs::copy_options::overwrite_existing);
      fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
      exe = copy.string();
    }
    s.exe = exe;
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir_.c_str()) != 0) ::_exit(120);
      if (!std::freopen(s.err.c_str(), "w", stderr) || !std::freopen(s.out.c_str(), "w", stdout)) ::_exit(121);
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
    s.pid = pid;
    return s;
  }
  Exit finish(const Started& s) {
    Exit e;
    int st = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      const pid_t r = ::waitpid(s.pid, &st, WNOHANG);
      if (r == s.pid) {
        e.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(s.pid, SIGKILL);
        ::waitpid(s.pid, &st, 0);
        e.status = -2;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    e.err = read_file(s.err);
    e.out = read_file(s.out);
    EXPECT_NE(e.status, 124) << "the user nobody cannot enter " << dir_ << " (set TMPDIR to a folder every user can enter)";
    EXPECT_NE(e.status, 123) << "cannot execute " << s.exe;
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

// Empty names, as a script expanding an unset variable gives them: refused
// like the other options' empty names, with nothing made.
TEST_F(RunnerCli, EmptyPathsAreRefusedBeforeTheRun) {
  const struct {
    const char* runner;
    const char* option;
    const char* says;
  } cases[] = {
      {FW_RUNNER_480, "--eeprom", "--eeprom: no file named (an empty name)"},
      {FW_RUNNER_1024, "--eeprom", "--eeprom: this module has no EEPROM"},
      {FW_RUNNER_1024, "--trace", "--trace: no file named (an empty name)"},
      {FW_RUNNER_480, "--trace", "--trace: no file named (an empty name)"},
      {FW_RUNNER_1024, "--out", "--out: no folder named (an empty name); leave out --out for out/firmware_1024x600/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.runner) + " " + c.option);
    const fs::path out = dir_ / "out";  // also the default folder's parent
    std::vector<std::string> args = {"--quiet", c.option, ""};
    if (c.option != std::string("--out")) args.insert(args.end(), {"--out", out.string()});
    const Exit e = run(c.runner, args);
    EXPECT_EQ(e.status, 2) << e.err;
    EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// The run stores the EEPROM back at its end: a file that may not be written
// is refused before the run and left as it was; a file that is written keeps
// its mode.
TEST_F(RunnerCli, ReadOnlyEepromFilesAreRefusedAndASavedOneKeepsItsMode) {
  const std::string bytes(16, '\x21');
  const struct {
    const char* what;
    fs::perms mode;
    bool unprivileged;  // as a user who does not own the file
  } cases[] = {
      {"no write permission", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, false},
      {"another user's file", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.unprivileged && ::geteuid() != 0) {
      std::printf("'%s' not run: it needs root to run the runner as another user\n", c.what);
      continue;
    }
    const fs::path rom = dir_ / ("rom" + std::to_string(n++) + ".bin");
    write_file(rom, bytes);
    fs::permissions(rom, c.mode);
    const fs::path out = earlier_results("out-" + std::to_string(n));
    fs::permissions(out, fs::perms::all);  // the refusal must come from the file, not the folder
    const Exit e = run(FW_RUNNER_480, {"--quiet", "--out", out.string(), "--eeprom", rom.string()}, c.unprivileged);
    EXPECT_EQ(e.status, 2) << e.err;
    EXPECT_NE(e.err.find("EEPROM image " + rom.string() + " is read-only: the firmware could not store into it"),
              std::string::npos)
        << e.err;
    expect_untouched(out);
    EXPECT_EQ(read_file(rom), bytes);
    EXPECT_EQ(fs::status(rom).permissions(), c.mode);
  }
  // Saved back whole, with the mode it had.
  const fs::path rom = dir_ / "private.bin";
  write_file(rom, bytes);
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(rom, mode);
  const Exit e = run(FW_RUNNER_480, {"--quiet", "--out", (dir_ / "out").string(), "--eeprom", rom.string(), "--script",
                                     script("wait 1 ms\nstop\n").string()});
  ASSERT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(read_file(rom).size(), 256u);
  EXPECT_EQ(fs::status(rom).permissions(), mode);
}

// The trace is emptied when the run opens it: onto one of the run's outputs
// it would be lost, onto its script or EEPROM file those would be. Refused
// before the run, with the earlier results and the file named kept.
TEST_F(RunnerCli, ATraceOntoAFileTheRunWritesOrReadsIsRefusedBeforeTheRun) {
  const struct {
    const char* runner;
    const char* trace;  // relative to the test's folder; "out" is the output folder
    const char* says;
  } cases[] = {
      {FW_RUNNER_1024, "out/final.png", "is the run's own output final.png in"},
      {FW_RUNNER_1024, "out/summary.txt", "is the run's own output summary.txt in"},
      {FW_RUNNER_1024, "out/console.log", "is the run's own output console.log in"},
      {FW_RUNNER_1024, "out/canvas.png", "is the run's own output canvas.png in"},
      {FW_RUNNER_1024, "out/shot.png", "is the run's own output shot.png in"},
      {FW_RUNNER_1024, "out/console.log.part", "is the temporary name of the run's output console.log"},
      {FW_RUNNER_1024, "out/.run.lock", "is the lock file of the output folder"},
      {FW_RUNNER_1024, "./out/../out/final.png", "is the run's own output final.png in"},
      {FW_RUNNER_1024, "alias-of-console-log", "is the run's own output console.log in"},
      {FW_RUNNER_1024, "link-to-a-part", "is the temporary name of the run's output canvas.png"},
      {FW_RUNNER_480, "out/eeprom.bin", "is the run's own output eeprom.bin in"},
      {FW_RUNNER_480, "rom.bin", "is the --eeprom file"},
      {FW_RUNNER_1024, "run.script", "is the run's script: the trace would erase it"},
  };
  write_file(dir_ / "rom.bin", "rom");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trace);
    const fs::path out = earlier_results("out");
    write_file(out / "shot.png", "earlier shot");
    fs::remove(dir_ / "alias-of-console-log");
    fs::create_symlink(out / "console.log", dir_ / "alias-of-console-log");
    // A link to a name not there yet: opening it would create that file.
    fs::remove(dir_ / "link-to-a-part");
    fs::create_symlink("out/canvas.png.part", dir_ / "link-to-a-part");
    const std::string text = "wait key\nsave shot\nstop\n";
    std::vector<std::string> args = {"--quiet", "--out", "out", "--trace", c.trace, "--script", script(text).string()};
    if (c.runner == std::string(FW_RUNNER_480)) args.insert(args.end(), {"--eeprom", "rom.bin"});
    const Exit e = run(c.runner, args);
    EXPECT_EQ(e.status, 2) << e.err;
    EXPECT_NE(e.err.find(std::string("--trace ") + c.trace + " " + c.says), std::string::npos) << e.err;
    expect_untouched(out);
    EXPECT_EQ(read_file(out / "shot.png"), "earlier shot");
    EXPECT_EQ(read_file(dir_ / "rom.bin"), "rom");
    EXPECT_EQ(read_file(dir_ / "run.script"), text);
    EXPECT_FALSE(fs::exists(out / ".run.lock"));
    fs::remove_all(out);
  }
  // A trace of its own beside the outputs is taken.
  const Exit ok = run(FW_RUNNER_1024, {"--quiet", "--out", "out", "--trace", "out/trace.txt", "--script",
                                       script("wait key\nstop\n").string()});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(read_file(dir_ / "out" / "trace.txt").find(" cmd 0x"), std::string::npos);
}

// ------------------------------------------------------------------ one run per output folder

// Two runs at once into one folder: the first holds it until it ends (here
// it waits to open its trace, a pipe nobody reads yet), the second is refused
// naming the folder and changes nothing in it; once the first has ended the
// folder takes a run again.
TEST_F(RunnerCli, ASecondRunIntoAnOutputFolderInUseIsRefusedAndChangesNothingThere) {
  const fs::path out = earlier_results("shared");
  write_file(out / "01-red.png", "earlier red");
  const fs::path fifo = dir_ / "trace.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const Started first = start(FW_RUNNER_1024, {"--quiet", "--out", out.string(), "--trace", fifo.string(), "--script",
                                               script("stop\n").string()},
                              false, "-first");
  const fs::path lock = out / ".run.lock";
  for (int i = 0; i < 600 && !fs::exists(lock); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(fs::exists(lock)) << "the first run did not take its folder: " << read_file(first.err);
  struct stat lock_before {};
  ::stat(lock.c_str(), &lock_before);
  auto listing = [&] {
    std::map<std::string, std::string> files;
    for (const auto& f : fs::directory_iterator(out)) files[f.path().filename().string()] = read_file(f.path());
    return files;
  };
  const auto before = listing();

  for (const char* runner : {FW_RUNNER_1024, FW_RUNNER_480}) {
    const Exit second = run(runner, {"--quiet", "--out", out.string()});
    EXPECT_EQ(second.status, 2) << second.err;
    EXPECT_NE(second.err.find("output folder " + out.string() + " is in use by another run"), std::string::npos)
        << second.err;
    EXPECT_EQ(listing(), before);
    struct stat lock_after {};
    EXPECT_EQ(::stat(lock.c_str(), &lock_after), 0) << "the second run removed the first one's lock";
    EXPECT_EQ(lock_after.st_ino, lock_before.st_ino);
  }

  // Let the first run go on: read its trace until it ends.
  std::atomic<bool> done{false};
  std::thread reader([&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    char buf[4096];
    while (!done) {
      if (fd < 0 || ::read(fd, buf, sizeof buf) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (fd >= 0) ::close(fd);
  });
  const Exit e = finish(first);
  done = true;
  reader.join();
  EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_NE(read_file(out / "summary.txt").find("result: ok"), std::string::npos);
  EXPECT_FALSE(fs::exists(lock)) << "the lock file stays after the run";
  const Exit again = run(FW_RUNNER_1024, {"--quiet", "--out", out.string(), "--script", script("stop\n").string()});
  EXPECT_EQ(again.status, 0) << again.err;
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
  // With a file, with an empty name, and with no name at all.
  const std::vector<std::vector<std::string>> forms = {
      {"--eeprom", (dir_ / "e.bin").string()}, {"--eeprom="}, {"--eeprom"}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.back());
    std::vector<std::string> args = {"--quiet", "--out", out.string()};
    args.insert(args.end(), form.begin(), form.end());
    const Exit e = run(FW_RUNNER_1024, args);
    EXPECT_EQ(e.status, 2) << e.err;
    EXPECT_NE(e.err.find("firmware_1024x600: --eeprom: this module has no EEPROM; only firmware_480x272 keeps an "
                         "EEPROM file"),
              std::string::npos)
        << e.err;
    EXPECT_EQ(e.err.find("not expected"), std::string::npos) << e.err;
    EXPECT_FALSE(fs::exists(out));
  }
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
  // A script that has its 'stop' but waits for a key the touch test never
  // waits for is told so, not to add the 'stop' it has.
  const Exit waits = run(FW_RUNNER_1024, {"--quiet", "--out", out.string(), "--time-limit", "13", "--script",
                                          script("auto-press KEY1\nwait touch-test\nwait key\nstop\n").string()});
  EXPECT_EQ(waits.status, 1) << waits.err;
  EXPECT_NE(waits.err.find("(the script is at wait key (line 3)); the firmware was in its touch test, where it waits "
                           "for no key, so that 'wait key' never ends"),
            std::string::npos)
      << waits.err;
  EXPECT_EQ(waits.err.find("end the script with"), std::string::npos) << waits.err;
  // Cut before the touch test: no such advice.
  const Exit early = run(FW_RUNNER_1024, {"--quiet", "--out", out.string(), "--time-limit", "2", "--script",
                                          script("auto-press KEY1\nwait touch-test\n").string()});
  EXPECT_EQ(early.status, 1) << early.err;
  EXPECT_EQ(early.err.find("touch test"), std::string::npos) << early.err;
}

// A key wait nothing answers: what the script did about it.
TEST_F(RunnerCli, AKeyWaitNothingAnswersSaysWhatTheScriptDid) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"auto-press KEY0\nwait touch-test\nstop\n",
       "the firmware waits for KEY1 at key wait 1 and nothing presses it (the script's auto-press is for KEY0, not "
       "KEY1; the script is at wait touch-test (line 2))"},
      {"wait key\n", "the firmware waits for KEY1 at key wait 1 and nothing presses it (the script has ended)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Exit e = run(FW_RUNNER_1024, {"--out", (dir_ / "out").string(), "--script", script(c.text).string()});
    EXPECT_EQ(e.status, 1) << e.err;
    EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("running firmware_1024x600 with the script " + (dir_ / "run.script").string()),
              std::string::npos)
        << e.err;
  }
}

// A misspelt option is named with the one meant; a word no option takes is
// named as such.
TEST_F(RunnerCli, UnknownArgumentsAreNamedWithTheOptionMeant) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--outt", "x"}, "unknown option '--outt' (did you mean --out?); --help lists the options"},
      {{"--quiet", "--scirpt=a.txt"}, "unknown option '--scirpt' (did you mean --script?)"},
      {{"--no-touhc"}, "unknown option '--no-touhc' (did you mean --no-touch?)"},
      {{"--frobnicate"}, "unknown option '--frobnicate'; --help lists the options"},
      {{"my.txt"}, "'my.txt' is no option"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Exit e = run(FW_RUNNER_1024, c.args);
    EXPECT_EQ(e.status, 2) << e.err;
    EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
    EXPECT_EQ(e.err.find("not expected"), std::string::npos) << e.err;
  }
  // The usage line names the runner, not the path it was started by.
  const Exit help = run(FW_RUNNER_480, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: firmware_480x272 [OPTIONS]"), std::string::npos) << help.out;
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
  // A text file already named .elf is not sent to itself.
  write_file(dir_ / "text.elf", "not a chip image\n");
  const Exit text = run(FW_RUNNER_1024, {"--quiet", "--out", "o", "--elf", "text.elf"});
  EXPECT_EQ(text.status, 2) << text.err;
  EXPECT_NE(text.err.find("text.elf: not an ELF file"), std::string::npos) << text.err;
  EXPECT_EQ(text.err.find("use "), std::string::npos) << text.err;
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
