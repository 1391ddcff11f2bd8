// instance.dat read whole, each record's flags looked at.
#include "boarddata/board_nodes.h"

#include <cstdint>

#include "hostfs/host_peek.h"

namespace kordelan {

namespace {

constexpr char kInstanceFile[] = "INSTANCE.DAT";  // found in any case
constexpr size_t kInstanceRecordSize = 100;
constexpr size_t kFlagsOffset = 4;  // uint16, little-endian
constexpr uint16_t kUserOnline = 0x0001;
constexpr int64_t kInstanceLimit = 1 << 20;

}  // namespace

std::vector<int> NodesWithUserOnline(RunContext& run, const std::string& data_path) {
  std::vector<int> nodes;
  std::optional<PeekedFile> file =
      PeekFile(*run.host, run.names, data_path + kInstanceFile, kInstanceLimit);
  // A file that yields no bytes gives the same empty list as one with no user online, so callers
  // cannot tell the two apart.
  if (!file || !file->bytes) return nodes;
  const std::string& bytes = *file->bytes;
  // Record 0 is skipped, and a trailing partial record is ignored: 250 bytes hold records 0 and 1
  // whole, so only node 1 is looked at.
  for (size_t node = 1; (node + 1) * kInstanceRecordSize <= bytes.size(); ++node) {
    const size_t at = node * kInstanceRecordSize + kFlagsOffset;
    // Without the unsigned casts, a low byte of 0x80 or more could sign-extend into the high byte.
    const uint16_t flags = static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
    if ((flags & kUserOnline) != 0) nodes.push_back(static_cast<int>(node));
  }
  return nodes;
}

}  // namespace kordelan
