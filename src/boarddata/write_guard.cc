// The guard process and the run's side of it. They talk over a socket pair
// of packets, one way: a hold carries the two descriptors (SCM_RIGHTS) and
// the entry's offset, a release nothing. Nothing is answered: descriptors
// in flight keep their files open, and their lock, until the guard takes
// them, even when the run is gone by then; a hold sent to a guard that has
// ended fails at once. The run's end closing is the guard's cue: with
// nothing held it ends at once, else it first finishes the entry as a
// recovery would (journal_target.h), into the same file whose length and
// region are what the entry's write could have left.
#include "boarddata/write_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "boarddata/journal_entry.h"
#include "boarddata/journal_format.h"
#include "boarddata/journal_target.h"
#include "hostfs/host.h"
#include "hostfs/host_transfer.h"
#include "runtime/coding.h"

namespace kordelan {

namespace {

enum class Word : unsigned char { Hold = 1, Release = 2 };
constexpr size_t kHoldSize = 1 + 8;  // the word and the entry's offset
constexpr int kHeldDescriptors = 2;  // the .DIR's and the journal's
constexpr int kGuardSocket = 3;      // the guard's end, once it has closed the rest
constexpr size_t kMostEntryBytes = 64 << 20;
constexpr char kGuardEnded[] =
    "ERROR - The process that keeps the board's files locked has ended!  Exiting...\r\n";

// One packet between the run and its guard: the word and the entry's
// offset, with room for the two descriptors.
struct Packet {
  unsigned char message[kHoldSize] = {};
  alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * kHeldDescriptors)] = {};
  iovec part{};
  msghdr header{};

  Packet() {
    part = {message, sizeof message};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
  }
  Packet(const Packet&) = delete;
  Packet& operator=(const Packet&) = delete;
};

// Up to `count` bytes at `offset` of `fd`, as far as they can be read.
std::string ReadAt(int fd, uint64_t offset, size_t count) {
  std::string bytes(count, '\0');
  size_t got = 0;
  ReadAllAt(RealHost(), fd, bytes.data(), count, static_cast<int64_t>(offset), &got);
  bytes.resize(got);
  return bytes;
}

bool Flush(int fd) {
  return RetryInterrupted([&] { return RealHost().FDataSync(fd); }) == 0;
}

// Finishes the entry at `entry_offset` of the journal on `journal_fd` into
// the file on `database_fd` (its new bytes, and its new length for an entry
// that changes it) and retires it, when the file is the entry's target as
// the entry saw it; otherwise leaves both for the next run.
void FinishEntry(int database_fd, int journal_fd, uint64_t entry_offset) {
  struct stat journal_info;
  if (::fstat(journal_fd, &journal_info) != 0 ||
      static_cast<uint64_t>(journal_info.st_size) <= entry_offset) {
    return;
  }
  const size_t rest =
      static_cast<size_t>(std::min<uint64_t>(journal_info.st_size - entry_offset, kMostEntryBytes));
  JournalContent content = DecodeJournal(ReadAt(journal_fd, entry_offset, rest));
  if (content.entries.empty()) return;  // retired already, or never whole
  const JournalEntry& entry = content.entries.front();
  TargetNow now;
  if (ReadTargetNow(RealHost(), database_fd, entry, &now) != 0 || !MayFinishOn(entry, now)) return;
  const char* call = "";
  if (FinishTarget(RealHost(), database_fd, entry, now, &call) != 0) return;
  static constexpr char kEndMark[kJournalEndMarkWidth] = {};
  if (WriteAllAt(RealHost(), journal_fd, kEndMark, sizeof kEndMark,
                 static_cast<int64_t>(entry_offset)) == 0) {
    Flush(journal_fd);
  }
}

// Moves the guard's end to kGuardSocket and closes every other descriptor
// but 0 to 2, which go to /dev/null: a reader of the run's console sees its
// end when the run ends, whatever the guard still does.
void KeepOnlySocket(int socket) {
  if (socket != kGuardSocket) {
    ::dup2(socket, kGuardSocket);
    ::close(socket);
  }
  ::close_range(kGuardSocket + 1, ~0U, 0);
  int null = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd < kGuardSocket; ++fd) {
    if (null >= 0 && null != fd) ::dup2(null, fd);
  }
  if (null >= kGuardSocket + 1) ::close(null);
}

void CloseHeld(int held[kHeldDescriptors]) {
  for (int i = 0; i < kHeldDescriptors; ++i) {
    if (held[i] >= 0) ::close(held[i]);
    held[i] = -1;
  }
}

[[noreturn]] void GuardMain(int socket) {
  ::setsid();  // a Ctrl-C or a hang-up of the run's terminal does not reach it
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, SIG_IGN);
  KeepOnlySocket(socket);
  int held[kHeldDescriptors] = {-1, -1};
  uint64_t entry_offset = 0;
  for (;;) {
    Packet packet;
    const unsigned char* message = packet.message;
    msghdr& header = packet.header;
    ssize_t n = ::recvmsg(kGuardSocket, &header, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the run has ended
    if (static_cast<Word>(message[0]) == Word::Release) {
      CloseHeld(held);
      continue;
    }
    CloseHeld(held);
    cmsghdr* rights = CMSG_FIRSTHDR(&header);
    const bool whole = n == static_cast<ssize_t>(kHoldSize) &&
                       (header.msg_flags & MSG_CTRUNC) == 0 && rights != nullptr &&
                       rights->cmsg_type == SCM_RIGHTS &&
                       rights->cmsg_len == CMSG_LEN(sizeof(int) * kHeldDescriptors);
    if (rights != nullptr && rights->cmsg_type == SCM_RIGHTS) {
      const size_t count = (rights->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      int received[kHeldDescriptors] = {-1, -1};
      std::memcpy(received, CMSG_DATA(rights),
                  sizeof(int) * std::min<size_t>(count, kHeldDescriptors));
      for (int i = 0; i < kHeldDescriptors; ++i) held[i] = received[i];
    }
    // One it cannot hold ends it: the run's next hold then fails, and the
    // run stops before that write.
    if (!whole) _exit(1);
    entry_offset = ReadUint64(message + 1);
  }
  if (held[0] >= 0) FinishEntry(held[0], held[1], entry_offset);
  _exit(0);  // its descriptors close, and the lock goes with the last of them
}

}  // namespace

WriteGuard::~WriteGuard() {
  if (socket_ >= 0) ::close(socket_);
  if (pid_ > 0) ::waitpid(pid_, nullptr, WNOHANG);  // reaped now if done; else by init
}

bool WriteGuard::Start() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  if (pid == 0) {
    ::close(ends[0]);
    GuardMain(ends[1]);
  }
  ::close(ends[1]);
  socket_ = ends[0];
  pid_ = pid;
  return true;
}

bool WriteGuard::Hold(int database_fd, int journal_fd, uint64_t entry_offset) {
  if (socket_ < 0) return false;
  Packet packet;
  packet.message[0] = static_cast<unsigned char>(Word::Hold);
  WriteUint64(packet.message + 1, entry_offset);
  msghdr& header = packet.header;
  cmsghdr* rights = CMSG_FIRSTHDR(&header);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int) * kHeldDescriptors);
  const int descriptors[kHeldDescriptors] = {database_fd, journal_fd};
  std::memcpy(CMSG_DATA(rights), descriptors, sizeof descriptors);
  ssize_t sent;
  do sent = ::sendmsg(socket_, &header, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  if (sent == static_cast<ssize_t>(kHoldSize)) return true;
  ::close(socket_);  // the guard is gone: nothing more is written
  socket_ = -1;
  return false;
}

std::string GuardEndedLine() { return kGuardEnded; }

void WriteGuard::Release() {
  if (socket_ < 0) return;
  const unsigned char release = static_cast<unsigned char>(Word::Release);
  ssize_t sent;
  do sent = ::send(socket_, &release, 1, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
}

}  // namespace kordelan
