// Fuzzes the whole run: a board built from the input in a fresh temporary
// directory, the run made in-process, and afterwards every .DIR file must
// hold exactly the records it held before (sizes aside) behind the same
// header. Drive C: is the temporary directory, so no name reaches outside.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "fuzz/fuzz_board.h"
#include "run/kordelan.h"
#include "support/environment.h"

namespace {

namespace fs = std::filesystem;
using kordelan::fuzzing::Chunk;

constexpr size_t kRecordSize = 144;
constexpr size_t kSizeOffset = 140;
constexpr size_t kActualDateOffset = 118;  // 9 bytes, which --actual-dates sets
constexpr size_t kActualDateWidth = 9;

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as empty, so a database that vanished during the run shows up
// below as a changed length.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// A host name made only of safe bytes, in the given case.
std::string SafeName(const std::string& bytes, size_t limit) {
  // Dots and slashes become underscores as well, so "A.B" gives "A_B" and the name can neither
  // leave its directory nor bring its own extension.
  std::string name;
  for (char c : bytes.substr(0, limit)) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    name += plain ? c : '_';
  }
  // A path needs some name, so a length of zero or a chunk without name bytes falls back to "X".
  return name.empty() ? "X" : name;
}

// The records after the header of `bytes`, each without its size, and with
// `without_dates` without its actual date: what a run must keep.
std::multiset<std::string> Records(const std::string& bytes, bool without_dates) {
  std::multiset<std::string> records;
  for (size_t at = kRecordSize; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    std::string r = bytes.substr(at, kRecordSize);
    std::memset(r.data() + kSizeOffset, 0, 4);
    if (without_dates) std::memset(r.data() + kActualDateOffset, 0, kActualDateWidth);
    records.insert(r);
  }
  return records;
}

// True iff `arguments` ask for the files' own dates in their records.
bool SetsActualDates(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--") return false;
    std::string upper = argument;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "--ACTUAL-DATES") return true;
  }
  return false;
}

// The command text without any "/R=": a report path of the input could
// name one of the board's own files.
std::string WithoutReportOption(std::string text) {
  // Only the letter is replaced, in place, so the length and the rest of the text stay: "/r=FOO"
  // becomes "/X=FOO".
  for (char& c : text) {
    if (c == 'R' || c == 'r') {
      size_t at = static_cast<size_t>(&c - text.data());
      if (at > 0 && text[at - 1] == '/' && at + 1 < text.size() && text[at + 1] == '=') c = 'X';
    }
  }
  return text;
}

// True iff `arguments` hold a word of the long face: one that begins with
// "-" before a bare "--".
bool GivesLongOption(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--") return false;
    if (!argument.empty() && argument[0] == '-') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int console = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  static fs::path base = [] {
    std::string pattern = (fs::temp_directory_path() / "kordelan-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  fs::path drive = base / "drive";
  fs::remove_all(drive);
  fs::path board = drive / "BOARD";
  fs::create_directories(board / "DATA");

  std::vector<std::string> arguments;
  std::map<std::string, std::string> variables = {{"KORDELAN_DRIVE_C", drive.string()}};
  std::map<fs::path, std::string> databases;
  bool report = false;
  for (const Chunk& chunk : kordelan::fuzzing::SplitChunks(data, size)) {
    switch (chunk.tag) {
      case kordelan::fuzzing::kCommandTag: arguments = {WithoutReportOption(chunk.bytes)}; break;
      case kordelan::fuzzing::kVariableTag:
        variables["KORDELAN"] = WithoutReportOption(chunk.bytes);
        break;
      case kordelan::fuzzing::kChainTag: WriteFile(board / "CHAIN.TXT", chunk.bytes); break;
      case kordelan::fuzzing::kAreaListTag:
        WriteFile(board / "DATA" / "DIRS.DAT", chunk.bytes);
        break;
      case kordelan::fuzzing::kDatabaseTag:
      case kordelan::fuzzing::kSizedFileTag: {
        if (chunk.bytes.empty()) break;
        size_t length = static_cast<uint8_t>(chunk.bytes[0]) % 9;
        std::string name = SafeName(chunk.bytes.substr(1), length);
        std::string content = chunk.bytes.size() > 1 + length ? chunk.bytes.substr(1 + length) : "";
        if (chunk.tag == kordelan::fuzzing::kDatabaseTag) {
          fs::path path = board / "DATA" / (name + ".DIR");
          if (!fs::exists(path)) {
            WriteFile(path, content);
            databases[path] = content;
          }
        } else if (!fs::exists(board / name)) {
          WriteFile(board / name, content);
        }
        break;
      }
      case kordelan::fuzzing::kListTag: WriteFile(board / "LIST.TXT", chunk.bytes); break;
      case kordelan::fuzzing::kReportTag: report = true; break;
      default: break;
    }
  }
  if (report) {
    if (arguments.empty()) arguments.push_back("");
    arguments.push_back("/R=REPORT.OUT");
  }

  kordelan::Invocation invocation;
  invocation.arguments = arguments;
  invocation.environment = kordelan::MakeEnvironment(variables);
  invocation.working_directory = board.string();
  invocation.console_fd = console;
  // DOS-style words alone always end with 0; a long option gives 0, 1 or 2.
  const int status = kordelan::RunKordelan(invocation);
  if (status < 0 || status > 2 || (status != 0 && !GivesLongOption(arguments))) std::abort();

  for (const auto& [path, before] : databases) {
    std::string after = ReadFile(path);
    if (after.size() != before.size()) {
      std::fprintf(stderr, "%s changed length\n", path.c_str());
      std::abort();
    }
    if (after.substr(0, std::min(kRecordSize, after.size())) !=
        before.substr(0, std::min(kRecordSize, before.size()))) {
      std::fprintf(stderr, "%s changed its header\n", path.c_str());
      std::abort();
    }
    const bool dates = SetsActualDates(arguments);
    if (Records(after, dates) != Records(before, dates)) {
      std::fprintf(stderr, "%s lost or gained a record\n", path.c_str());
      std::abort();
    }
  }
  return 0;
}
