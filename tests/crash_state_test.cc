// Power losses, enumerated. A maintenance run's creates, writes, truncates,
// flushes and unlinks are recorded through the host seam; for every prefix
// of them, every state a power loss could leave is built file by file, the
// next run recovers it, and every .DIR must then hold its old records or its
// new ones, whole.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "board_writes.h"
#include "boarddata/small_board_file.h"
#include "maintenance/record_region.h"

namespace kordelan::testing {
namespace {

constexpr size_t kSectorSize = 512;  // what a power loss keeps or loses whole
constexpr char kDataDirectory[] = "DATA";

struct Op {
  enum Kind { Create, Write, Truncate, Flush, Unlink } kind;
  std::string path;  // relative to the board's root; "" is the root itself
  int64_t offset = 0;
  std::string bytes;
  int64_t length = 0;
};

std::string Join(const std::string& directory, const std::string& name) {
  if (name == ".") return directory;
  return directory.empty() ? name : directory + "/" + name;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// Passes every call to the real host and notes, by path, what changes the
// files of the data directory or makes them durable.
class RecordingHost : public Host {
 public:
  explicit RecordingHost(std::string root) : root_(std::move(root)) {}

  std::vector<Op> ops;

  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
    int fd = Host::OpenAt(dir_fd, name, flags, mode);
    if (fd < 0) return fd;
    std::string path =
        dir_fd == AT_FDCWD ? (name == root_ ? "" : std::string(name)) : Join(paths_[dir_fd], name);
    paths_[fd] = path;
    if ((flags & O_CREAT) != 0) Note({Op::Create, path, 0, "", 0});
    return fd;
  }
  int Close(int fd) override {
    paths_.erase(fd);
    return Host::Close(fd);
  }
  ssize_t PWrite(int fd, const void* buffer, size_t count, off_t offset) override {
    ssize_t done = Host::PWrite(fd, buffer, count, offset);
    if (done > 0 && paths_.count(fd)) {
      Note({Op::Write, paths_[fd], offset,
            std::string(static_cast<const char*>(buffer), static_cast<size_t>(done)), 0});
    }
    return done;
  }
  int FTruncate(int fd, off_t length) override {
    int result = Host::FTruncate(fd, length);
    if (result == 0 && paths_.count(fd)) Note({Op::Truncate, paths_[fd], 0, "", length});
    return result;
  }
  int FDataSync(int fd) override {
    int result = Host::FDataSync(fd);
    if (result == 0 && paths_.count(fd)) Note({Op::Flush, paths_[fd], 0, "", 0});
    return result;
  }
  int UnlinkAt(int dir_fd, const char* name) override {
    int result = Host::UnlinkAt(dir_fd, name);
    if (result == 0) Note({Op::Unlink, Join(paths_[dir_fd], name), 0, "", 0});
    return result;
  }

 private:
  void Note(Op op) {
    if (op.path.rfind(kDataDirectory, 0) == 0) ops.push_back(std::move(op));
  }

  std::string root_;
  std::map<int, std::string> paths_;
};

void ApplyWrite(std::string* content, int64_t offset, const std::string& bytes) {
  size_t end = static_cast<size_t>(offset) + bytes.size();
  if (content->size() < end) content->resize(end, '\0');
  content->replace(static_cast<size_t>(offset), bytes.size(), bytes);
}

// The ways a write that was never flushed can be found after a power loss:
// not at all, whole, or cut at a sector boundary (its first part or its
// last part written).
std::vector<std::optional<Op>> WriteOutcomes(const Op& write) {
  std::vector<std::optional<Op>> outcomes = {std::nullopt, write};
  int64_t end = write.offset + static_cast<int64_t>(write.bytes.size());
  for (int64_t cut = (write.offset / kSectorSize + 1) * kSectorSize; cut < end;
       cut += kSectorSize) {
    size_t head = static_cast<size_t>(cut - write.offset);
    outcomes.push_back(Op{Op::Write, write.path, write.offset, write.bytes.substr(0, head), 0});
    outcomes.push_back(Op{Op::Write, write.path, cut, write.bytes.substr(head), 0});
  }
  return outcomes;
}

// A file as a power loss may leave it: its durable content and the ways each
// later change may have come out.
struct FileFate {
  std::string path;
  std::optional<std::string> durable;  // none: the file is not there
  bool may_be_missing = false;         // its directory entry was never flushed
  std::vector<std::vector<std::optional<Op>>> pending;
};

// Every file's fate after the first `prefix` recorded operations.
std::vector<FileFate> FatesAfter(const std::vector<Op>& ops, size_t prefix,
                                 const std::map<std::string, std::string>& initial) {
  std::map<std::string, FileFate> fates;
  for (const auto& [path, content] : initial) fates[path] = {path, content, false, {}};
  auto flushed_after = [&](const std::string& path, size_t at) {
    for (size_t i = at + 1; i < prefix; ++i) {
      if (ops[i].kind == Op::Flush && ops[i].path == path) return true;
    }
    return false;
  };
  for (size_t i = 0; i < prefix; ++i) {
    const Op& op = ops[i];
    if (op.kind == Op::Flush) continue;
    FileFate& fate =
        fates.try_emplace(op.path, FileFate{op.path, std::nullopt, false, {}}).first->second;
    bool durable = op.kind == Op::Create || op.kind == Op::Unlink
                       ? flushed_after(DirectoryOf(op.path), i)
                       : flushed_after(op.path, i);
    switch (op.kind) {
      case Op::Create:
        if (!fate.durable) fate.durable = "";
        fate.may_be_missing = !durable;
        break;
      case Op::Unlink:
        if (durable) {
          fate.durable.reset();
          fate.pending.clear();
        }
        fate.may_be_missing = true;
        break;
      case Op::Write:
        if (durable && fate.pending.empty()) {
          ApplyWrite(&*fate.durable, op.offset, op.bytes);
        } else {
          fate.pending.push_back(WriteOutcomes(op));
        }
        break;
      case Op::Truncate:
        if (durable && fate.pending.empty()) {
          fate.durable->resize(static_cast<size_t>(op.length), '\0');
        } else {
          fate.pending.push_back({std::nullopt, op});
        }
        break;
      case Op::Flush: break;
    }
  }
  std::vector<FileFate> result;
  for (auto& [path, fate] : fates) result.push_back(std::move(fate));
  return result;
}

// Calls `visit` with every content one file's fate allows (none: missing).
void ForEachContent(const FileFate& fate,
                    const std::function<void(const std::optional<std::string>&)>& visit) {
  if (fate.may_be_missing) visit(std::nullopt);
  if (!fate.durable) return;
  std::function<void(size_t, std::string)> choose = [&](size_t k, std::string content) {
    if (k == fate.pending.size()) return visit(content);
    for (const std::optional<Op>& outcome : fate.pending[k]) {
      std::string next = content;
      if (outcome && outcome->kind == Op::Write) ApplyWrite(&next, outcome->offset, outcome->bytes);
      if (outcome && outcome->kind == Op::Truncate)
        next.resize(static_cast<size_t>(outcome->length));
      choose(k + 1, next);
    }
  };
  choose(0, *fate.durable);
}

using State = std::map<std::string, std::optional<std::string>>;

// Every combination of the files' possible contents.
std::vector<State> StatesOf(const std::vector<FileFate>& fates) {
  std::vector<State> states = {State{}};
  for (const FileFate& fate : fates) {
    std::vector<State> grown;
    ForEachContent(fate, [&](const std::optional<std::string>& content) {
      for (const State& state : states) {
        State next = state;
        next[fate.path] = content;
        grown.push_back(std::move(next));
      }
    });
    states = std::move(grown);
  }
  return states;
}

const std::vector<Area> kAreas = {{"Uploads", "A"}, {"Games", "B"}};

std::map<std::string, std::vector<FileRecord>> Databases() {
  // A's five records span two of the file's sectors; B's three fit in one.
  return {{"A",
           {Record("E       .TXT"), Record("D       .TXT"), Record("C       .TXT"),
            Record("B       .TXT"), Record("A       .TXT")}},
          {"B", {Record("Z       .ZIP"), Record("Y       .ZIP"), Record("X       .ZIP")}}};
}

// Checks that each .DIR holds its old records or its new ones, whole, and
// that the run left DIRS.DAT and CHAIN.TXT as they were.
std::string WholeOrWhy(const BoardFixture& board,
                       const std::map<std::string, std::string>& old_files,
                       const std::map<std::string, std::string>& new_files) {
  if (board.ReadFile("DATA/DIRS.DAT") != AreaListBytes(kAreas)) return "DIRS.DAT changed";
  if (board.ReadFile("CHAIN.TXT") != ChainBytes("DATA\\")) return "CHAIN.TXT changed";
  for (const auto& [path, old_file] : old_files) {
    std::string why = OldOrNewOrWhy(board.ReadFile(path), old_file, new_files.at(path));
    if (!why.empty()) return path + ": " + why;
  }
  return "";
}

TEST(CrashStates, EveryPowerLossLeavesOldOrNewRecordsAfterTheNextRun) {
  BoardFixture recorded;
  recorded.WriteBoard(kAreas, Databases());
  recorded.WriteFile("c.txt", "sized");
  recorded.WriteFile("x.zip", "size x");
  std::map<std::string, std::string> old_files, initial;
  for (const auto& [name, records] : Databases()) {
    old_files["DATA/" + name + ".DIR"] = DatabaseBytes(records);
  }
  initial = old_files;
  RecordingHost host(recorded.root());
  RunResult run = recorded.RunInProcess({}, &host);
  ASSERT_EQ(run.console.find("Unrecoverable"), std::string::npos) << run.console;
  std::map<std::string, std::string> new_files;
  for (const auto& [path, content] : old_files) new_files[path] = recorded.ReadFile(path);
  ASSERT_NE(new_files, old_files);
  ASSERT_GT(host.ops.size(), 8u);

  size_t states = 0;
  for (size_t prefix = 0; prefix <= host.ops.size(); ++prefix) {
    for (const State& state : StatesOf(FatesAfter(host.ops, prefix, initial))) {
      ++states;
      // The state is laid into the same board, each file rewritten in place:
      // after a power loss a .DIR is still the same host file.
      for (const auto& [path, content] : state) {
        if (content) {
          recorded.WriteFile(path, *content);
        } else {
          std::filesystem::remove(recorded.Path(path));
        }
      }
      RunResult next = recorded.RunInProcess({"/NOSORT", "/NOSIZE", "/R=CHECK.TXT"});
      std::string why = WholeOrWhy(recorded, old_files, new_files);
      ASSERT_EQ(why, "") << "after " << prefix << " of " << host.ops.size() << " operations, state "
                         << states << ":\n"
                         << next.console;
    }
  }
  EXPECT_GT(states, 20u);
  std::cout << "crash states checked: " << states << " over " << host.ops.size()
            << " recorded operations\n";
}

// A file a length-changing write is checked on: its bytes before the write
// (none: it did not exist) and after it.
struct Target {
  std::string path;
  std::optional<std::string> old_file;
  std::string new_file;
};

// Why `now` (none: missing) is neither `target`'s old file nor its new one,
// length included; "" when it is one of them. A file made by the write may
// also be there empty, as made before its first entry.
std::string ExactlyOldOrNewOrWhy(const std::optional<std::string>& now, const Target& target) {
  if (now == target.new_file || now == target.old_file) return "";
  if (!target.old_file && now == std::string()) return "";
  if (!now) return "missing";
  return "neither old nor new: " + std::to_string(now->size()) + " bytes (old " +
         std::to_string(target.old_file ? target.old_file->size() : 0) + ", new " +
         std::to_string(target.new_file.size()) + ")";
}

// Lays `state` into the board, each file rewritten in place so that it
// stays the same host file; a missing one is moved aside (keeping its
// inode for the states that have it again), and a file of `touched` that
// the state does not name is as it was before the write.
void LayState(const BoardFixture& board, const State& state,
              const std::vector<std::string>& touched,
              const std::map<std::string, std::string>& initial) {
  board.MakeDirectory("ASIDE");
  for (const std::string& path : touched) {
    std::optional<std::string> content;
    if (auto it = state.find(path); it != state.end()) {
      content = it->second;
    } else if (auto was = initial.find(path); was != initial.end()) {
      content = was->second;
    }
    std::string aside = "ASIDE/" + std::filesystem::path(path).filename().string();
    if (content) {
      if (!board.Exists(path) && board.Exists(aside)) {
        std::filesystem::rename(board.Path(aside), board.Path(path));
      }
      board.WriteFile(path, *content);
    } else if (board.Exists(path)) {
      std::filesystem::rename(board.Path(path), board.Path(aside));
    }
  }
}

// An entry of an area's .ext: the name, NUL-padded to 13 bytes, the text's
// length as 16 bits, the text.
std::string ExtEntry(const std::string& name, const std::string& text) {
  std::string entry = name;
  entry.resize(13, '\0');
  entry += static_cast<char>(text.size() & 0xFF);
  entry += static_cast<char>(text.size() >> 8);
  return entry + text;
}

// A's header record once the count at byte 140 and the newest time at 136
// are changed.
FileRecord NewHeader(uint32_t count) {
  FileRecord header{};
  std::string old_header = DatabaseHeaderBytes();
  std::memcpy(header.data(), old_header.data(), kFileRecordSize);
  WriteInt32(&header[kDatabaseCountOffset], static_cast<int32_t>(count));
  WriteInt32(&header[kUploadTimeOffset], 0x7F000000);
  return header;
}

std::string HeaderText(const FileRecord& header) {
  return std::string(reinterpret_cast<const char*>(header.data()), header.size());
}

TEST(CrashStates, EveryPowerLossDuringALengthChangeLeavesExactlyTheOldOrTheNewFile) {
  const std::vector<FileRecord> old_records = Databases().at("A");
  std::vector<FileRecord> grown = {Record("NEW3    .ZIP"), Record("NEW2    .ZIP"),
                                   Record("NEW1    .ZIP")};
  grown.insert(grown.end(), old_records.begin(), old_records.end());
  const std::vector<FileRecord> shrunk(old_records.begin(), old_records.begin() + 2);
  const std::string old_database = DatabaseBytes(old_records);
  const std::string first = ExtEntry("E       .TXT", std::string(480, 'e'));
  const std::string second = ExtEntry("D       .TXT", std::string(600, 'd'));
  // Which files a case writes: the .DIR, the .ext, or both in that order.
  enum Write { kDatabase, kSmallFile, kBoth };
  struct {
    const char* name;
    Write write;
    std::vector<FileRecord> records;  // the .DIR's new records
    std::optional<std::string> old_ext;
    std::string new_ext;
  } cases[] = {
      {"a .DIR that grows by three records at record 1", kDatabase, grown, std::nullopt, ""},
      {"a .DIR cut to two records", kDatabase, shrunk, std::nullopt, ""},
      {"a new .ext made and grown from nothing", kSmallFile, {}, std::nullopt, first + second},
      {"a .ext whose first entry goes: cut from byte 0 on", kSmallFile, {}, first + second, second},
      {"a .ext that grows by an entry at its end", kSmallFile, {}, first, first + second},
      {"a .DIR that grows, then its .ext by the new file's entry", kBoth, grown, first,
       first + second},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    board.WriteBoard(kAreas, Databases());
    if (c.old_ext) board.WriteFile("DATA/A.EXT", *c.old_ext);
    const FileRecord header = NewHeader(static_cast<uint32_t>(c.records.size()));
    RecordingHost host(board.root());
    const int ended = RunBoardWrites(board, &host, "A", nullptr, [&](BoardWrites& w) {
      if (c.write != kSmallFile) {
        EXPECT_EQ(WriteDatabaseFile(w.run, w.database, w.journal, header, c.records),
                  RegionWrite::Written)
            << c.name;
      }
      if (c.write == kDatabase) return;
      SmallBoardFile ext;
      EXPECT_FALSE(ReadSmallBoardFile(w.run, w.journal, "A.EXT", LockDeadlineIn(0), &ext));
      EXPECT_EQ(WriteSmallBoardFile(w.run, w.journal, ext, c.new_ext), SmallFileWrite::Written)
          << c.name;
      CloseSmallBoardFile(w.run, ext);
    });
    ASSERT_EQ(ended, 0) << c.name;
    std::vector<Target> targets;
    if (c.write != kSmallFile) {
      targets.push_back({"DATA/A.DIR", old_database, DatabaseBytes(c.records, HeaderText(header))});
    }
    if (c.write != kDatabase) targets.push_back({"DATA/A.EXT", c.old_ext, c.new_ext});
    for (const Target& target : targets) {
      ASSERT_EQ(board.ReadFile(target.path), target.new_file) << c.name;
    }
    std::map<std::string, std::string> initial;
    for (const auto& [name, records] : Databases()) {
      initial["DATA/" + name + ".DIR"] = DatabaseBytes(records);
    }
    if (c.old_ext) initial["DATA/A.EXT"] = *c.old_ext;
    std::vector<std::string> touched;
    for (const Op& op : host.ops) {
      if (op.path != kDataDirectory &&
          std::find(touched.begin(), touched.end(), op.path) == touched.end()) {
        touched.push_back(op.path);
      }
    }
    for (const Target& target : targets) {
      EXPECT_NE(std::find(touched.begin(), touched.end(), target.path), touched.end()) << c.name;
    }

    size_t states = 0;
    for (size_t prefix = 0; prefix <= host.ops.size(); ++prefix) {
      for (const State& state : StatesOf(FatesAfter(host.ops, prefix, initial))) {
        ++states;
        LayState(board, state, touched, initial);
        RunResult next = board.RunInProcess({"/NOSORT", "/NOSIZE", "/R=CHECK.TXT"});
        for (const Target& target : targets) {
          std::optional<std::string> now;
          if (board.Exists(target.path)) now = board.ReadFile(target.path);
          ASSERT_EQ(ExactlyOldOrNewOrWhy(now, target), "")
              << c.name << ": " << target.path << ", after " << prefix << " of " << host.ops.size()
              << " operations, state " << states << ":\n"
              << next.console;
        }
        EXPECT_EQ(next.console.find("KORDELAN.JNL"), std::string::npos)
            << c.name << ", state " << states << ": an entry the next run could not finish\n"
            << next.console;
        EXPECT_TRUE(board.ReadFile("DATA/B.DIR") == DatabaseBytes(Databases().at("B"))) << c.name;
      }
    }
    EXPECT_GT(states, 10u) << c.name;
    std::cout << c.name << ": crash states checked: " << states << " over " << host.ops.size()
              << " recorded operations\n";
  }
}

}  // namespace
}  // namespace kordelan::testing
