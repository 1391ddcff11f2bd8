// A channel table over a fresh temporary directory, for the channel and
// record tests.
#ifndef RUNTIME_CHANNEL_TEST_H_
#define RUNTIME_CHANNEL_TEST_H_

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "hostfs/conditions.h"
#include "hostfs/host_names.h"
#include "runtime/channel.h"
#include "runtime/text_store.h"
#include "support/condition_of.h"
#include "support/environment.h"

namespace kordelan {

// Members are initialized in declaration order, and the later ones need the earlier: fd_ opens the
// directory root_ names, names takes fd_, and io takes console_ and the addresses of names and
// store. Reordering them can pass on a value not yet set.
class ChannelBench {
 public:
  explicit ChannelBench(Host* host = &RealHost())
      : root_(MakeRoot()),
        fd_(::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
        console_(::memfd_create("console", MFD_CLOEXEC)),
        names(host, fd_, MakeEnvironment({})),
        io(host, &names, &store, console_) {}
  ~ChannelBench() {
    // Channels are closed while the directory and both descriptors still exist. A RunEnded must
    // not get out, since an exception leaving a destructor terminates the process.
    try {
      CloseAllChannels(io);
    } catch (const RunEnded&) {
    }
    ::close(fd_);
    ::close(console_);
    std::filesystem::remove_all(root_);
  }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(root_ + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  std::string Read(const std::string& name) const {
    std::ifstream in(root_ + "/" + name, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
  std::string Console() const {
    // Seeking to the end gives the size and leaves the offset there, so later writes through
    // console_ still append; pread does not move it.
    std::string bytes(static_cast<size_t>(::lseek(console_, 0, SEEK_END)), '\0');
    ::pread(console_, bytes.data(), bytes.size(), 0);
    return bytes;
  }
  // The condition an operation ends the run with, or the tolerated one it
  // returns.
  template <typename Operation>
  int ConditionOf(Operation&& operation) {
    // Qualified, because the plain name would find this member and recurse without end.
    return kordelan::ConditionOf(std::forward<Operation>(operation));
  }

 private:
  static std::string MakeRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "channel-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real directory name.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }

  std::string root_;
  int fd_;
  int console_;

 public:
  TextStore store;
  HostNames names;
  Channels io;
};

}  // namespace kordelan

#endif  // RUNTIME_CHANNEL_TEST_H_
