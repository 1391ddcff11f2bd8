// Writes a small sample board into the directory given as the only
// argument: CHAIN.TXT, DATA/DIRS.DAT, three file databases and a few of the
// files they list. The directory is made afresh on every call.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "boarddata/board_records.h"
#include "support/record_builder.h"

namespace {

using kordelan::AreaFields;
using kordelan::FileFields;

// Builds a small board directory from fixed data, so that its contents are the same on every run.
// Entries written as plain fields pass through the record builders into bytes, and Write puts
// those bytes on disk. The directories must exist before the first Write, because an output stream
// creates a file but not its parent directory. The listings go under DATA, while the listed files
// go directly into the root.
constexpr char kHeaderText[] = "SAMPLE HEADER";

// Binary mode keeps the bytes exactly as built, with no line-end translation, and truncation drops
// whatever the file held before.
void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Database(const std::vector<FileFields>& entries) {
  std::string header(kordelan::kFileRecordSize, '\0');
  // The size less one leaves out the literal's NUL: 13 characters replace 13 zero bytes, so the
  // header stays exactly one record long.
  header.replace(0, sizeof kHeaderText - 1, kHeaderText);
  std::vector<kordelan::FileRecord> records;
  for (const FileFields& e : entries) records.push_back(kordelan::BuildFileRecord(e));
  return kordelan::DatabaseFileBytes(header, records);
}

std::string AreaList(const std::vector<AreaFields>& areas) {
  std::vector<kordelan::AreaRecord> records;
  for (const AreaFields& a : areas) records.push_back(kordelan::BuildAreaRecord(a));
  return kordelan::AreaListFileBytes(records);
}

}  // namespace

int main(int argc, char** argv) {
  // Checked before anything is touched, since the next steps delete the directory named by the
  // argument.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_board DIRECTORY\n");
    return 2;
  }
  std::filesystem::path root = argv[1];
  // Removes the whole tree under the given path, so nothing from an earlier run, or anything else
  // kept there, survives.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "DATA");

  Write(root / "CHAIN.TXT", kordelan::ChainFileBytes("SAMPLE SYSOP", "Sample Sysop", "DATA\\"));

  Write(root / "DATA" / "DIRS.DAT", AreaList({{"General Uploads", "GENERAL"},
                                              {"Utilities", "utils"},
                                              {"Games (offline)", "GAMES"}}));
  Write(root / "DATA" / "GENERAL.DIR",
        Database({
            {"ZMODEM  .ZIP", "Zmodem file transfer protocol", "03/15/93", "SOME USER #12", 7,
             732150000, 100},
            {"EXAMPLE .ZIP", "An example archive", "9303/16/", "SYSOP #1", 12, 732236400, 512},
            {"README  .TXT", "Read this first", "01/02/93", "SYSOP #1", 140, 726019200, 2048},
            {"ARCHIVE .ARC", "An old archive that is gone", "11/30/92", "OLD TIMER #7", 3,
             723081600, 4096},
        }));
  Write(
      root / "DATA" / "utils.dir",
      Database({
          {"PKZIP   .EXE", "The archiver", "02/01/93", "SYSOP #1", 300, 728524800, 42166},
          {"LIST    .COM", "Text file viewer", "02/03/93", "Another User #3", 25, 728697600, 9999},
      }));

  // Contents are filler, as only names and lengths vary. The names differ in case from some
  // entries, as example.zip does from EXAMPLE, and ARCHIVE.ARC and LIST.COM are listed but get no
  // file.
  Write(root / "example.zip", std::string(1234, 'e'));
  Write(root / "README.TXT", std::string(77, 'r'));
  Write(root / "zmodem.zip", std::string(31337, 'z'));
  Write(root / "PKZIP.EXE", std::string(42166, 'p'));
  std::printf("Sample board written to %s\n", root.c_str());
  return 0;
}
