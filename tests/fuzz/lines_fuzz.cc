// Fuzzes line reading: the lines read through an input channel, in its
// small buffer, must equal the lines a plain reading of the whole input
// gives, whatever the bytes and wherever the buffer boundaries fall.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostfs/conditions.h"
#include "hostfs/host_names.h"
#include "runtime/channel.h"
#include "runtime/records.h"

namespace {

namespace fs = std::filesystem;

// The lines of `bytes` read as a whole: NULs dropped first; a CR ends a
// line (an LF right after it goes with it) unless it follows a lone LF of
// the same line; a Ctrl-Z or the end ends the input.
std::vector<std::string> PlainLines(const std::string& bytes) {
  std::string kept;
  for (char c : bytes) {
    if (c == '\x1a') break;
    if (c != '\0') kept += c;
  }
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < kept.size()) {
    std::string line;
    bool after_lone_lf = false;
    while (at < kept.size()) {
      char c = kept[at++];
      if (c == '\r' && !after_lone_lf) {
        if (at < kept.size() && kept[at] == '\n') ++at;
        break;
      }
      after_lone_lf = c == '\n';
      line += c;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "kordelan-lines-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  static int working_fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(root / "LINES.TXT", std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  kordelan::TextStore store;
  kordelan::HostNames names(&kordelan::RealHost(), working_fd,
                            [](const std::string&) { return std::optional<std::string>(); });
  kordelan::Channels io(&kordelan::RealHost(), &names, &store, -1);
  std::vector<std::string> lines;
  try {
    kordelan::OpenChannel(io, "I", 1, "LINES.TXT");
    while (!kordelan::AtEndOfFile(io, 1)) lines.push_back(kordelan::ReadLine(io, 1));
    kordelan::CloseAllChannels(io);
  } catch (const kordelan::RunEnded&) {
    std::abort();  // inputs here are far below the line limit
  }
  if (lines != PlainLines(bytes)) std::abort();
  return 0;
}
