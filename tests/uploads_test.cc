// --add-orphans and --pack: files no record names become records of their
// area, records whose file is gone are dropped, and the header's count and
// newest time follow, as the board keeps them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "boarddata/allow_list.h"
#include "boarddata/extended_descriptions.h"
#include "boarddata/upload_record.h"
#include "expected_output.h"
#include "support/archive_workshop.h"

namespace kordelan::testing {
namespace {

constexpr time_t kLongAgo = 1781524800;  // 2026-06-15 12:00 UTC: a file that has settled

// Sets the modification time of the fixture's file `relative`.
void SetModified(const BoardFixture& board, const std::string& relative, time_t when) {
  // utimensat takes the access time first and the modification time second; both get `when`. A
  // failed ASSERT returns from this helper only, so the calling test is marked as failed but goes
  // on.
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, board.Path(relative).c_str(), times, 0), 0) << relative;
}

void WriteUpload(const BoardFixture& board, const std::string& relative, const std::string& bytes,
                 time_t when = kLongAgo) {
  board.WriteFile(relative, bytes);
  // The time is set after the write, because writing the file gives it the current time.
  SetModified(board, relative, when);
}

// The header every area of the board starts with: the board's marker, a
// count and an old newest time.
std::string MarkedHeader(int count) {
  // The header takes the space of one file record and starts as zeros, so bytes outside the
  // marker, the time and the count stay zero.
  FileRecord header{};
  const std::string marker = kDatabaseMarker;
  std::copy(marker.begin(), marker.end(), header.begin());
  WriteInt32(&header[kDatabaseNewestTimeOffset], 1700000000);
  WriteInt32(&header[kDatabaseCountOffset], count);
  return std::string(reinterpret_cast<const char*>(header.data()), header.size());
}

// Area A (dl/a/) has a record whose file is gone, one whose name finds a
// directory, one found, and beside them an upload, a file without an 8.3
// name, one that is still arriving, the directory's own files, and a file
// that area B's record names. B has the same directory under another
// spelling; C's records are mostly gone; D holds a file A's record names.
void BuildBoard(const BoardFixture& board) {
  board.MakeDirectory("DATA");
  board.WriteFile("CHAIN.TXT", ChainBytes("DATA\\"));
  // A and B differ only in the final slash of their path, so a run has to see that shared.zip,
  // which lies in A's directory, already has a record in B.
  board.WriteFile("DATA/DIRS.DAT", AreaListBytes({{"Uploads", "A", "dl/a/"},
                                                  {"Again", "B", "dl/a"},
                                                  {"Old disk", "C", "dl/c/"},
                                                  {"More", "D", "dl/d/"}}));
  // KEEP is recorded with size 1 though its file has 4 bytes, which gives the size update
  // something to change. In A one record of three has lost its file, in C two of three: the first
  // is packed, the second needs --pack-force.
  const std::map<std::string, std::vector<FileRecord>> databases = {
      {"A",
       {Record("KEEP    .ZIP", "01/01/93", "A #2", 0, 1), Record("GONE    .ZIP"),
        Record("DIR     .ZIP")}},
      {"B", {Record("SHARED  .ZIP")}},
      {"C", {Record("X       .ZIP"), Record("Y       .ZIP"), Record("Z       .ZIP")}},
      {"D", {Record("W       .ZIP")}}};
  for (const auto& [name, records] : databases) {
    // Each header starts with the true number of its records, so a different count after a run
    // comes from records added or dropped.
    board.WriteFile("DATA/" + name + ".DIR",
                    DatabaseBytes(records, MarkedHeader(static_cast<int>(records.size()))));
  }
  // The lengths of these contents are the sizes the tests expect later: "keep" is 4, "new upload"
  // 10, "also keep" 9, and "z" and "w" are 1 each.
  WriteUpload(board, "dl/a/keep.zip", "keep");
  board.MakeDirectory("dl/a/dir.zip");
  WriteUpload(board, "dl/a/new.zip", "new upload");
  WriteUpload(board, "dl/a/Long Name.zip", "long");
  // One minute before the run's time lies inside the 10 minutes a file has to settle, so this one
  // is reported and not added.
  WriteUpload(board, "dl/a/fresh.zip", "fresh", kFixtureTime - 60);
  WriteUpload(board, "dl/a/shared.zip", "shared");
  // These two are passed over without a line on the console, unlike the long name and the fresh
  // file.
  WriteUpload(board, "dl/a/FILES.BBS", "");
  WriteUpload(board, "dl/a/.hidden", "");
  // With only this file in dl/c, the records X and Y have lost theirs.
  WriteUpload(board, "dl/c/z.zip", "z");
  WriteUpload(board, "dl/d/w.zip", "w");
  // Area A has a record of this name, but its own file lies in dl/a, so D still takes this one and
  // the console mentions the other record.
  WriteUpload(board, "dl/d/keep.zip", "also keep");
}

// The record --add-orphans makes for `name` of `size` bytes.
FileRecord Added(const std::string& name, int32_t size) {
  // The upload time is the time of the run, while the file's own time stays the one WriteUpload
  // gave it. The description is left at its default, since the uploads of this board have none.
  UploadFields fields;
  fields.record_name = name;
  fields.uploader = kDefaultUploader;
  fields.uploaded = kFixtureTime;
  fields.modified = kLongAgo;
  fields.size = size;
  return MakeUploadRecord(fields);
}

// `record` with the size its file has.
FileRecord Sized(FileRecord record, int32_t size) {
  // `record` is a copy, so one made for the starting database is not changed by building the
  // expected one.
  SetFileSize(record, size);
  return record;
}

// The header of an area of `count` records after files were added now.
std::string HeaderAfter(int count, bool added) {
  std::string header = MarkedHeader(count);
  // Only an addition moves the newest time. Dropping records or updating sizes changes the count
  // or the records and leaves the old 1700000000 in place.
  if (added) {
    WriteInt32(reinterpret_cast<unsigned char*>(&header[kDatabaseNewestTimeOffset]),
               static_cast<int32_t>(kFixtureTime));
  }
  return header;
}

TEST(Uploads, AddsTheOrphansAndDropsTheRecordsWhoseFilesAreGone) {
  BoardFixture board;
  BuildBoard(board);
  // The summary's nine records are three in A, one in B, three in C and two in D. Three moved: DIR
  // and KEEP in A, and W in D, which makes way for KEEP. Four sizes changed: KEEP, SHARED, Z and
  // W. An added record counts as neither a move nor a size change.
  RunResult run = board.RunInProcess({"--area-paths", "--add-orphans", "--pack"});
  EXPECT_EQ(
      run.console,
      kStart + "Reading A.DIR... Sorting... Updating sizes... Done.\r\n" +
          "Not added: 'Long Name.zip' has no DOS 8.3 name: a character that DOS refuses in a "
          "name.\r\n" +
          "Not added: 'fresh.zip' changed in the last 10 minutes.\r\n" + "Added 1, removed 1.\r\n" +
          "Reading B.DIR... Sorting... Updating sizes... Done.\r\n" + "Added 0, removed 0.\r\n" +
          "Reading C.DIR... Sorting... Updating sizes... Done.\r\n" +
          "Not packed: 2 of 3 records would go; --pack-force packs them.\r\n" +
          "Added 0, removed 0.\r\n" + "Reading D.DIR... Sorting... Updating sizes... Done.\r\n" +
          "Added 'keep.zip', which A.DIR names too.\r\n" + "Added 1, removed 0.\r\n" +
          ClosingSummary(4, 0, 9, 3, 4, 2, 1));
  EXPECT_EQ(run.exit_code, 0);
  // GONE is dropped and NEW sorted in behind KEEP. DIR stays although it finds a directory and no
  // file: its name is still taken, so the record does not count as gone.
  EXPECT_EQ(
      board.ReadFile("DATA/A.DIR"),
      DatabaseBytes({Record("DIR     .ZIP"), Sized(Record("KEEP    .ZIP", "01/01/93", "A #2"), 4),
                     Added("NEW     .ZIP", 10)},
                    HeaderAfter(3, true)));
  // Refusing to pack does not stop the rest of the work on the area: Z still gets its size. The
  // header keeps its count and its old newest time, as nothing was added.
  EXPECT_EQ(board.ReadFile("DATA/C.DIR"),
            DatabaseBytes(
                {Record("X       .ZIP"), Record("Y       .ZIP"), Sized(Record("Z       .ZIP"), 1)},
                HeaderAfter(3, false)));
  // The new KEEP has the 9 bytes of dl/d/keep.zip, not the 4 of the file in A, and the sort puts
  // it before W.
  EXPECT_EQ(board.ReadFile("DATA/D.DIR"),
            DatabaseBytes({Added("KEEP    .ZIP", 9), Sized(Record("W       .ZIP"), 1)},
                          HeaderAfter(2, true)));
}

TEST(Uploads, PackForceEmptiesAnAreaAndADryRunOnlyCounts) {
  BoardFixture board;
  BuildBoard(board);
  const std::string before = board.ReadFile("DATA/C.DIR");
  // The refusal to pack comes in a dry run too, so it counts 0 records removed although two files
  // are gone.
  RunResult dry = board.RunInProcess({"--area-paths", "--pack", "--area=C", "--dry-run"});
  EXPECT_EQ(dry.console, kStart +
                             "Reading C.DIR... Sorting... Updating sizes... 0 records would move, "
                             "1 sizes would change. 0 records would be added, 0 removed.\r\n" +
                             "Not packed: 2 of 3 records would go; --pack-force packs them.\r\n" +
                             ClosingSummary(1, 0, 3, 0, 1));
  EXPECT_EQ(board.ReadFile("DATA/C.DIR"), before);
  // This can run on the same board because the dry run left it unchanged. Z is then the only
  // record; it goes from third place to first, which is the one move in the summary.
  RunResult forced = board.RunInProcess({"--area-paths", "--pack", "--pack-force", "--area=C"});
  EXPECT_EQ(forced.console, kStart + "Reading C.DIR... Sorting... Updating sizes... Done.\r\n" +
                                "Added 0, removed 2.\r\n" + ClosingSummary(1, 0, 1, 1, 1, 0, 2));
  // The count falls to 1, but the newest time stays, since dropping records adds nothing.
  EXPECT_EQ(board.ReadFile("DATA/C.DIR"),
            DatabaseBytes({Sized(Record("Z       .ZIP"), 1)}, HeaderAfter(1, false)));
}

TEST(Uploads, TheMissingListSaysWhichRecordsWentAndWhichWereKept) {
  BoardFixture board;
  BuildBoard(board);
  RunResult run = board.RunInProcess({"--area-paths", "--pack", "--area=A", "--missing"});
  // The adjacent literals form one string, so the search also checks that the two lines follow
  // each other. DIR comes first although GONE stands before it in the database: the list has the
  // order after the sort.
  EXPECT_NE(run.console.find("A.DIR: 'DIR     .ZIP' is no file at dl/a/DIR.ZIP; its record is "
                             "kept\r\n"
                             "A.DIR: 'GONE    .ZIP' not found as dl/a/GONE.ZIP; its record is "
                             "removed\r\n"),
            std::string::npos)
      << run.console;
}

TEST(Uploads, AnAreaTakesNoMoreThanItsMaxfilesAndNoneWithoutAPathOfItsOwn) {
  BoardFixture board;
  // With a config.json that names the data directory, --board=. is enough and --area-paths is not
  // given.
  board.WriteFile("config.json", R"({"version": 1, "config": {"datadir": "data"}})");
  board.WriteFile("data/dirs.dat",
                  AreaListBytes({{"Small", "small", "dl/small/"}, {"Root", "root", ""}}));
  // The limit of 2 comes from dirs.json. One record is there already, so there is room for one
  // more: one.zip gets it and two.zip is reported. The root area has an empty path and so adds
  // nothing, even though files lie there.
  board.WriteFile("data/dirs.json", R"({"version": 1, "dirs": [
      {"name": "Small", "filename": "small", "path": "dl/small/", "maxfiles": 2},
      {"name": "Root", "filename": "root", "path": ""}]})");
  board.WriteFile("data/small.dir", DatabaseBytes({Record("HAVE    .ZIP")}, MarkedHeader(1)));
  board.WriteFile("data/root.dir", DatabaseBytes({Record("CONFIG  .JSO")}, MarkedHeader(1)));
  for (const char* name : {"dl/small/have.zip", "dl/small/one.zip", "dl/small/two.zip"}) {
    WriteUpload(board, name, "bytes");
  }
  SetModified(board, "config.json", kLongAgo);  // a file of the root, which no area takes
  // The summary counts three records, two in small and one in root, and one changed size, that of
  // HAVE.
  RunResult run = board.RunInProcess({"--board=.", "--add-orphans", "--uploader=Upper Class #2"});
  EXPECT_EQ(run.console, kBanner + "Reading ./data/DIRS.DAT...\r\n\r\n" +
                             "Reading small.DIR... Sorting... Updating sizes... Done.\r\n" +
                             "Not added: 'two.zip': the area is full at 2 records.\r\n" +
                             "Added 1, removed 0.\r\n" +
                             "Reading root.DIR... Sorting... Updating sizes... Done.\r\n" +
                             "Added 0, removed 0.\r\n" + ClosingSummary(2, 0, 3, 0, 1, 1, 0));
  const std::vector<FileRecord> small = RecordsOf(board.ReadFile("data/small.dir"));
  // This stops the test before small[1] is read from a shorter list.
  ASSERT_EQ(small.size(), 2u);
  EXPECT_EQ(FileName(small[1]), "ONE     .ZIP");
  // --uploader replaces the default name in the record that was added.
  EXPECT_EQ(Uploader(small[1]), "Upper Class #2");
}

TEST(Uploads, TheChangeLogHasTheRecordsAddedAndDropped) {
  BoardFixture board;
  BuildBoard(board);
  RunResult run = board.RunInProcess(
      {"--area-paths", "--add-orphans", "--pack", "--area=A", "--changes=changes.log"});
  EXPECT_EQ(run.exit_code, 0) << run.console;
  // The lines are kept by record name, so the test does not depend on their order in the log. A
  // second line for a name would replace the first.
  std::map<std::string, nlohmann::json> lines;
  std::istringstream log(board.ReadFile("changes.log"));
  // Each line is parsed as JSON by itself; one that is not valid JSON throws and fails the test.
  for (std::string line; std::getline(log, line);) {
    nlohmann::json change = nlohmann::json::parse(line);
    lines[change["name"].get<std::string>()] = change;
  }
  ASSERT_EQ(lines.size(), 4u);  // DIR and KEEP moved, NEW added, GONE dropped
  // Positions count from 1, and null stands for the side on which the record does not exist.
  // Looking up an absent name here would also give null, so it is the number checked beside each
  // null that proves the line is there.
  EXPECT_TRUE(lines["NEW     .ZIP"]["old_position"].is_null());
  EXPECT_EQ(lines["NEW     .ZIP"]["new_position"], 3);
  EXPECT_EQ(lines["NEW     .ZIP"]["new_size"], 10);
  EXPECT_EQ(lines["GONE    .ZIP"]["old_position"], 2);
  EXPECT_TRUE(lines["GONE    .ZIP"]["new_position"].is_null());
  // KEEP goes from 1 to 2 because GONE leaves and DIR, which was third, is sorted to the front.
  EXPECT_EQ(lines["KEEP    .ZIP"]["old_position"], 1);
  EXPECT_EQ(lines["KEEP    .ZIP"]["new_position"], 2);
  EXPECT_EQ(lines["KEEP    .ZIP"]["new_size"], 4);
  EXPECT_EQ(lines["DIR     .ZIP"]["old_position"], 3);
  EXPECT_EQ(lines["DIR     .ZIP"]["new_position"], 1);
}

TEST(Uploads, AreAddedWithoutASortOrASizeUpdate) {
  BoardFixture board;
  BuildBoard(board);
  RunResult run =
      board.RunInProcess({"--area-paths", "--add-orphans", "/NOSORT", "/NOSIZE", "--area=D"});
  // A.DIR is named although --area=D limits the run to D: the records of other areas are still
  // looked at for the names they hold. The one move is W, pushed from first place to second.
  EXPECT_EQ(run.console, kStart + "Reading D.DIR... Done.\r\n" +
                             "Added 'keep.zip', which A.DIR names too.\r\n" +
                             "Added 1, removed 0.\r\n" + ClosingSummary(1, 0, 2, 1, 0, 1, 0));
  // Without a sort the new record goes in front of those already there. It has its size of 9 in
  // spite of /NOSIZE, which here only keeps W's size from being updated.
  EXPECT_EQ(
      board.ReadFile("DATA/D.DIR"),
      DatabaseBytes({Added("KEEP    .ZIP", 9), Record("W       .ZIP")}, HeaderAfter(2, true)));
}

TEST(Uploads, OptionsThatLackWhatTheyNeedAreRefused) {
  BoardFixture board;
  BuildBoard(board);
  const std::string hint = "\r\nType 'kordelan --help' for a list of the options.\r\n";
  // Each case breaks one rule only. The later ones give --area-paths, so that the refusal is about
  // the other option, and 10081 is one more than the highest number of minutes allowed.
  const struct {
    std::vector<std::string> arguments;
    std::string refusal;
  } cases[] = {
      {{"--add-orphans"}, "ERROR - Option '--add-orphans' needs --area-paths!"},
      {{"--pack"}, "ERROR - Option '--pack' needs --area-paths!"},
      {{"--area-paths", "--pack", "/NOSIZE"},
       "ERROR - Option '--pack' cannot be given with /NOSIZE!"},
      {{"--area-paths", "--pack-force"}, "ERROR - Option '--pack-force' needs --pack!"},
      {{"--area-paths", "--settle=5"}, "ERROR - Option '--settle' needs --add-orphans!"},
      {{"--area-paths", "--uploader=X"}, "ERROR - Option '--uploader' needs --add-orphans!"},
      {{"--area-paths", "--add-orphans", "--settle=10081"},
       "ERROR - Option '--settle' needs a number of minutes from 0 to 10080!"},
  };
  for (const auto& c : cases) {
    RunResult run = board.Run(c.arguments);
    // The whole console is compared, so a refused run must print nothing but the refusal and the
    // hint.
    EXPECT_EQ(run.console, c.refusal + hint) << c.arguments.front();
    EXPECT_EQ(run.exit_code, 2);
  }
}

// `record` with the flag of an extended description.
FileRecord Flagged(FileRecord record) {
  // This writes the whole 16-bit field, so other flags the record had there are replaced.
  WriteUint16(&record[kFileMaskOffset], kExtendedDescriptionMask);
  return record;
}

// A WWIV 5 board whose area holds a record with its extended description
// and one whose file is gone (with its own), and uploads: an archive with a
// FILE_ID.DIZ (a box-drawing first line, a code page 437 byte, a form feed),
// a text file that FILES.BBS describes, an encrypted archive, an ARJ
// archive (which the library cannot open: no description, no line) and a
// file in capitals, which the board would never find.
void BuildWwiv5UploadBoard(const BoardFixture& board) {
  board.WriteFile("config.json",
                  R"({"version": 1, "config": {"datadir": "data", "sysopname": "The Sysop"}})");
  board.WriteFile("data/dirs.dat", AreaListBytes({{"Sysop", "sysop", "dloads/sysop/"}}));
  // KEEP already has the 4 bytes of its file, so that no size changes in this area. One of the two
  // records loses its file, which --pack drops here without --pack-force.
  board.WriteFile("data/sysop.dir",
                  DatabaseBytes({Flagged(Record("KEEP    .ZIP", "01/01/93", "A #2", 0, 4)),
                                 Flagged(Record("GONE    .ZIP"))},
                                MarkedHeader(2)));
  ExtendedDescriptions extended;
  // Each record starts with its entry in the .ext file and its name in allow.dat, so the test can
  // see GONE leave all three files and KEEP stay in them.
  PutExtendedDescription(&extended, "KEEP    .ZIP", "Kept text\n");
  PutExtendedDescription(&extended, "GONE    .ZIP", "Gone text\n");
  board.WriteFile("data/sysop.ext", EncodeExtendedDescriptions(extended));
  AllowList allow;
  InsertAllowName(&allow, "keep.zip");
  InsertAllowName(&allow, "gone.zip");
  board.WriteFile("data/allow.dat", EncodeAllowList(allow));
  board.WriteFile("dloads/sysop/keep.zip", "keep");
  // The blank first line and the box characters around the title must go, which leaves "Cool Game"
  // as the description. The byte \x82 is kept as it is, and the form feed becomes a space in the
  // extended text.
  board.WriteFile("work/FILE_ID.DIZ",
                  "\r\n\xC9\xCD Cool Game \xCD\xBB\r\nLine two \x82\r\n\x0cNext page\r\n");
  board.WriteFile("work/GAME.EXE", "game");
  board.WriteFile("work/readme", "read me");
  // The path is absolute because the command changes into work, so that the archives hold bare
  // file names.
  const std::string uploads = board.Path("dloads/sysop/");
  // The steps are joined with &&, so one that fails gives the exit code checked below. cut.zip is
  // the first 40 bytes of a zip: a local header takes 30 bytes and FILE_ID.DIZ another 11, so the
  // cut falls inside the name. broken.zip is then removed, or it would be an upload as well.
  RunResult zipped = board.RunCommand(
      {"/bin/sh", "-c",
       "cd work && zip -q " + uploads + "game.zip FILE_ID.DIZ GAME.EXE && zip -q -P secret " +
           uploads + "secret.zip FILE_ID.DIZ && arj a -y " + uploads + "old.arj FILE_ID.DIZ" +
           " && 7z a -bd -t7z " + uploads + "seven.7z FILE_ID.DIZ > /dev/null" + " && tar -czf " +
           uploads + "tape.tgz FILE_ID.DIZ GAME.EXE" + " && zip -q " + uploads +
           "broken.zip FILE_ID.DIZ GAME.EXE" + " && head -c 40 " + uploads + "broken.zip > " +
           uploads + "cut.zip && rm " + uploads + "broken.zip"},
      {}, {{"PATH", std::getenv("PATH")}});
  ASSERT_EQ(zipped.exit_code, 0) << zipped.console;
  board.WriteFile("dloads/sysop/doc.txt", "a text");
  board.WriteFile("dloads/sysop/README.TXT", "capitals");
  // The first line gives the description, and the indented line after the bar gives the extended
  // text.
  board.WriteFile("dloads/sysop/files.bbs",
                  "DOC.TXT     A text file\r\n"
                  "                               |More about it\r\n");
  // The times are set once all the files are written, so that each has settled and the expected
  // records can use kLongAgo.
  for (const char* name : {"game.zip", "secret.zip", "old.arj", "seven.7z", "tape.tgz", "cut.zip",
                           "doc.txt", "README.TXT", "files.bbs", "keep.zip"}) {
    SetModified(board, std::string("dloads/sysop/") + name, kLongAgo);
  }
}

// An added record as --board makes it: the sysop's name as the uploader.
FileRecord AddedOnBoard(const std::string& name, const std::string& description, int32_t size,
                        bool extended) {
  UploadFields fields;
  fields.record_name = name;
  fields.description = description;
  // The name comes from sysopname in config.json, with #1 added. This is what sets these records
  // apart from those of Added, which use the default uploader.
  fields.uploader = "The Sysop #1";
  fields.uploaded = kFixtureTime;
  fields.modified = kLongAgo;
  fields.size = size;
  fields.extended = extended;
  return MakeUploadRecord(fields);
}

// What the board's own repair would find to mend in an area: a header count
// other than the records', a flagged record without its .ext entry, an
// entry without its record, or a name with two entries; "" for nothing.
std::string BoardRepairWouldMend(const std::string& database, const std::string& ext) {
  const std::vector<FileRecord> records = RecordsOf(database);
  const auto* header = reinterpret_cast<const unsigned char*>(database.data());
  // As a size_t, a negative count becomes a huge number and so cannot equal the number of records.
  if (static_cast<size_t>(ReadInt32(header + kDatabaseCountOffset)) != records.size()) {
    return "the header's count";
  }
  const ExtendedDescriptions entries = DecodeExtendedDescriptions(ext);
  // A multiset keeps repeated names. The count of a flagged record's name must be exactly 1, so
  // both a missing entry and a doubled one are found.
  std::multiset<std::string> named;
  for (const ExtendedDescription& entry : entries.entries) named.insert(entry.name);
  std::set<std::string> names;
  for (const FileRecord& record : records) {
    names.insert(FileName(record));
    if (HasExtendedDescription(record) && named.count(FileName(record)) != 1) {
      return FileName(record) + " without its one entry";
    }
  }
  // This pass goes the other way, from entries to records, and finds those left behind when a
  // record is dropped. The first mismatch found ends the check.
  for (const std::string& name : named) {
    if (names.count(name) == 0) return "an entry of " + name + " without its record";
  }
  return "";
}

TEST(Uploads, OnAWwiv5BoardTheDescriptionsTheExtAndAllowDatFollow) {
  // The board is built with these programs, so without one of them the test is skipped and does
  // not fail.
  for (const char* tool : {"zip", "arj", "7z", "tar"}) {
    if (!ToolInstalled(tool)) GTEST_SKIP() << "the archiver " << tool << " is missing";
  }
  BoardFixture board;
  BuildWwiv5UploadBoard(board);
  // The sizes of the archives depend on the programs that made them, so they are read from the
  // files and not written here as numbers.
  auto size_of = [&](const char* name) {
    return static_cast<int32_t>(board.ReadFile(std::string("dloads/sysop/") + name).size());
  };
  // A dry run says what it would add and drop, and writes nothing.
  const Tree untouched = ReadTree(board);
  RunResult dry = board.RunInProcess({"--board=.", "--add-orphans", "--pack", "--dry-run"});
  // The seven are cut.zip, doc.txt, game.zip, old.arj, secret.zip, seven.7z and tape.tgz.
  // README.TXT and files.bbs are not among them.
  EXPECT_NE(dry.console.find("0 sizes would change. 7 records would be added, 1 removed.\r\n"),
            std::string::npos)
      << dry.console;
  EXPECT_EQ(ReadTree(board), untouched);
  // Seven added and one removed make eight records out of two. The one move is KEEP, which goes
  // from first to fourth place.
  RunResult run = board.RunInProcess({"--board=.", "--add-orphans", "--pack", "--backup"});
  EXPECT_EQ(run.exit_code, 0) << run.console;
  EXPECT_EQ(run.console,
            kBanner + "Reading ./data/DIRS.DAT...\r\n\r\n" +
                "Reading sysop.DIR... Sorting... Updating sizes... Done.\r\n" +
                "Not added: 'README.TXT' is not in small letters; the board looks for "
                "'readme.txt'.\r\n" +
                "No description for 'cut.zip': the archive is damaged (Truncated ZIP file "
                "header).\r\n" +
                "No description for 'secret.zip': its FILE_ID.DIZ is encrypted.\r\n" +
                "Added 7, removed 1.\r\n" + ClosingSummary(1, 0, 8, 1, 0, 7, 1));
  // Each archive's DIZ gives the same description and extended text,
  // whatever its format; the record's place is the sort's.
  EXPECT_EQ(board.ReadFile("data/sysop.dir"),
            DatabaseBytes({AddedOnBoard("CUT     .ZIP", "", size_of("cut.zip"), false),
                           AddedOnBoard("DOC     .TXT", "A text file", 6, true),
                           AddedOnBoard("GAME    .ZIP", "Cool Game", size_of("game.zip"), true),
                           Flagged(Record("KEEP    .ZIP", "01/01/93", "A #2", 0, 4)),
                           AddedOnBoard("OLD     .ARJ", "", size_of("old.arj"), false),
                           AddedOnBoard("SECRET  .ZIP", "", size_of("secret.zip"), false),
                           AddedOnBoard("SEVEN   .7Z ", "Cool Game", size_of("seven.7z"), true),
                           AddedOnBoard("TAPE    .TGZ", "Cool Game", size_of("tape.tgz"), true)},
                          HeaderAfter(8, true)));
  // This checks that the two files agree with each other; the comparison below checks the text of
  // the entries.
  EXPECT_EQ(
      BoardRepairWouldMend(board.ReadFile("data/sysop.dir"), board.ReadFile("data/sysop.ext")), "");
  ExtendedDescriptions extended;
  PutExtendedDescription(&extended, "KEEP    .ZIP", "Kept text\n");
  PutExtendedDescription(&extended, "DOC     .TXT", "More about it\n");
  for (const char* name : {"GAME    .ZIP", "SEVEN   .7Z ", "TAPE    .TGZ"}) {
    // The title is not repeated in the extended text, and the lines end in LF where the DIZ had CR
    // LF.
    PutExtendedDescription(&extended, name, "Line two \x82\n Next page\n");
  }
  EXPECT_EQ(board.ReadFile("data/sysop.ext"), EncodeExtendedDescriptions(extended));
  // gone.zip has left the list along with its record. README.TXT is not in it either, as it was
  // not added.
  AllowList allow;
  for (const char* name : {"cut.zip", "doc.txt", "game.zip", "keep.zip", "old.arj", "secret.zip",
                           "seven.7z", "tape.tgz"}) {
    InsertAllowName(&allow, name);
  }
  EXPECT_EQ(board.ReadFile("data/allow.dat"), EncodeAllowList(allow));
  // The backups hold what the files held before.
  EXPECT_EQ(RecordsOf(board.ReadFile("data/sysop.bak")).size(), 2u);
  // The .ebk file is the backup of the .ext file and still has GONE's entry beside KEEP's.
  ExtendedDescriptions before = DecodeExtendedDescriptions(board.ReadFile("data/sysop.ebk"));
  EXPECT_EQ(before.entries.size(), 2u);
}

}  // namespace
}  // namespace kordelan::testing
