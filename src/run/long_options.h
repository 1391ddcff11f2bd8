// The second face of the command line: GNU-style long options, taken out of
// the arguments before the command text is joined from the rest, so that
// they never reach the DOS-style options.
#ifndef RUN_LONG_OPTIONS_H_
#define RUN_LONG_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/listing_format.h"
#include "report/new_since.h"
#include "run/options.h"

namespace kordelan {

enum class LongHelp {
  None,
  Version,              // --version: the program's name, version and copyright
  UsageAndLongOptions,  // --help, -h, -?: the screen, then the long options
};

// Without --duplicates-min, files shorter than this are not compared.
constexpr int64_t kDefaultDuplicatesMin = 1024;

struct LongOptions {
  // True iff the arguments hold an option of this face, taken or refused.
  bool given = false;
  LongHelp help = LongHelp::None;
  // --data-dir=DIR: the data directory as a host path; CHAIN.TXT is not read.
  std::optional<std::string> data_dir;
  // --board=DIR: the root of a WWIV 5 board, whose config.json names the data
  // directory; area paths are taken against DIR, and --area-paths is implied.
  std::optional<std::string> board;
  // --area-paths: each area's files are looked up in the area's own directory.
  bool area_paths = false;
  // --dry-run: the whole run in memory; no board file is written.
  bool dry_run = false;
  // --backup: each .DIR is copied to NAME.BAK beside it before the run
  // first rewrites it.
  bool backup = false;
  // --missing[=FILE]: the records whose file was not found are listed, to
  // the console after the run or to FILE (a host path).
  bool missing = false;
  std::optional<std::string> missing_file;
  // --keep-going: a failure of one area skips that area, its file left as it
  // was, and the run goes on; the exit status then says how the run went.
  bool keep_going = false;
  // --orphans[=FILE]: the files in the areas' directories that no record
  // names are listed, to the console after the run or to FILE (a host path).
  bool orphans = false;
  std::optional<std::string> orphans_file;
  // --duplicates[=FILE]: the file names that records of two or more areas
  // give, and the files of two or more area directories with the same
  // content, listed to the console after the run or to FILE (a host path);
  // --duplicates-min=BYTES: the shortest file compared (1024 without it);
  // --duplicates-format=json: the list as a JSON document.
  bool duplicates = false;
  std::optional<std::string> duplicates_file;
  std::optional<std::string> duplicates_min;
  std::optional<std::string> duplicates_format;
  int64_t duplicates_min_bytes = kDefaultDuplicatesMin;
  bool duplicates_json = false;
  // --no-progress: no progress line on standard error, terminal or not.
  bool no_progress = false;
  // --threads=N: the lookups' files are opened ahead on N threads (1 to 16;
  // without it, one per processor, at most kMostDefaultLookupThreads).
  std::optional<std::string> threads;
  // --recover: finishes what an interrupted run left in the journal, under
  // each .DIR's lock, and ends; no area is processed.
  bool recover = false;
  // --lock-wait=SECONDS: how long each area waits for the board to let its
  // .DIR go (0 to 3600; 0 for one try).
  std::optional<std::string> lock_wait;
  // --add-orphans: each file of an area's directory that no record names
  // gets a record of its own, with its description from the archive or
  // from FILES.BBS; --settle=MINUTES leaves out files changed in the last
  // MINUTES (10 without it), --uploader=NAME names who uploaded them.
  bool add_orphans = false;
  std::optional<std::string> settle;
  std::optional<std::string> uploader;
  // --pack: the records whose file the size update did not find are
  // dropped; --pack-force drops them in an area where most would go too.
  bool pack = false;
  bool pack_force = false;
  // --actual-dates: each found file's record gets the file's modification
  // date as its actual date (with the size update only).
  bool actual_dates = false;
  // --changes=FILE: each record the run changes gets a line in FILE (a host
  // path), appended area by area.
  std::optional<std::string> changes;
  // --report=FILE: the report file as a host path, in place of "/R=".
  std::optional<std::string> report;
  // --format=NAME: the format the report is written in (cp437, utf8, html,
  // json, filesbbs, in any case); the text report without it.
  std::optional<std::string> format;
  ListingFormat listing_format = ListingFormat::Cp437;
  // --new-since=DAYS or --new-since=YYYY-MM-DD: the report lists only the
  // records uploaded since then, and only the areas that have one.
  std::optional<std::string> new_since;
  NewSince new_since_value;
  // --area=NAME and --area-list=FILE: as "/F=NAME" and "/F=@FILE", the names
  // matched in any case and FILE a host path whose lines may end in LF.
  std::optional<std::string> area;
  std::optional<std::string> area_list;
  // The arguments the command text is joined from, in order: every one that
  // is no option of this face, and all after a bare "--".
  std::vector<std::string> command_words;
  // For an unknown or malformed option, the one line that refuses it; the
  // run then ends before anything is opened. Empty when all were taken.
  std::string refusal;
};

// Takes the long options out of the program's `arguments`: an argument that
// begins with "--" is `--name` or `--name=value`, the name matched without
// regard to ASCII case and never abbreviated; one that begins with a single
// "-" is "-h" or "-?", or refused. The values of --threads, --lock-wait,
// --format and --new-since are judged here too; the first that is refused
// refuses the run.
LongOptions TakeLongOptions(const std::vector<std::string>& arguments);

// The refusal of long options that say again what the DOS-style `options`
// say (--report and /R=, --area or --area-list and /F=), or what each other
// says, that lack what they need (--orphans without --area-paths), and
// --format or --new-since without a report: "" when there is none.
std::string LongOptionConflict(const LongOptions& long_options, const RunOptions& options);

// The lines of the long options in --help, one per option in the table's
// order and one for a bare "--", without line ends.
std::vector<std::string> LongOptionUsageLines();

// Without --threads, one lookup thread per processor, at most this many:
// on the host measured, more made the run slower again (the benchmark's
// README gives the figures).
constexpr int kMostDefaultLookupThreads = 8;

// The lookup threads of a run without --threads on `processors` processors.
int DefaultLookupThreads(int processors);

// The number of --threads, or 0 when it is no number from 1 to 16.
int ThreadsOption(const std::string& value);

// The seconds of --lock-wait, or -1 when it is no number from 0 to 3600.
int LockWaitOption(const std::string& value);

// Without --settle, files changed in the last this many minutes are not
// added: they may still be arriving.
constexpr int kDefaultSettleMinutes = 10;
// The minutes of --settle, or -1 when it is no number from 0 to 10080 (a
// week).
int SettleOption(const std::string& value);
// The bytes of --duplicates-min, or -1 when it is no number of at most 12
// digits.
int64_t DuplicatesMinOption(const std::string& value);

// Puts what the long options ask into `options`, as the DOS-style options
// they stand for would.
void ApplyLongOptions(const LongOptions& long_options, RunOptions* options);

}  // namespace kordelan

#endif  // RUN_LONG_OPTIONS_H_
