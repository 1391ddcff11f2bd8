// The program, killed halfway through its first write of an area's records:
// the host writes the region's bytes up to the end of the file's first
// 512-byte block they touch and then the process gets SIGKILL, as when a
// kill lands inside the kernel's write. With --no-guard, the run has no
// guard process, as a run before the guard had none. With --guard-ends,
// nothing is killed halfway: the guard itself is killed as the journal is
// made, before the first write.
//   torn_write_run [--no-guard | --guard-ends] ARGUMENTS...
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "boarddata/board_records.h"
#include "hostfs/host.h"
#include "run/kordelan.h"
#include "support/open_descriptors.h"

namespace {

constexpr size_t kBlockSize = 512;
constexpr char kNoGuard[] = "--no-guard";
constexpr char kGuardEnds[] = "--guard-ends";
constexpr char kJournalName[] = "KORDELAN.JNL";

// Kills and reaps every child of this process: the guard.
void KillChildren() {
  std::ifstream children("/proc/self/task/" + std::to_string(::getpid()) + "/children");
  for (pid_t child; children >> child;) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
}

class TornWriteHost : public kordelan::Host {
 public:
  bool guard_ends = false;

  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
    if (guard_ends && (flags & O_CREAT) != 0 && std::strcmp(name, kJournalName) == 0) {
      KillChildren();
    }
    return Host::OpenAt(dir_fd, name, flags, mode);
  }
  ssize_t PWrite(int fd, const void* buffer, size_t count, off_t offset) override {
    const off_t region = static_cast<off_t>(kordelan::kFileRecordSize);
    const size_t part = kBlockSize - static_cast<size_t>(region) % kBlockSize;
    if (!guard_ends && offset == region && count > part && kordelan::IsOpenOn(fd, ".DIR")) {
      Host::PWrite(fd, buffer, part, offset);
      ::raise(SIGKILL);
    }
    return Host::PWrite(fd, buffer, count, offset);
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  kordelan::Invocation invocation;
  invocation.arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  invocation.guard_writes = true;
  TornWriteHost host;
  if (!invocation.arguments.empty() && invocation.arguments.front() == kNoGuard) {
    invocation.guard_writes = false;
    invocation.arguments.erase(invocation.arguments.begin());
  } else if (!invocation.arguments.empty() && invocation.arguments.front() == kGuardEnds) {
    host.guard_ends = true;
    invocation.arguments.erase(invocation.arguments.begin());
  }
  invocation.host = &host;
  return kordelan::RunKordelan(invocation);
}
