// The temporary directory of the archive tests and the archivers run in it.
#include "support/archive_workshop.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kordelan {

namespace {

// Single quotes make the shell take every character literally. A quote inside the text closes the
// string, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

bool ToolInstalled(const std::string& tool) {
  return std::system(("command -v " + Quoted(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

ArchiveWorkshop::ArchiveWorkshop() {
  // mkdtemp replaces the six X's in place, so it needs this writable copy, which then holds the
  // real name.
  std::string pattern = (std::filesystem::temp_directory_path() / "kordelan-archives-XXXXXX");
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

ArchiveWorkshop::~ArchiveWorkshop() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void ArchiveWorkshop::Write(const std::string& name, const std::string& bytes) const {
  std::filesystem::create_directories(Path(name).parent_path());
  std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

bool ArchiveWorkshop::Run(const std::string& command) const {
  // The parentheses make the redirections cover every part of a command list, and && keeps the
  // command from running elsewhere when cd fails.
  std::string line = "cd " + Quoted(root_.string()) + " && (" + command + ") >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

std::string ArchiveWorkshop::Read(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kordelan
