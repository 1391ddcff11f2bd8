// Writes a small sample board into the directory given as the only
// argument: CHAIN.TXT, DATA/DIRS.DAT, three file databases and a few of the
// files they list. The directory is made afresh on every call.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "boarddata/board_records.h"

namespace {

using kordelan::FileRecord;

struct Entry {
  const char* name;
  const char* description;
  const char* date;
  const char* uploader;
  int16_t downloads;
  int32_t upload_time;
  int32_t size;
};

void PutText(unsigned char* field, size_t width, const char* text) {
  std::memset(field, 0, width);
  std::memcpy(field, text, std::min(std::strlen(text), width - 1));
}

std::string Record(const Entry& e) {
  FileRecord r{};
  PutText(&r[kordelan::kFileNameOffset], kordelan::kFileNameWidth, e.name);
  PutText(&r[kordelan::kDescriptionOffset], kordelan::kDescriptionWidth, e.description);
  PutText(&r[kordelan::kUploadDateOffset], kordelan::kUploadDateWidth, e.date);
  PutText(&r[kordelan::kUploaderOffset], kordelan::kUploaderWidth, e.uploader);
  r[kordelan::kTimesDownloadedOffset] = static_cast<unsigned char>(e.downloads);
  r[kordelan::kTimesDownloadedOffset + 1] = static_cast<unsigned char>(e.downloads >> 8);
  kordelan::WriteInt32(&r[kordelan::kUploadTimeOffset], e.upload_time);
  kordelan::WriteInt32(&r[kordelan::kFileSizeOffset], e.size);
  return std::string(reinterpret_cast<const char*>(r.data()), r.size());
}

std::string AreaRecord(const char* title, const char* dir_name) {
  kordelan::AreaRecord r{};
  PutText(&r[kordelan::kTitleOffset], kordelan::kTitleWidth, title);
  PutText(&r[kordelan::kDirNameOffset], kordelan::kDirNameWidth, dir_name);
  return std::string(reinterpret_cast<const char*>(r.data()), r.size());
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Database(const std::vector<Entry>& entries) {
  std::string bytes(kordelan::kFileRecordSize, '\0');  // the header record
  std::memcpy(bytes.data(), "SAMPLE HEADER", 13);
  for (const Entry& e : entries) bytes += Record(e);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_board DIRECTORY\n");
    return 2;
  }
  std::filesystem::path root = argv[1];
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "DATA");

  std::string chain;
  const char* lines[] = {"1",  "SAMPLE SYSOP", "Sample Sysop", "", "30", "M", "    100.00",
                         "12/22/26", "80", "25", "255", "0", "1", "1", "   1234.50",
                         "C:\\WWIV\\GFILES\\", "C:\\WWIV\\DATA\\", "DATA\\", "LOG.LOG", "2400"};
  for (const char* line : lines) chain += std::string(line) + "\r\n";
  Write(root / "CHAIN.TXT", chain);

  Write(root / "DATA" / "DIRS.DAT", AreaRecord("General Uploads", "GENERAL") +
                                        AreaRecord("Utilities", "utils") +
                                        AreaRecord("Games (offline)", "GAMES"));
  Write(root / "DATA" / "GENERAL.DIR",
        Database({
            {"ZMODEM  .ZIP", "Zmodem file transfer protocol", "03/15/93", "SOME USER #12", 7, 732150000, 100},
            {"EXAMPLE .ZIP", "An example archive", "9303/16/", "SYSOP #1", 12, 732236400, 512},
            {"README  .TXT", "Read this first", "01/02/93", "SYSOP #1", 140, 726019200, 2048},
            {"ARCHIVE .ARC", "An old archive that is gone", "11/30/92", "OLD TIMER #7", 3, 723081600, 4096},
        }));
  Write(root / "DATA" / "utils.dir",
        Database({
            {"PKZIP   .EXE", "The archiver", "02/01/93", "SYSOP #1", 300, 728524800, 42166},
            {"LIST    .COM", "Text file viewer", "02/03/93", "Another User #3", 25, 728697600, 9999},
        }));

  Write(root / "example.zip", std::string(1234, 'e'));
  Write(root / "README.TXT", std::string(77, 'r'));
  Write(root / "zmodem.zip", std::string(31337, 'z'));
  Write(root / "PKZIP.EXE", std::string(42166, 'p'));
  std::printf("Sample board written to %s\n", root.c_str());
  return 0;
}
