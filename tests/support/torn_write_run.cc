// The program, killed halfway through its first write of an area's records:
// the host writes the region's bytes up to the end of the file's first
// 512-byte block they touch and then the process gets SIGKILL, as when a
// kill lands inside the kernel's write. With --no-guard, the run has no
// guard process, as a run before the guard had none.
//   torn_write_run [--no-guard] ARGUMENTS...
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "boarddata/board_records.h"
#include "hostfs/host.h"
#include "run/kordelan.h"

namespace {

constexpr size_t kBlockSize = 512;
constexpr char kNoGuard[] = "--no-guard";

// True iff `fd` is open on a file whose name ends in ".DIR".
bool IsDatabase(int fd) {
  char target[4096];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  return length > 4 && std::memcmp(target + length - 4, ".DIR", 4) == 0;
}

class TornWriteHost : public kordelan::Host {
 public:
  ssize_t PWrite(int fd, const void* buffer, size_t count, off_t offset) override {
    const off_t region = static_cast<off_t>(kordelan::kFileRecordSize);
    const size_t part = kBlockSize - static_cast<size_t>(region) % kBlockSize;
    if (offset == region && count > part && IsDatabase(fd)) {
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
  if (!invocation.arguments.empty() && invocation.arguments.front() == kNoGuard) {
    invocation.guard_writes = false;
    invocation.arguments.erase(invocation.arguments.begin());
  }
  TornWriteHost host;
  invocation.host = &host;
  return kordelan::RunKordelan(invocation);
}
