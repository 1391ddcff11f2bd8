// Writes the seed corpus of the fuzz targets into the directory given: a few
// small boards for the whole run, names for the lookup, line files, and
// small uploads in each archive format with their descriptions.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_board.h"
#include "support/record_builder.h"

namespace {

namespace fs = std::filesystem;
using kordelan::fuzzing::Chunk;

// Binary mode keeps the CR, NUL and Ctrl-Z bytes of the seeds as given, and truncation replaces a
// seed left by an earlier run.
void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Chain(const std::string& line18) {
  std::string bytes;
  for (int i = 1; i <= 18; ++i) bytes += (i == 18 ? line18 : "L" + std::to_string(i)) + "\r\n";
  return bytes;
}

// Every seed record has the same date, uploader, upload time and opaque
// bytes; its name, description, size and download count vary.
constexpr char kSeedDate[] = "03/15/93";
constexpr char kSeedUploader[] = "SOME USER";
constexpr int32_t kSeedUploadTime = 0x40302010;
constexpr unsigned char kSeedOpaqueByte = 0x55;

kordelan::FileRecord Record(const std::string& name, const std::string& description, int size,
                            int downloads) {
  kordelan::FileRecord r =
      kordelan::BuildFileRecord({name, description, kSeedDate, kSeedUploader,
                                 static_cast<int16_t>(downloads), kSeedUploadTime, size});
  // The builder is given no opaque bytes, so they are filled in on the finished record.
  std::fill_n(&r[kordelan::kOpaqueBytesOffset], kordelan::kOpaqueBytesWidth, kSeedOpaqueByte);
  return r;
}

// Record i has size 100 * i and download count 7 * i - 3, so record 0 has size 0 and the negative
// count -3, and record 1 has 100 and 4.
std::string Database(int records) {
  std::vector<kordelan::FileRecord> database;
  const char* names[] = {"ZMODEM  .ZIP", "EXAMPLE .ZIP", "README  .TXT", "A       .   ", "README"};
  for (int i = 0; i < records; ++i) {
    // The modulus must equal the number of names above.
    database.push_back(
        Record(names[i % 5], "Description " + std::to_string(i), 100 * i, i * 7 - 3));
  }
  return kordelan::DatabaseFileBytes(std::string(kordelan::kFileRecordSize, 'H'), database);
}

// Puts a length byte before the name, as the database and sized-file chunks need: "utils" becomes
// 05, "utils", then the bytes. A name must stay within 255 bytes to fit that count.
std::string Named(const std::string& name, const std::string& bytes) {
  return std::string(1, static_cast<char>(name.size())) + name + bytes;
}

// One member of a seed archive.
struct Member {
  std::string name;
  std::string bytes;
};

// The bytes of an archive of `members` in libarchive's format `format`
// through the filter `filter` (ARCHIVE_FILTER_NONE for none).
std::string ArchiveBytes(int format, int filter, const std::vector<Member>& members) {
  // The whole archive must fit here, because libarchive does not grow a caller's memory buffer.
  std::vector<char> buffer(64 * 1024);
  size_t used = 0;
  struct archive* a = archive_write_new();
  archive_write_set_format(a, format);
  archive_write_add_filter(a, filter);
  // Without this, tar output is padded with zeros to a full block of 10240 bytes.
  archive_write_set_bytes_in_last_block(a, 1);
  if (archive_write_open_memory(a, buffer.data(), buffer.size(), &used) != ARCHIVE_OK) {
    std::fprintf(stderr, "make_seeds: %s\n", archive_error_string(a));
    std::exit(1);
  }
  for (const Member& member : members) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    // The size has to be set before the header is written: tar and cpio store it ahead of the
    // data, and libarchive cuts data off at the declared size.
    archive_entry_set_size(entry, static_cast<la_int64_t>(member.bytes.size()));
    archive_write_header(a, entry);
    archive_write_data(a, member.bytes.data(), member.bytes.size());
    archive_entry_free(entry);
  }
  // Closing writes what is still pending, such as the ZIP central directory, and brings `used` up
  // to date, so the result can be taken only afterwards.
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buffer.data(), used);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIRECTORY\n");
    return 2;
  }
  fs::path root = argv[1];
  // The directories must exist before the first Write, since an ofstream creates only the file.
  for (const char* target : {"run", "names", "lines", "archive"})
    fs::create_directories(root / target);

  using namespace kordelan::fuzzing;
  std::string areas =
      kordelan::AreaListFileBytes({kordelan::BuildAreaRecord({"General Uploads", "GENERAL"}),
                                   kordelan::BuildAreaRecord({"Utilities", "utils"})});
  const char* commands[] = {"",           "/m=d /b",      "/m=s", "/nosort", "/nosize", "/m=e /b",
                            "/f=general", "/f=@list.txt", "/m=u", "/m=w /b", "/m=t"};
  int n = 0;
  for (const char* command : commands) {
    // The boards differ only in their command and in whether they have a report chunk.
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
    // Even-numbered boards ask for a report. The chunk is just its header, 07 00 00, because its
    // presence alone counts. The test must come before n is incremented below.
    if (n % 2 == 0) chunks.push_back({kReportTag, ""});
    Write(root / "run" / ("board" + std::to_string(n++)), JoinChunks(chunks));
  }
  // This board has no command chunk; its switch comes from the variable, and its data directory is
  // given with a drive.
  Write(root / "run" / "variable", JoinChunks({{kVariableTag, "/M=D"},
                                               {kChainTag, Chain("C:\\BOARD\\DATA\\")},
                                               {kAreaListTag, areas},
                                               {kDatabaseTag, Named("GENERAL", Database(3))}}));

  // The names target maps drives C and D but not Q, so the list has names on both mapped and
  // unmapped drives.
  const char* names[] = {"CHAIN.TXT",
                         "chain.txt",
                         "DATA\\DIRS.DAT",
                         "C:\\BOARD\\README.TXT",
                         "..\\BOARD\\A.",
                         "D:README.TXT",
                         "D:\\DATA\\",
                         "Q:FOO",
                         "Q:\\FOO",
                         "\\LONG DIRECTORY NAME\\FILE.TEXT",
                         "ABCDEFGHIJ",
                         "A\\\\B",
                         "A+B",
                         "WILD*.TXT",
                         "CONS:",
                         "..\\..\\..\\X",
                         "DATA\\.\\..\\CHAIN.TXT"};
  n = 0;
  for (const char* name : names) Write(root / "names" / ("name" + std::to_string(n++)), name);

  // By the rules of PlainLines, "A\r\r\nB" gives "A", an empty line and "B", while "A\n\rB\r" is a
  // single line, as a CR after a lone LF does not end it. The last literal is split because
  // "\x1aB" would be read as one hex escape.
  const char* lines[] = {"AB\r\nCD", "A\nB\r\n", "A\r\r\nB", "A\n\rB\r",
                         ("A\x1a"
                          "B")};
  n = 0;
  for (const char* text : lines) Write(root / "lines" / ("lines" + std::to_string(n++)), text);
  // The explicit length keeps the text from ending at its first NUL. Once the NULs are dropped,
  // the CR and LF meet and end one line, giving "A\nB" and "C".
  Write(root / "lines" / "nul", std::string("A\0\nB\r\0\nC", 8));
  // The CR is byte 511 and its LF byte 512, counted from 0, so a boundary at 512 parts the pair.
  Write(root / "lines" / "boundary",
        std::string(511, 'x') + "\r\n" + std::string(600, 'y') + "\n\r");

  const std::string diz = "\xc9\xcd\xbb COOLPROG v1.0 \xba\r\nA cool program\r\n\x0cmore\x1a\r\n";
  // The description is the second member, so a reader has to pass over another one to reach it.
  const std::vector<Member> upload = {
      {"README.TXT", "Read me.\r\n"}, {"FILE_ID.DIZ", diz}, {"PROG.EXE", std::string(300, 'x')}};
  const struct {
    const char* name;
    int format;
    int filter;
    std::vector<Member> members;
  } archives[] = {
      {"zip", ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, upload},
      {"7z", ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE, upload},
      {"tar", ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_NONE, upload},
      {"tar.gz", ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP, upload},
      {"tar.xz", ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_XZ, upload},
      {"cpio", ARCHIVE_FORMAT_CPIO_POSIX, ARCHIVE_FILTER_NONE, upload},
      {"sdi", ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"./desc.sdi", diz}}},
      {"subdirectory", ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"SUB/FILE_ID.DIZ", diz}}},
  };
  for (const auto& archive : archives) {
    Write(root / "archive" / archive.name,
          ArchiveBytes(archive.format, archive.filter, archive.members));
  }
  // This seed and the next are plain text without an archive, as the archive target also reads its
  // raw input as a FILES.BBS and as a DIZ.
  Write(root / "archive" / "files.bbs",
        "\r\n; Area\r\nREADME.TXT        1234 03/15/93 A readme\r\n" + std::string(31, ' ') +
            "|more\r\nFOO.ZIP  foo\r\n bar\r\n");
  Write(root / "archive" / "diz", diz);
  return 0;
}
