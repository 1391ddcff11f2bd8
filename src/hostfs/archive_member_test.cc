// Tests of finding a description member in archives made by the real
// archivers: which member is taken, and each way the member can be lost.
#include "hostfs/archive_member.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "hostfs/host.h"
#include "support/archive_workshop.h"
#include "support/fault_host.h"

namespace kordelan {
namespace {

// Builds small archives with command-line archivers, or with libarchive itself, reads them back
// through ReadArchiveMember and compares what comes out with what each case expects. Two tables of
// good and hopeless archives and one of damaged archives go through CheckCases, which writes the
// files, runs the command, applies any damage and then calls ReadMember. The last two tests drive
// the reader themselves, one for members without a stated size and one for failing host calls. The
// archive under test is always the file named by kArchive. The order of the names below is the
// order of preference, so a `choice` of 0 is FILE_ID.DIZ and 1 is DESC.SDI.
const std::vector<std::string> kDescriptionNames = {"FILE_ID.DIZ", "DESC.SDI"};
constexpr char kDiz[] = "A fine program\r\nIt does things.\r\n";
// Differs from kDiz, so the bytes alone show which of the two members was read.
constexpr char kSdi[] = "Described the other way\r\n";
constexpr char kArchive[] = "UPLOAD";

// Bytes that no archiver can shrink much, so that a cut lands in them.
std::string NoiseBytes(size_t count) {
  std::string bytes(count, '\0');
  // The fixed seed gives the same bytes on every run, so sizes and cuts are repeatable. The
  // arithmetic wraps at 32 bits: the first step turns 12345 into 0xD3DC167E, and its top byte,
  // 0xD3, is the first byte returned.
  uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a generator repeat after very few steps,
    // and an archiver could shrink that.
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// The archivers name their archive themselves; the cases move it to UPLOAD.
std::string Zip(const std::string& options, const std::string& files) {
  // The && matters: if the archiver fails, mv does not run and the whole command fails. `files`
  // goes to the shell unquoted, separated by spaces, so a name must hold no space or shell
  // character.
  return "zip -q " + options + " U.zip " + files + " && mv U.zip UPLOAD";
}
std::string SevenZip(const std::string& options, const std::string& files) {
  return "7z a -bd -t7z " + options + " U.7z " + files + " && mv U.7z UPLOAD";
}

// Bytes as a failure shows them: a long run is shown by its length and start.
std::string Shown(const std::string& bytes) {
  // Two long strings of equal length and equal first 40 bytes look the same here, so this form
  // serves messages and cannot replace a comparison of the bytes.
  if (bytes.size() <= 80) return bytes;
  return std::to_string(bytes.size()) + " bytes beginning " + bytes.substr(0, 40);
}

// Opens the archive anew for each call and closes it after the read. The check on the descriptor
// is an EXPECT because a gtest ASSERT can only be used in a function that returns void.
ArchiveMember ReadMember(const ArchiveWorkshop& workshop, size_t limit = kDescriptionMemberLimit) {
  int fd = ::open(workshop.Path(kArchive).c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  ArchiveMember member = ReadArchiveMember(RealHost(), fd, kDescriptionNames, limit);
  ::close(fd);
  return member;
}

// One row of a table, filled by position, so the order of the fields is part of every row.
// `choice` and `member_name` are compared only when the outcome is Found or TooLarge; in other
// rows they have no effect.
struct ArchiveCase {
  const char* name;
  std::vector<const char*> tools;  // the archivers the case needs
  std::vector<std::pair<std::string, std::string>> files;
  std::string command;  // makes UPLOAD from the files
  MemberOutcome outcome;
  size_t choice;
  std::string member_name;  // as the archive stores it
  std::string bytes;
  // Left empty in most rows, which CheckCases tests before calling it. It may change the length of
  // the bytes as well as their values.
  std::function<void(std::string&)> damage = nullptr;  // done to the archive's bytes afterwards
};

// Skips the case with a message when one of its tools is missing; true
// when it may run.
bool ToolsPresent(const ArchiveCase& c) {
  // Stops at the first missing tool and names it. A row with an empty list needs no archiver and
  // may run anywhere.
  for (const char* tool : c.tools) {
    if (!ToolInstalled(tool)) {
      std::cout << "[  SKIPPED ] " << c.name << ": the archiver " << tool << " is not installed\n";
      return false;
    }
  }
  return true;
}

// Runs the rows in order, each in its own workshop. A missing tool passes over just that row,
// while a command that fails ends the function at the ASSERT, so the rows after it are not tried.
void CheckCases(const std::vector<ArchiveCase>& cases) {
  for (const ArchiveCase& c : cases) {
    if (!ToolsPresent(c)) continue;
    ArchiveWorkshop workshop;
    for (const auto& [name, bytes] : c.files) workshop.Write(name, bytes);
    ASSERT_TRUE(workshop.Run(c.command)) << c.name;
    // Damage is done only after the archiver has finished, on the whole archive in memory, which
    // then replaces the file.
    if (c.damage) {
      std::string bytes = workshop.Read(kArchive);
      c.damage(bytes);
      workshop.Write(kArchive, bytes);
    }
    ArchiveMember member = ReadMember(workshop);
    // Compared as texts so that a failure shows "damaged" and not a bare number; libarchive's own
    // words are added to it.
    EXPECT_EQ(MemberOutcomeText(member.outcome), MemberOutcomeText(c.outcome))
        << c.name << ": " << member.detail;
    EXPECT_EQ(Shown(member.bytes), Shown(c.bytes)) << c.name;
    // Shown shortens anything over 80 bytes, so the line before gives a readable message and this
    // one compares every byte. A row that expects no bytes also checks here that none were handed
    // out.
    EXPECT_TRUE(member.bytes == c.bytes) << c.name;
    if (c.outcome == MemberOutcome::Found || c.outcome == MemberOutcome::TooLarge) {
      EXPECT_EQ(member.choice, c.choice) << c.name;
      EXPECT_EQ(member.name, c.member_name) << c.name;
    }
  }
}

// Beyond the plain formats, the rows fix the rules of choice. "./FILE_ID.DIZ" counts as top-level
// and keeps its stored spelling. DESC.SDI and desc.sdi both match name 1, so the earlier member
// wins, while FILE_ID.DIZ wins over a DESC.SDI stored before it. A member of exactly 65536 bytes
// is still read. The row with both spellings needs a file system that tells case apart.
TEST(ArchiveMember, TakesTheTopLevelDescriptionOfEachFormat) {
  const std::vector<std::pair<std::string, std::string>> upload = {
      {"README.TXT", "Read me first.\r\n"}, {"FILE_ID.DIZ", kDiz}, {"PROG.EXE", NoiseBytes(3000)}};
  // The description stands between two other members, so the reader must pass over one to reach
  // it.
  const std::string listed = "README.TXT FILE_ID.DIZ PROG.EXE";
  CheckCases({
      {"zip", {"zip"}, upload, Zip("", listed), MemberOutcome::Found, 0, "FILE_ID.DIZ", kDiz},
      {"7z", {"7z"}, upload, SevenZip("", listed), MemberOutcome::Found, 0, "FILE_ID.DIZ", kDiz},
      {"tar",
       {"tar"},
       upload,
       "tar cf UPLOAD " + listed,
       MemberOutcome::Found,
       0,
       "FILE_ID.DIZ",
       kDiz},
      {"tar.gz",
       {"tar", "gzip"},
       upload,
       "tar czf UPLOAD " + listed,
       MemberOutcome::Found,
       0,
       "FILE_ID.DIZ",
       kDiz},
      {"tar.xz",
       {"tar", "xz"},
       upload,
       "tar cJf UPLOAD " + listed,
       MemberOutcome::Found,
       0,
       "FILE_ID.DIZ",
       kDiz},
      {"tar under ./",
       {"tar"},
       upload,
       "tar cf UPLOAD ./README.TXT ./FILE_ID.DIZ",
       MemberOutcome::Found,
       0,
       "./FILE_ID.DIZ",
       kDiz},
      {"lower-case name",
       {"zip"},
       {{"file_id.diz", kDiz}},
       Zip("", "file_id.diz"),
       MemberOutcome::Found,
       0,
       "file_id.diz",
       kDiz},
      {"DESC.SDI when there is no FILE_ID.DIZ",
       {"zip"},
       {{"README.TXT", "x"}, {"DESC.SDI", kSdi}},
       Zip("", "README.TXT DESC.SDI"),
       MemberOutcome::Found,
       1,
       "DESC.SDI",
       kSdi},
      {"the first of two members of one name",
       {"tar"},
       {{"DESC.SDI", kSdi}, {"desc.sdi", kDiz}},
       "tar cf UPLOAD DESC.SDI desc.sdi",
       MemberOutcome::Found,
       1,
       "DESC.SDI",
       kSdi},
      {"FILE_ID.DIZ before DESC.SDI wherever it lies",
       {"zip"},
       {{"DESC.SDI", kSdi}, {"FILE_ID.DIZ", kDiz}},
       Zip("", "DESC.SDI FILE_ID.DIZ"),
       MemberOutcome::Found,
       0,
       "FILE_ID.DIZ",
       kDiz},
      {"a member of exactly the limit",
       {"zip"},
       {{"FILE_ID.DIZ", std::string(kDescriptionMemberLimit, 'x')}},
       Zip("", "FILE_ID.DIZ"),
       MemberOutcome::Found,
       0,
       "FILE_ID.DIZ",
       std::string(kDescriptionMemberLimit, 'x')},
  });
}

// Every row expects empty bytes. The compressed text shows that a filter libarchive can undo is
// not enough without an archive inside it. The limit is tested from above with 65537 bytes, the
// partner of the 65536-byte row in the test before.
TEST(ArchiveMember, SaysWhyNoDescriptionCameFromTheArchive) {
  // Rows without an archiver write UPLOAD directly and run `true`, which does nothing and
  // succeeds, so they take the same path through CheckCases.
  CheckCases({
      {"no description",
       {"zip"},
       {{"README.TXT", "x"}},
       Zip("", "README.TXT"),
       MemberOutcome::NotThere,
       0,
       "",
       ""},
      {"only in a subdirectory",
       {"zip"},
       {{"SUB/FILE_ID.DIZ", kDiz}, {"README.TXT", "x"}},
       Zip("-r", "SUB README.TXT"),
       MemberOutcome::NotThere,
       0,
       "",
       ""},
      {"only in a tar subdirectory",
       {"tar"},
       {{"SUB/FILE_ID.DIZ", kDiz}},
       "tar cf UPLOAD SUB",
       MemberOutcome::NotThere,
       0,
       "",
       ""},
      {"ARJ",
       {"arj"},
       {{"FILE_ID.DIZ", kDiz}},
       "arj a -y UPLOAD.ARJ FILE_ID.DIZ && mv UPLOAD.ARJ UPLOAD",
       MemberOutcome::NotArchive,
       0,
       "",
       ""},
      {"plain text",
       {},
       {{kArchive, "Just a text file.\r\n"}},
       "true",
       MemberOutcome::NotArchive,
       0,
       "",
       ""},
      {"an empty file", {}, {{kArchive, ""}}, "true", MemberOutcome::NotArchive, 0, "", ""},
      {"a compressed text file",
       {"gzip"},
       {{"README.TXT", "Just text.\r\n"}},
       "gzip -c README.TXT > UPLOAD",
       MemberOutcome::NotArchive,
       0,
       "",
       ""},
      {"zip -P",
       {"zip"},
       {{"FILE_ID.DIZ", kDiz}},
       Zip("-P secret", "FILE_ID.DIZ"),
       MemberOutcome::Encrypted,
       0,
       "FILE_ID.DIZ",
       ""},
      {"7z -p",
       {"7z"},
       {{"FILE_ID.DIZ", kDiz}},
       SevenZip("-psecret", "FILE_ID.DIZ"),
       MemberOutcome::Encrypted,
       0,
       "FILE_ID.DIZ",
       ""},
      {"7z -p with its listing encrypted",
       {"7z"},
       {{"FILE_ID.DIZ", kDiz}},
       SevenZip("-psecret -mhe=on", "FILE_ID.DIZ"),
       MemberOutcome::Encrypted,
       0,
       "",
       ""},
      {"one byte over the limit",
       {"zip"},
       {{"FILE_ID.DIZ", std::string(kDescriptionMemberLimit + 1, 'x')}},
       Zip("", "FILE_ID.DIZ"),
       MemberOutcome::TooLarge,
       0,
       "FILE_ID.DIZ",
       ""},
      // A sparse member of 2 GiB: it must be refused by its size, never read.
      {"2 GiB in a tar",
       {"tar", "truncate"},
       {},
       "truncate -s 2G FILE_ID.DIZ && tar cSf UPLOAD FILE_ID.DIZ",
       MemberOutcome::TooLarge,
       0,
       "FILE_ID.DIZ",
       ""},
  });
}

TEST(ArchiveMember, ADamagedArchiveLosesItsDescription) {
  auto flip_description = [](std::string& bytes) {
    // The text can be found only because the zip is made with -0, which stores the member
    // uncompressed.
    size_t at = bytes.find(kDiz);
    // A failure here leaves only this lambda; CheckCases goes on with the bytes unchanged.
    ASSERT_NE(at, std::string::npos);
    // Offset 3 is the "i" of "A fine": 0x69 ^ 0x20 is 0x49, "I". The length stays the same, so
    // only the member's checksum can tell that it changed.
    bytes[at + 3] = static_cast<char>(bytes[at + 3] ^ 0x20);
  };
  auto cut_in_half = [](std::string& bytes) { bytes.resize(bytes.size() / 2); };
  // The noise makes up nearly all of the archive, and the commands name PROG.EXE first. Half the
  // length therefore ends about 100000 bytes in, inside PROG.EXE and before the description.
  const std::vector<std::pair<std::string, std::string>> upload = {{"PROG.EXE", NoiseBytes(200000)},
                                                                   {"FILE_ID.DIZ", kDiz}};
  // The DESC.SDI row has a whole, readable member before the cut and still expects Damaged, since
  // a FILE_ID.DIZ might have followed. The tar.gz of 30 bytes must count as damaged too, not as
  // something that is no archive.
  CheckCases({
      {"a stored zip member with a byte flipped",
       {"zip"},
       {{"FILE_ID.DIZ", kDiz}},
       Zip("-0", "FILE_ID.DIZ"),
       MemberOutcome::Damaged,
       0,
       "",
       "",
       flip_description},
      {"a zip cut short",
       {"zip"},
       upload,
       Zip("", "PROG.EXE FILE_ID.DIZ"),
       MemberOutcome::Damaged,
       0,
       "",
       "",
       cut_in_half},
      {"cut short after a DESC.SDI",
       {"tar"},
       {{"DESC.SDI", kSdi}, {"PROG.EXE", NoiseBytes(200000)}},
       "tar cf UPLOAD DESC.SDI PROG.EXE",
       MemberOutcome::Damaged,
       0,
       "",
       "",
       cut_in_half},
      {"a tar.gz cut in its first bytes",
       {"tar", "gzip"},
       {{"FILE_ID.DIZ", kDiz}},
       "tar czf UPLOAD FILE_ID.DIZ",
       MemberOutcome::Damaged,
       0,
       "",
       "",
       [](std::string& bytes) { bytes.resize(30); }},
      {"a tar.gz cut short",
       {"tar", "gzip"},
       upload,
       "tar czf UPLOAD PROG.EXE FILE_ID.DIZ",
       MemberOutcome::Damaged,
       0,
       "",
       "",
       cut_in_half},
      // Refused by the size its header gives, before any of its bytes are read:
      // the cut in them is never reached.
      {"a member too large for the limit, cut short",
       {"tar"},
       {{"FILE_ID.DIZ", std::string(1 << 20, 'x')}},
       "tar cf UPLOAD FILE_ID.DIZ",
       MemberOutcome::TooLarge,
       0,
       "FILE_ID.DIZ",
       "",
       [](std::string& bytes) { bytes.resize(2048); }},
      {"a 7z cut short",
       {"7z"},
       upload,
       SevenZip("", "PROG.EXE FILE_ID.DIZ"),
       MemberOutcome::Damaged,
       0,
       "",
       "",
       cut_in_half},
  });
}

// A zip whose one member FILE_ID.DIZ (`bytes`) is written without its size,
// and without the central directory that would give it: only the member's
// own bytes tell how large it is.
std::string ZipWithoutSizes(const std::string& bytes) {
  // Noise hardly compresses, so the buffer holds the full payload plus 64 KiB for the zip's own
  // records. It must outlive the writer, which writes straight into it.
  std::vector<char> buffer(bytes.size() + 64 * 1024);
  size_t used = 0;
  struct archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  struct archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, "FILE_ID.DIZ");
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  // No size was set on the entry, so the header written here cannot state one.
  archive_write_header(a, entry);
  archive_write_data(a, bytes.data(), bytes.size());
  archive_entry_free(entry);
  // Closing writes out what is still pending and finishes the archive, so `used` is final only
  // after this.
  archive_write_close(a);
  archive_write_free(a);
  std::string zip(buffer.data(), used);
  // Cuts at the first central directory record. What follows the member's data directly is kept.
  return zip.substr(0, zip.find("PK\x01\x02"));
}

// With no size in the header, the limit has to be enforced while the bytes are read: 65536 bytes
// are accepted, 65537 and 2621440 are refused.
TEST(ArchiveMember, AMemberWithoutASizeIsReadNoFurtherThanTheLimit) {
  const struct {
    const char* name;
    size_t size;
    MemberOutcome outcome;
  } cases[] = {
      {"the limit", kDescriptionMemberLimit, MemberOutcome::Found},
      {"one byte more", kDescriptionMemberLimit + 1, MemberOutcome::TooLarge},
      {"far more", 40 * kDescriptionMemberLimit, MemberOutcome::TooLarge},
  };
  for (const auto& c : cases) {
    ArchiveWorkshop workshop;
    const std::string member = NoiseBytes(c.size);
    workshop.Write(kArchive, ZipWithoutSizes(member));
    ArchiveMember read = ReadMember(workshop);
    EXPECT_EQ(MemberOutcomeText(read.outcome), MemberOutcomeText(c.outcome))
        << c.name << ": " << read.detail;
    // A refused member must hand out nothing, not its first 65536 bytes. EXPECT_TRUE keeps the
    // noise out of a failure message.
    EXPECT_TRUE(read.bytes == (c.outcome == MemberOutcome::Found ? member : "")) << c.name;
  }
}

// Every read of the archive failing in turn: the outcome is the host's
// refusal, never damage or a missing member; a read interrupted is made again.
TEST(ArchiveMember, AReadTheHostRefusesIsNoDamage) {
  const struct {
    const char* name;
    const char* tool;
    std::string command;
  } archives[] = {
      {"zip", "zip", Zip("", "PROG.EXE FILE_ID.DIZ")},
      {"7z", "7z", SevenZip("", "PROG.EXE FILE_ID.DIZ")},
      {"tar.gz", "gzip", "tar czf UPLOAD PROG.EXE FILE_ID.DIZ"},
  };
  for (const auto& archive : archives) {
    if (!ToolInstalled(archive.tool)) {
      std::cout << "[  SKIPPED ] " << archive.name << ": the archiver " << archive.tool
                << " is not installed\n";
      continue;
    }
    ArchiveWorkshop workshop;
    workshop.Write("PROG.EXE", NoiseBytes(300000));
    workshop.Write("FILE_ID.DIZ", kDiz);
    ASSERT_TRUE(workshop.Run(archive.command)) << archive.name;
    // One descriptor serves all the rounds below; it needs no rewinding because the reader uses
    // positioned reads.
    int fd = ::open(workshop.Path(kArchive).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (unsigned kinds :
         {static_cast<unsigned>(HostCall::FStat), static_cast<unsigned>(HostCall::PRead)}) {
      // Fails the first call of the kind, then the second, and so on, until a round ends with no
      // fault fired. If the reader makes four such calls, rounds 1 to 4 must report the refusal
      // and round 5 must find the member.
      for (uint64_t n = 1;; ++n) {
        // A new host for each round, so the count of calls starts again.
        FaultHost host;
        host.Arm(kinds, n, EIO);
        ArchiveMember member =
            ReadArchiveMember(host, fd, kDescriptionNames, kDescriptionMemberLimit);
        // `n` has passed the last call of this kind, so the read went through undisturbed and must
        // succeed; this is the loop's only way out.
        if (!host.fired()) {
          EXPECT_EQ(MemberOutcomeText(member.outcome), "found") << archive.name << " " << n;
          break;
        }
        EXPECT_EQ(MemberOutcomeText(member.outcome), "read failed") << archive.name << " " << n;
        EXPECT_EQ(member.host_error, EIO) << archive.name << " " << n;
      }
    }
    FaultHost interrupted;
    // Same place as the first PRead round above, but EINTR must be retried where EIO is reported.
    interrupted.Arm(static_cast<unsigned>(HostCall::PRead), 1, EINTR);
    EXPECT_EQ(
        MemberOutcomeText(
            ReadArchiveMember(interrupted, fd, kDescriptionNames, kDescriptionMemberLimit).outcome),
        "found")
        << archive.name;
    ::close(fd);
  }
}

}  // namespace
}  // namespace kordelan
