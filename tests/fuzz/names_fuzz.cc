// Fuzzes the expansion of DOS names and their lookup on the host: any name
// expands to a well-formed path or is refused with its condition, and
// opening it for reading on a small tree never crashes or leaks.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "hostfs/conditions.h"
#include "hostfs/host_names.h"

namespace {

namespace fs = std::filesystem;

const std::set<int> kExpandConditions = {kordelan::kBadFileNameOrNumber, kordelan::kBadFileName,
                                         kordelan::kDeviceUnavailable};

struct Tree {
  Tree() {
    std::string pattern = (fs::temp_directory_path() / "kordelan-names-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    fs::create_directories(root / "board" / "data");
    fs::create_directories(root / "Long Directory Name");
    for (const char* name :
         {"board/chain.txt", "board/CHAIN.TXT", "board/data/dirs.dat", "board/Readme.txt",
          "board/readme.txt", "board/a", "Long Directory Name/file.text"}) {
      std::ofstream(root / name) << name;
    }
    working_fd = ::open((root / "board").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  fs::path root;
  int working_fd;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tree tree;
  std::string name(reinterpret_cast<const char*>(data), size);
  kordelan::HostNames names(&kordelan::RealHost(), tree.working_fd,
                            [](const std::string& variable) -> std::optional<std::string> {
                              if (variable == "KORDELAN_DRIVE_C") return tree.root.string();
                              if (variable == "KORDELAN_DRIVE_D")
                                return (tree.root / "board").string();
                              return std::nullopt;
                            });
  kordelan::ExpandedPath path;
  int condition = names.ExpandPath(name, &path).condition;
  if (condition != 0) {
    if (!kExpandConditions.count(condition)) std::abort();
    return 0;
  }
  if (path.text.size() > 129 || path.text.size() < 3 || path.text[1] != ':') std::abort();
  for (char c : path.text) {
    if (c >= 'a' && c <= 'z') std::abort();  // expanded names are in capitals
  }
  kordelan::OpenedFile opened;
  if (!names.OpenFile(path, kordelan::OpenPurpose::Read, &opened)) {
    if (opened.fd < 0) std::abort();
    ::close(opened.fd);
  }
  return 0;
}
