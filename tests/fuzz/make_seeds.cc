// Writes the seed corpus of the fuzz targets into the directory given: a few
// small boards for the whole run, names for the lookup, and line files.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_board.h"

namespace {

namespace fs = std::filesystem;
using kordelan::fuzzing::Chunk;

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Chain(const std::string& line18) {
  std::string bytes;
  for (int i = 1; i <= 18; ++i) bytes += (i == 18 ? line18 : "L" + std::to_string(i)) + "\r\n";
  return bytes;
}

std::string Field(const std::string& text, size_t width) {
  std::string field = text.substr(0, width - 1);
  field.resize(width, '\0');
  return field;
}

std::string Area(const std::string& title, const std::string& name) {
  return Field(title, 41) + Field(name, 9) + std::string(91, '\0');
}

std::string Record(const std::string& name, const std::string& description, int size, int downloads) {
  std::string r = Field(name, 13) + Field(description, 59) + Field("03/15/93", 9) +
                  Field("SOME USER", 46) + std::string(1, '\0');
  r += static_cast<char>(downloads & 0xFF);
  r += static_cast<char>(downloads >> 8);
  r += std::string(6, '\x55');
  r += std::string("\x10\x20\x30\x40", 4);
  for (int i = 0; i < 4; ++i) r += static_cast<char>((size >> (8 * i)) & 0xFF);
  return r;
}

std::string Database(int records) {
  std::string bytes(144, 'H');
  const char* names[] = {"ZMODEM  .ZIP", "EXAMPLE .ZIP", "README  .TXT", "A       .   ", "README"};
  for (int i = 0; i < records; ++i) {
    bytes += Record(names[i % 5], "Description " + std::to_string(i), 100 * i, i * 7 - 3);
  }
  return bytes;
}

std::string Named(const std::string& name, const std::string& bytes) {
  return std::string(1, static_cast<char>(name.size())) + name + bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIRECTORY\n");
    return 2;
  }
  fs::path root = argv[1];
  for (const char* target : {"run", "names", "lines"}) fs::create_directories(root / target);

  using namespace kordelan::fuzzing;
  std::string areas = Area("General Uploads", "GENERAL") + Area("Utilities", "utils");
  const char* commands[] = {"", "/m=d /b", "/m=s", "/nosort", "/nosize", "/m=e /b", "/f=general",
                            "/f=@list.txt", "/m=u", "/m=w /b", "/m=t"};
  int n = 0;
  for (const char* command : commands) {
    std::vector<Chunk> chunks = {
        {kCommandTag, command},
        {kChainTag, Chain("DATA\\")},
        {kAreaListTag, areas},
        {kDatabaseTag, Named("GENERAL", Database(4))},
        {kDatabaseTag, Named("utils", Database(2))},
        {kListTag, "utils\r\ngeneral.dir\r\n\r\n.x\r\nnothere\r\n\x1a"},
        {kSizedFileTag, Named("example", std::string(".zip") + std::string(10, 'e'))},
        {kSizedFileTag, Named("README.T", "XT")},
    };
    if (n % 2 == 0) chunks.push_back({kReportTag, ""});
    Write(root / "run" / ("board" + std::to_string(n++)), JoinChunks(chunks));
  }
  Write(root / "run" / "variable",
        JoinChunks({{kVariableTag, "/M=D"}, {kChainTag, Chain("C:\\BOARD\\DATA\\")},
                    {kAreaListTag, areas}, {kDatabaseTag, Named("GENERAL", Database(3))}}));

  const char* names[] = {"CHAIN.TXT", "chain.txt", "DATA\\DIRS.DAT", "C:\\BOARD\\README.TXT",
                         "..\\BOARD\\A.", "D:README.TXT", "D:\\DATA\\", "Q:FOO", "Q:\\FOO",
                         "\\LONG DIRECTORY NAME\\FILE.TEXT", "ABCDEFGHIJ", "A\\\\B", "A+B",
                         "WILD*.TXT", "CONS:", "..\\..\\..\\X", "DATA\\.\\..\\CHAIN.TXT"};
  n = 0;
  for (const char* name : names) Write(root / "names" / ("name" + std::to_string(n++)), name);

  const char* lines[] = {"AB\r\nCD", "A\nB\r\n", "A\r\r\nB", "A\n\rB\r", ("A\x1a" "B")};
  n = 0;
  for (const char* text : lines) Write(root / "lines" / ("lines" + std::to_string(n++)), text);
  Write(root / "lines" / "nul", std::string("A\0\nB\r\0\nC", 8));
  Write(root / "lines" / "boundary", std::string(511, 'x') + "\r\n" + std::string(600, 'y') + "\n\r");
  return 0;
}
