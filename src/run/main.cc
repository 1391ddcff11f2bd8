// The program's entry: prepares the process and runs Kordelan once.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "hostfs/speed_switches.h"
#include "hostfs/stop_signals.h"
#include "run/kordelan.h"

namespace {

// Freed memory the allocator keeps for the next area rather than hand back:
// every area allocates its tables, regions and listing again, and memory
// handed back and asked for anew costs a page fault per page each time.
constexpr int kKeptFreeBytes = 64 << 20;
constexpr int kLargestHeapBlock = 32 << 20;  // larger blocks are mapped alone
// The time zone the C library takes without TZ, named so that it is read
// once: without TZ it looks at the file again at every mktime, which the
// archive library makes for each member's date, each time under one lock
// all threads wait for.
constexpr char kTimeZoneVariable[] = "TZ";
constexpr char kDefaultTimeZone[] = ":/etc/localtime";

}  // namespace

int main(int argc, char** argv) {
  if (kordelan::IsTrickOn(kordelan::SpeedTrick::KeptFreeMemory)) {
    ::mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
    ::mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
  }
  ::setenv(kTimeZoneVariable, kDefaultTimeZone, /*overwrite=*/0);
  ::tzset();
  // A console that goes away must not kill the run: writes then fail.
  ::signal(SIGPIPE, SIG_IGN);
  // Keep descriptors 0 to 2 taken, so that no file the run opens can stand
  // in for the console.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1) ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  }
  kordelan::Invocation invocation;
  invocation.arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  invocation.environment = [](const std::string& name) -> std::optional<std::string> {
    const char* value = ::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  invocation.guard_writes = true;
  kordelan::InstallStopHandlers();
  int exit_code = kordelan::RunKordelan(invocation);
  if (exit_code > kordelan::kStoppedBySignal) {
    // Every file is whole: end as the signal would have, so that a shell or
    // a scheduler sees that the run was interrupted.
    int signal = exit_code - kordelan::kStoppedBySignal;
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  }
  return exit_code;
}
