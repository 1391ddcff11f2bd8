// The content search of --duplicates alone, on the files of a list of
// "LENGTH PATH" lines (as find -printf '%s %p\n' writes them): each file's
// directory is a place, and each length that two places share is hashed
// and compared as the program does it, on N threads. The lengths come from
// the list, as the program has them from its listing, so that the files
// are opened first by the search itself, as xxhsum opens them. Prints the
// groups and the files left out, so that runs can be checked.
//   duplicates_bench LIST THREADS
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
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
  std::map<std::string, uint32_t> places;  // directory -> place
  std::vector<kordelan::ContentCandidate> candidates;
  for (std::string line; std::getline(list, line);) {
    std::istringstream fields(line);
    int64_t length = 0;
    std::string path;
    if (!(fields >> length >> path)) continue;
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
    auto place = places.emplace(directory, static_cast<uint32_t>(places.size())).first;
    candidates.push_back({AT_FDCWD, path, length, place->second});
  }
  kordelan::ContentSearch search;
  search.threads = threads;
  const kordelan::SameContent same =
      kordelan::FindSameContent(kordelan::RealHost(), candidates, search);
  size_t grouped = 0;
  for (const auto& group : same.groups) grouped += group.size();
  std::printf("%zu candidates, %zu groups of %zu files, %zu left out\n", candidates.size(),
              same.groups.size(), grouped, same.left_out.size());
  return 0;
}
