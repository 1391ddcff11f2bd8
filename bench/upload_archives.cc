// Draws and writes the small archives of an upload benchmark board. Each is
// written into memory by libarchive's own writer, so that the board holds
// archives as real archivers make them: ZIP mostly, some tar.gz and 7z.
#include "upload_archives.h"
#include "bench_random.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kordelan {

namespace {

// Of every kFormatShares archives: ZIP, then tar.gz, the rest 7z.
constexpr int kFormatShares = 100;
constexpr int kZipShare = 80;
constexpr int kTarGzShare = 12;
constexpr int kDizShareOf = 3;           // one archive in three has a FILE_ID.DIZ
constexpr int kBoxedDizShareOf = 3;      // of those, one in three opens with a box
constexpr int kSmallNameDizShareOf = 8;  // of those, one in eight is "file_id.diz"
constexpr int kDizLastShareOf = 4;       // one DIZ in four comes after the payload
constexpr size_t kLeastPayload = 300;
constexpr size_t kPayloadSpread = 4096 - kLeastPayload;
constexpr int kBinaryPayloadShareOf = 3;  // incompressible bytes, the rest text
constexpr int kLeastDizLines = 2;
constexpr int kDizLineSpread = 4;
constexpr size_t kDizLineWidth = 44;
constexpr size_t kBoxInnerWidth = 40;
constexpr int64_t kFirstMemberTime = 820454400;  // 1996-01-01
constexpr int64_t kMemberTimeSpread = 10 * 365 * 86400;
constexpr size_t kArchiveRoom = 64 << 10;
constexpr int kMemberPermissions = 0644;
constexpr char kDizName[] = "FILE_ID.DIZ";
constexpr char kSmallDizName[] = "file_id.diz";
constexpr char kDosLineEnd[] = "\r\n";

// Code page 437: the double-line box and a few bytes of its upper half.
constexpr char kBoxTopLeft = '\xC9';
constexpr char kBoxTopRight = '\xBB';
constexpr char kBoxBottomLeft = '\xC8';
constexpr char kBoxBottomRight = '\xBC';
constexpr char kBoxHorizontal = '\xCD';
constexpr char kBoxVertical = '\xBA';
// (0x81 is u with a diaeresis; its octal escape ends before the letters.)
const char* const kUpperHalfWords[] = {"\xFE", "\201ber", "Caf\x82", "\xAF\xAF", "\xB0\xB1\xB2"};

const char* const kTitles[] = {"QWK Reader", "Door Kit",     "ANSI Editor", "Mod Player",
                               "Zmodem Pro", "Sysop Tools",  "Log Viewer",  "Menu Maker",
                               "Disk Cache", "Font Library", "Terminal",    "Virus Scan"};
const char* const kWords[] = {
    "shareware", "utility", "for",    "the",    "BBS",     "door",     "game",    "offline",
    "reader",    "mail",    "packer", "new",    "and",     "improved", "sysop",   "fast",
    "small",     "with",    "source", "Zmodem", "support", "register", "version", "menus",
    "colour",    "ANSI",    "RIP",    "FOSSIL", "driver",  "multi",    "node",    "ready"};
const char* const kPayloadNames[] = {"READ.ME",  "SETUP.EXE", "MANUAL.TXT",  "PROGRAM.EXE",
                                     "DATA.DAT", "ORDER.FRM", "WHATSNEW.TXT"};

using Random = BenchRandom;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "make_bench_board: %s\n", what.c_str());
  std::exit(1);
}

// Words, and now and then a word of the code page's upper half, up to
// `width` bytes.
std::string WordsLine(Random& random, size_t width) {
  std::string line;
  for (;;) {
    std::string word = random.Below(10) == 0 ? random.Pick(kUpperHalfWords) : random.Pick(kWords);
    if (line.size() + word.size() + 1 > width) break;
    line += (line.empty() ? "" : " ") + word;
  }
  return line;
}

std::string BoxLine(char left, char right) {
  return std::string(1, left) + std::string(kBoxInnerWidth, kBoxHorizontal) + right + kDosLineEnd;
}

// A FILE_ID.DIZ of a few lines: a title line, or a box around the title,
// then lines of words.
std::string DizText(Random& random) {
  std::string title = std::string(random.Pick(kTitles)) + " v" +
                      std::to_string(random.Below(9) + 1) + "." + std::to_string(random.Below(10));
  std::string text;
  if (random.Below(kBoxedDizShareOf) == 0) {
    std::string inner = "  " + title;
    inner.resize(kBoxInnerWidth, ' ');
    text += BoxLine(kBoxTopLeft, kBoxTopRight);
    text += std::string(1, kBoxVertical) + inner + kBoxVertical + kDosLineEnd;
    text += BoxLine(kBoxBottomLeft, kBoxBottomRight);
  } else {
    text += title + " - " + WordsLine(random, kDizLineWidth - title.size() - 3) + kDosLineEnd;
  }
  const int lines = kLeastDizLines + static_cast<int>(random.Below(kDizLineSpread));
  for (int i = 0; i < lines; ++i) text += WordsLine(random, kDizLineWidth) + kDosLineEnd;
  return text;
}

std::string PayloadBytes(Random& random, size_t length) {
  std::string bytes;
  bytes.reserve(length + kDizLineWidth + 2);
  if (random.Below(kBinaryPayloadShareOf) == 0) {
    while (bytes.size() < length) bytes += static_cast<char>(random.Next());
    return bytes;
  }
  while (bytes.size() < length) bytes += WordsLine(random, kDizLineWidth) + kDosLineEnd;
  bytes.resize(length);
  return bytes;
}

void Check(struct archive* writer, int status, const char* call) {
  if (status < ARCHIVE_WARN) {
    const char* message = archive_error_string(writer);
    Fail(std::string("libarchive ") + call + ": " + (message ? message : "failed"));
  }
}

void WriteMember(struct archive* writer, const std::string& name, const std::string& bytes,
                 int64_t time) {
  struct archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, name.c_str());
  archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, kMemberPermissions);
  archive_entry_set_mtime(entry, static_cast<time_t>(time), 0);
  Check(writer, archive_write_header(writer, entry), "write_header");
  if (archive_write_data(writer, bytes.data(), bytes.size()) !=
      static_cast<la_ssize_t>(bytes.size())) {
    Check(writer, ARCHIVE_FATAL, "write_data");
  }
  Check(writer, archive_write_finish_entry(writer), "finish_entry");
  archive_entry_free(entry);
}

void ChooseFormat(struct archive* writer, ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::Zip: Check(writer, archive_write_set_format_zip(writer), "zip"); break;
    case ArchiveFormat::TarGz:
      Check(writer, archive_write_set_format_ustar(writer), "ustar");
      Check(writer, archive_write_add_filter_gzip(writer), "gzip");
      // No time of writing in the gzip header: the same seed, the same bytes.
      Check(writer, archive_write_set_filter_option(writer, "gzip", "timestamp", nullptr),
            "gzip timestamp");
      break;
    case ArchiveFormat::SevenZip:
      Check(writer, archive_write_set_format_7zip(writer), "7zip");
      // LZMA's encoder costs tens of megabytes to set up for each archive.
      Check(writer, archive_write_set_format_option(writer, "7zip", "compression", "deflate"),
            "7zip compression");
      break;
  }
}

}  // namespace

UploadArchive DrawUploadArchive(uint64_t seed) {
  Random random(seed);
  UploadArchive archive;
  const int share = static_cast<int>(random.Below(kFormatShares));
  if (share < kZipShare) {
    archive.format = ArchiveFormat::Zip;
    archive.extension = ".zip";
  } else if (share < kZipShare + kTarGzShare) {
    archive.format = ArchiveFormat::TarGz;
    archive.extension = ".tgz";
  } else {
    archive.format = ArchiveFormat::SevenZip;
    archive.extension = ".7z";
  }
  if (random.Below(kDizShareOf) == 0) {
    archive.description = DizText(random);
    archive.diz_name = random.Below(kSmallNameDizShareOf) == 0 ? kSmallDizName : kDizName;
    archive.diz_first = random.Below(kDizLastShareOf) != 0;
  }
  archive.payload_name = random.Pick(kPayloadNames);
  archive.payload = PayloadBytes(random, kLeastPayload + random.Below(kPayloadSpread));
  archive.member_time = kFirstMemberTime + static_cast<int64_t>(random.Below(kMemberTimeSpread));
  return archive;
}

std::string ArchiveBytes(const UploadArchive& archive) {
  struct archive* writer = archive_write_new();
  if (writer == nullptr) Fail("libarchive: no writer");
  ChooseFormat(writer, archive.format);
  // No padding of the last block: the file ends where the archive does.
  Check(writer, archive_write_set_bytes_in_last_block(writer, 1), "bytes_in_last_block");
  std::vector<char> room(kArchiveRoom);
  size_t used = 0;
  Check(writer, archive_write_open_memory(writer, room.data(), room.size(), &used), "open_memory");
  const bool diz = !archive.description.empty();
  if (diz && archive.diz_first) {
    WriteMember(writer, archive.diz_name, archive.description, archive.member_time);
  }
  WriteMember(writer, archive.payload_name, archive.payload, archive.member_time);
  if (diz && !archive.diz_first) {
    WriteMember(writer, archive.diz_name, archive.description, archive.member_time);
  }
  Check(writer, archive_write_close(writer), "close");
  archive_write_free(writer);
  return std::string(room.data(), used);
}

}  // namespace kordelan
