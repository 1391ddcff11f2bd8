// Listing a host directory's regular files: its entry names, then each
// entry's type and identity asked of the host one by one, a symbolic link
// followed to what it names, as opening the file would.
#include "hostfs/directory_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "hostfs/host_transfer.h"

namespace kordelan {

namespace {

// True iff a stat of an entry failing with `error` says only that the entry
// names no file (it vanished, or is a dangling or looping link).
bool NamesNoFile(int error) { return error == ENOENT || error == ELOOP; }

}  // namespace

int ListRegularFiles(Host& host, int dir_fd, DirectoryFiles* out) {
  *out = DirectoryFiles{};
  struct stat info;
  int result = RetryInterrupted([&] { return host.FStat(dir_fd, &info); });
  if (result < 0) return result;
  out->identity = {info.st_dev, info.st_ino};
  std::vector<std::string> names;
  result = RetryInterrupted([&] { return host.ReadDirectory(dir_fd, &names, nullptr); });
  if (result < 0) return result;
  std::sort(names.begin(), names.end());
  for (std::string& name : names) {
    result = RetryInterrupted([&] { return host.FStatAt(dir_fd, name.c_str(), &info, 0); });
    if (result < 0 && NamesNoFile(-result)) continue;
    if (result < 0) return result;
    if (!S_ISREG(info.st_mode)) continue;
    out->files.push_back({std::move(name), {info.st_dev, info.st_ino}, info.st_size});
  }
  return 0;
}

int ListRegularFileNames(Host& host, int dir_fd, DirectoryFiles* out) {
  *out = DirectoryFiles{};
  struct stat info;
  int result = RetryInterrupted([&] { return host.FStat(dir_fd, &info); });
  if (result < 0) return result;
  out->identity = {info.st_dev, info.st_ino};
  std::vector<std::string> names;
  std::vector<bool> regular;
  result = RetryInterrupted([&] { return host.ReadDirectory(dir_fd, &names, &regular); });
  if (result < 0) return result;
  std::vector<size_t> order(names.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
  for (size_t i : order) {
    if (!regular[i]) {
      result = RetryInterrupted([&] { return host.FStatAt(dir_fd, names[i].c_str(), &info, 0); });
      if (result < 0 && NamesNoFile(-result)) continue;
      if (result < 0) return result;
      if (!S_ISREG(info.st_mode)) continue;
    }
    out->files.push_back({std::move(names[i]), {}, 0});
  }
  return 0;
}

}  // namespace kordelan
