// The operating-system hooks the C library expects, for a board with no
// operating system. printf does not come through here: it is our own
// (retarget.cpp) and writes straight to the console's fputc, so these exist
// only so that whatever part of the C library is linked finds them. None of
// them has anything to do; each reports failure the way the library expects.
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

// The heap section of the linker script.
extern "C" char __heap_start[], __heap_end[];

extern "C" {

// Grows the program break inside the heap section only; beyond it the
// request fails instead of running into the stack.
void* _sbrk(ptrdiff_t incr) {
  static char* brk = __heap_start;
  char* const old = brk;
  if (incr > __heap_end - old || incr < __heap_start - old) {
    errno = ENOMEM;
    return reinterpret_cast<void*>(-1);
  }
  brk = old + incr;
  return old;
}

__attribute__((noreturn)) void _exit(int status) {
  (void)status;
  for (;;) {
  }
}

int _write(int file, const char* ptr, int len) {
  (void)file;
  (void)ptr;
  (void)len;
  errno = ENOSYS;
  return -1;
}

int _read(int file, char* ptr, int len) {
  (void)file;
  (void)ptr;
  (void)len;
  return 0;  // end of file
}

int _close(int file) {
  (void)file;
  errno = EBADF;
  return -1;
}

int _fstat(int file, struct stat* st) {
  (void)file;
  st->st_mode = S_IFCHR;
  return 0;
}

int _isatty(int file) {
  (void)file;
  return 1;
}

int _lseek(int file, int offset, int whence) {
  (void)file;
  (void)offset;
  (void)whence;
  return 0;
}

int _kill(int pid, int sig) {
  (void)pid;
  (void)sig;
  errno = EINVAL;
  return -1;
}

int _getpid(void) { return 1; }

}  // extern "C"
