// The content search of --duplicates alone, on the files named in a list
// (one path per line): each file's directory is a place, each length that
// two places share is hashed and compared as the program does it, on N
// threads. Prints the groups and the files left out, so that runs can be
// checked against each other; timed beside xxhsum over the same list.
//   duplicates_bench LIST THREADS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "hostfs/same_content.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: duplicates_bench LIST THREADS\n");
    return 2;
  }
  std::ifstream list(argv[1]);
  const int threads = std::atoi(argv[2]);
  std::map<std::string, int> directories;  // path -> descriptor
  std::map<int, uint32_t> places;
  std::vector<kordelan::ContentCandidate> candidates;
  for (std::string path; std::getline(list, path);) {
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto found = directories.find(directory);
    if (found == directories.end()) {
      int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) {
        std::perror(directory.c_str());
        return 1;
      }
      found = directories.emplace(directory, fd).first;
      places.emplace(fd, static_cast<uint32_t>(places.size()));
    }
    struct stat info;
    if (::fstatat(found->second, name.c_str(), &info, 0) != 0)
      continue;  // as a listing leaves it out
    candidates.push_back({found->second, name, info.st_size, places[found->second]});
  }
  kordelan::ContentSearch search;
  search.threads = threads;
  const kordelan::SameContent same =
      kordelan::FindSameContent(kordelan::RealHost(), candidates, search);
  size_t grouped = 0;
  for (const auto& group : same.groups) grouped += group.size();
  std::printf("%zu candidates, %zu groups of %zu files, %zu left out\n", candidates.size(),
              same.groups.size(), grouped, same.left_out.size());
  for (const auto& [path, fd] : directories) ::close(fd);
  return 0;
}
