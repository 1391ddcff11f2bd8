// The input format of the whole-run fuzz target, shared by the target and
// the seed generator: a sequence of chunks, each a tag byte, a 16-bit
// little-endian length and that many bytes.
#ifndef TESTS_FUZZ_FUZZ_BOARD_H_
#define TESTS_FUZZ_FUZZ_BOARD_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kordelan::fuzzing {

enum Tag : uint8_t {
  kCommandTag = 0,    // the command-line tail (one word)
  kVariableTag = 1,   // the value of KORDELAN
  kChainTag = 2,      // CHAIN.TXT, whole
  kAreaListTag = 3,   // DATA/DIRS.DAT, whole
  kDatabaseTag = 4,   // a name length byte, the name, then the .DIR bytes
  kListTag = 5,       // LIST.TXT
  kSizedFileTag = 6,  // a name length byte, the name, then the file's bytes
  kReportTag = 7,     // present: "/R=REPORT.OUT" is added to the command
};

struct Chunk {
  uint8_t tag;
  std::string bytes;
};

inline std::vector<Chunk> SplitChunks(const uint8_t* data, size_t size) {
  std::vector<Chunk> chunks;
  size_t at = 0;
  while (at + 3 <= size) {
    uint8_t tag = data[at];
    size_t length = data[at + 1] | (static_cast<size_t>(data[at + 2]) << 8);
    at += 3;
    length = std::min(length, size - at);
    chunks.push_back({tag, std::string(reinterpret_cast<const char*>(data) + at, length)});
    at += length;
  }
  return chunks;
}

inline std::string JoinChunks(const std::vector<Chunk>& chunks) {
  std::string bytes;
  for (const Chunk& c : chunks) {
    bytes += static_cast<char>(c.tag);
    bytes += static_cast<char>(c.bytes.size() & 0xFF);
    bytes += static_cast<char>(c.bytes.size() >> 8);
    bytes += c.bytes;
  }
  return bytes;
}

}  // namespace kordelan::fuzzing

#endif  // TESTS_FUZZ_FUZZ_BOARD_H_
