/* A library for LD_PRELOAD that makes flock(2) on a regular file a no-op that
 * succeeds, so that a program run with it takes no lock on its files while it
 * believes it does; on anything else (the data directory's descriptor, which
 * holds the board's own lock) the C library's flock does the work as before.
 * live_board_bench --no-lock runs the program with it to show what an unlocked
 * run does to a live board:
 *   build/bench/live_board_bench build/bench/kordelan --no-lock build/bench/libno_flock_shim.so
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <sys/file.h>
#include <sys/stat.h>

typedef int (*FlockCall)(int fd, int operation);

int flock(int fd, int operation) {
  static FlockCall next_flock;
  struct stat status;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) return 0;
  if (next_flock == NULL) next_flock = (FlockCall)dlsym(RTLD_NEXT, "flock");
  if (next_flock == NULL) {
    errno = ENOSYS;
    return -1;
  }
  return next_flock(fd, operation);
}
