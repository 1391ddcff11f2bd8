// Runs a command and writes its wall time, user and system CPU time (seconds)
// and peak resident set (KiB) to a file, as one line "WALL USER SYS RSS": the
// same line `/usr/bin/time -f "%e %U %S %M"` writes, for hosts without it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kExecFailed = 127;

double Seconds(const struct timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

double Now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[1], "-o") != 0) {
    std::fprintf(stderr, "usage: bench_time -o FILE COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const char* out_path = argv[2];
  double start = Now();
  pid_t child = fork();
  if (child < 0) {
    std::perror("bench_time: fork");
    return 1;
  }
  if (child == 0) {
    execvp(argv[3], argv + 3);
    std::fprintf(stderr, "bench_time: %s: %s\n", argv[3], std::strerror(errno));
    _exit(kExecFailed);
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("bench_time: wait4");
      return 1;
    }
  }
  double wall = Now() - start;
  std::FILE* out = std::fopen(out_path, "w");
  if (out == nullptr) {
    std::perror(out_path);
    return 1;
  }
  std::fprintf(out, "%.3f %.3f %.3f %ld\n", wall, Seconds(usage.ru_utime), Seconds(usage.ru_stime),
               usage.ru_maxrss);
  std::fclose(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
