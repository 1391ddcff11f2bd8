// Reading the long options: each argument of this face is matched whole
// against the table of options; the first one that is unknown or malformed
// refuses the run.
#include "run/long_options.h"

#include <algorithm>
#include <optional>
#include <string>

#include "hostfs/opens_ahead.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

// Turns the program's arguments into a LongOptions value in two steps: TakeLongOptions first hands
// each dashed word to TakeLongOption or TakeShortOption and keeps the others for the command text,
// then judges the values that have a fixed form. A refusal is a text in `refusal`, and the first
// one ends the work. LongOptionConflict compares the result with the DOS-style options, and
// ApplyLongOptions writes the report and area choices into them. The table kLongOptions feeds both
// the matching and the help lines, so one row adds an option to both.
constexpr char kEndOfOptions[] = "--";
constexpr char kLongPrefix[] = "--";
constexpr char kShortPrefix = '-';
constexpr char kValueSeparator = '=';
// The refusals, each filled in with the option as given and what it needs.
constexpr char kUnknownOption[] = "ERROR - Unknown option '{}'!";
constexpr char kTakesNoValue[] = "ERROR - Option '{}' takes no value!";
constexpr char kNeedsValue[] = "ERROR - Option '{}' needs a value!";
constexpr char kGivenTwice[] = "ERROR - Option '{}' is given twice!";
constexpr char kCannotJoin[] = "ERROR - Option '{}' cannot be given with {}!";
constexpr char kLacking[] = "ERROR - Option '{}' needs {}!";
// The 16 is written out here and in the usage line, while ThreadsOption checks against
// kMaxLookupThreads, so a new limit has to reach all three.
constexpr char kThreadsRefused[] = "ERROR - Option '--threads' needs a number from 1 to 16!";
constexpr char kLockWaitRefused[] =
    "ERROR - Option '--lock-wait' needs a number of seconds from 0 to 3600!";
// The refusal above and the usage line spell this bound out; they have to change with it.
constexpr int kMostLockWaitSeconds = 3600;
constexpr char kSettleRefused[] =
    "ERROR - Option '--settle' needs a number of minutes from 0 to 10080!";
constexpr int kMostSettleMinutes = 10080;
constexpr char kDuplicatesMinRefused[] =
    "ERROR - Option '--duplicates-min' needs a number of bytes!";
constexpr int64_t kMostDuplicatesMinBytes = 999999999999;  // 12 digits
constexpr char kUnknownDuplicatesFormat[] =
    "ERROR - Unknown list format '{}' for --duplicates-format: text or json!";
// Compared with the value after UpperText, so it has to stay in capitals; json, Json and JSON all
// match.
constexpr char kTextListFormat[] = "TEXT";
constexpr char kJsonListFormat[] = "JSON";
constexpr char kUnknownFormat[] =
    "ERROR - Unknown report format '{}' for --format: cp437, utf8, html, json or filesbbs!";
constexpr char kWithoutReport[] =
    "ERROR - Option '{}' needs a report: give /R=FILE or --report=FILE!";
constexpr char kNewSinceRefused[] =
    "ERROR - Option '--new-since' needs a number of days from 0 to 99999 or a date YYYY-MM-DD!";

// A long option: a request for help, a flag that sets `flag`, or one that
// takes a value into `value`; `usage` is its line in --help's section.
struct LongOptionName {
  const char* name;  // in capitals
  LongHelp help;
  // With `value` null, the option sets just this flag. With both present, the value may be left
  // out: --missing sets the flag, --missing=x the flag and the value.
  bool LongOptions::*flag;
  // Null when the option takes no value; even an empty one is then refused, as in --backup=.
  std::optional<std::string> LongOptions::*value;
  const char* usage;
};

// In the order --help lists them.
constexpr LongOptionName kLongOptions[] = {
    {"HELP", LongHelp::UsageAndLongOptions, nullptr, nullptr,
     "--help    - This screen [-h and -? too]"},
    {"VERSION", LongHelp::Version, nullptr, nullptr, "--version - Version and copyright"},
    {"BOARD", LongHelp::None, nullptr, &LongOptions::board,
     "--board=DIR - WWIV 5 board in DIR [config.json]"},
    {"DATA-DIR", LongHelp::None, nullptr, &LongOptions::data_dir,
     "--data-dir=DIR - Data directory DIR, no CHAIN.TXT"},
    {"AREA-PATHS", LongHelp::None, &LongOptions::area_paths, nullptr,
     "--area-paths - Sizes from each area's directory"},
    {"REPORT", LongHelp::None, nullptr, &LongOptions::report,
     "--report=FILE - Report to FILE [a Linux path]"},
    {"FORMAT", LongHelp::None, nullptr, &LongOptions::format,
     "--format=F - cp437, utf8, html, json or filesbbs"},
    {"NEW-SINCE", LongHelp::None, nullptr, &LongOptions::new_since,
     "--new-since=D - Only uploads since D [days/date]"},
    {"AREA", LongHelp::None, nullptr, &LongOptions::area,
     "--area=NAME - Only area NAME [any case]"},
    {"AREA-LIST", LongHelp::None, nullptr, &LongOptions::area_list,
     "--area-list=FILE - The areas named in FILE"},
    {"DRY-RUN", LongHelp::None, &LongOptions::dry_run, nullptr,
     "--dry-run - All in memory: no board file written"},
    {"BACKUP", LongHelp::None, &LongOptions::backup, nullptr,
     "--backup  - Copy each .DIR to NAME.BAK first"},
    {"MISSING", LongHelp::None, &LongOptions::missing, &LongOptions::missing_file,
     "--missing[=FILE] - List the files not found"},
    {"KEEP-GOING", LongHelp::None, &LongOptions::keep_going, nullptr,
     "--keep-going - Skip a failed area, go on"},
    {"ORPHANS", LongHelp::None, &LongOptions::orphans, &LongOptions::orphans_file,
     "--orphans[=FILE] - List the files no record names"},
    {"DUPLICATES", LongHelp::None, &LongOptions::duplicates, &LongOptions::duplicates_file,
     "--duplicates[=FILE] - List same names, same files"},
    {"DUPLICATES-MIN", LongHelp::None, nullptr, &LongOptions::duplicates_min,
     "--duplicates-min=B - Compare from B bytes [1024]"},
    {"DUPLICATES-FORMAT", LongHelp::None, nullptr, &LongOptions::duplicates_format,
     "--duplicates-format=F - The list as text or json"},
    {"NO-PROGRESS", LongHelp::None, &LongOptions::no_progress, nullptr,
     "--no-progress - No progress line on the terminal"},
    {"THREADS", LongHelp::None, nullptr, &LongOptions::threads,
     "--threads=N - N lookups at once [1-16; CPUs, <=8]"},
    {"LOCK-WAIT", LongHelp::None, nullptr, &LongOptions::lock_wait,
     "--lock-wait=S - Wait S s for a .DIR [30; 0-3600]"},
    {"RECOVER", LongHelp::None, &LongOptions::recover, nullptr,
     "--recover - Finish a stopped run's writes, end"},
    {"ADD-ORPHANS", LongHelp::None, &LongOptions::add_orphans, nullptr,
     "--add-orphans - Records for files none names"},
    {"SETTLE", LongHelp::None, nullptr, &LongOptions::settle,
     "--settle=M - Not files changed in M min [10]"},
    {"UPLOADER", LongHelp::None, nullptr, &LongOptions::uploader,
     "--uploader=NAME - Uploader of files added"},
    {"PACK", LongHelp::None, &LongOptions::pack, nullptr,
     "--pack    - Drop records whose file is gone"},
    {"PACK-FORCE", LongHelp::None, &LongOptions::pack_force, nullptr,
     "--pack-force - Pack where most records go"},
    {"ACTUAL-DATES", LongHelp::None, &LongOptions::actual_dates, nullptr,
     "--actual-dates - File dates from the files' times"},
    {"CHANGES", LongHelp::None, nullptr, &LongOptions::changes,
     "--changes=FILE - Log each changed record to FILE"},
};
// No row of the table: TakeLongOptions handles a bare "--" itself, so its usage line is added
// apart.
constexpr char kEndOfOptionsUsage[] = "--        - What follows are options as above";
// The exit statuses of a run given any long option, below the options.
constexpr const char* kExitStatusUsage[] = {
    "Exit status: 0 every area done,",
    "             1 an area skipped or an early end,",
    "             2 the run did not start",
};
constexpr const char* kShortHelpOptions[] = {"-H", "-?"};

// The refusal of `option` (as given, without a value) with its reason.
std::string Refusal(const std::string& option, const char* reason) {
  return FillIn(reason, {option});
}

// Takes one argument that begins with "--": false after setting the refusal.
bool TakeLongOption(const std::string& argument, LongOptions* options) {
  // Without a '=' this is npos, and substr then returns the whole argument, so `given` holds the
  // name in both cases. Only the first '=' splits: --report=a=b has the value a=b.
  size_t separator = argument.find(kValueSeparator);
  std::string given = argument.substr(0, separator);
  std::string name = UpperText(given.substr(std::string(kLongPrefix).size()));
  for (const LongOptionName& option : kLongOptions) {
    if (name != option.name) continue;
    if (option.value == nullptr) {
      if (separator != std::string::npos) {
        options->refusal = Refusal(given, kTakesNoValue);
        return false;
      }
      // The greater enumerator wins in whatever order they come: --help with --version shows the
      // usage, as UsageAndLongOptions stands after Version in LongHelp.
      if (option.help > options->help) options->help = option.help;
      if (option.flag != nullptr) options->*option.flag = true;
      return true;
    }
    std::optional<std::string>& value = options->*option.value;
    // A bare --missing returns before the check for a second value, so it can stand beside
    // --missing=x, in either order.
    if (separator == std::string::npos && option.flag != nullptr) {
      options->*option.flag = true;  // its value may be left out
      return true;
    }
    // An empty value counts as none, also where the value is optional: --orphans is taken,
    // --orphans= is refused.
    if (separator == std::string::npos || separator + 1 == argument.size()) {
      options->refusal = Refusal(given, kNeedsValue);
      return false;
    }
    // A second value is refused rather than put in place of the first. Options without a value may
    // be repeated, since setting a flag again changes nothing.
    if (value) {
      options->refusal = Refusal(given, kGivenTwice);
      return false;
    }
    value = argument.substr(separator + 1);
    if (option.flag != nullptr) options->*option.flag = true;
    return true;
  }
  // Names the argument whole, with its value; the refusals above name only the part before the
  // '='.
  options->refusal = Refusal(argument, kUnknownOption);
  return false;
}

// Takes one argument that begins with a single "-": false after setting the
// refusal.
bool TakeShortOption(const std::string& argument, LongOptions* options) {
  for (const char* help : kShortHelpOptions) {
    // The whole argument has to match, so letters cannot be joined: -h and -H ask for help, -hx
    // and a lone - are refused.
    if (UpperText(argument) == help) {
      options->help = LongHelp::UsageAndLongOptions;
      return true;
    }
  }
  options->refusal = Refusal(argument, kUnknownOption);
  return false;
}

// The decimal number `value` when it is one from 0 to `most`, else -1.
int64_t NumberUpTo(const std::string& value, int64_t most) {
  // Limiting the length first keeps the sum from overflowing: with `most` 3600 at most four digits
  // get through, so 9999 is the largest number built. Leading zeros count as digits, so 00030 is
  // refused there.
  if (value.empty() || value.size() > std::to_string(most).size()) return -1;
  int64_t number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  // A number can have the right length and still be too large, as 3601 for 3600.
  return number <= most ? number : -1;
}

}  // namespace

// The checks run in a fixed order and the first that applies is returned, so several clashes give
// one line. It has to be asked before ApplyLongOptions, which sets report_requested and
// area_option: after it, a lone --report would look like --report beside /R=.
std::string LongOptionConflict(const LongOptions& long_options, const RunOptions& options) {
  auto refuse = [](const char* option, const char* other) {
    return FillIn(kCannotJoin, {option, other});
  };
  auto lacking = [](const char* option, const char* needed) {
    return FillIn(kLacking, {option, needed});
  };
  if (long_options.board && long_options.data_dir) return refuse("--board", "--data-dir");
  if (long_options.report && options.report_requested) return refuse("--report", "/R=");
  if (long_options.recover && options.report_requested) return refuse("--recover", "/R=");
  if (long_options.recover && long_options.report) return refuse("--recover", "--report");
  if (long_options.area && options.area_option) return refuse("--area", "/F=");
  if (long_options.area_list && options.area_option) return refuse("--area-list", "/F=");
  if (long_options.area && long_options.area_list) return refuse("--area-list", "--area");
  if (long_options.missing && options.no_size) return refuse("--missing", "/NOSIZE");
  // --board passes here without --area-paths, because TakeLongOptions has already set area_paths
  // for it.
  if (long_options.orphans && !long_options.area_paths) return lacking("--orphans", "--area-paths");
  if (long_options.orphans && options.no_size) return refuse("--orphans", "/NOSIZE");
  if (long_options.actual_dates && options.no_size) return refuse("--actual-dates", "/NOSIZE");
  if (long_options.duplicates_min && !long_options.duplicates) {
    return lacking("--duplicates-min", "--duplicates");
  }
  if (long_options.duplicates_format && !long_options.duplicates) {
    return lacking("--duplicates-format", "--duplicates");
  }
  if (long_options.add_orphans && !long_options.area_paths) {
    return lacking("--add-orphans", "--area-paths");
  }
  if (long_options.settle && !long_options.add_orphans) return lacking("--settle", "--add-orphans");
  if (long_options.uploader && !long_options.add_orphans) {
    return lacking("--uploader", "--add-orphans");
  }
  if (long_options.pack && !long_options.area_paths) return lacking("--pack", "--area-paths");
  if (long_options.pack && options.no_size) return refuse("--pack", "/NOSIZE");
  if (long_options.pack_force && !long_options.pack) return lacking("--pack-force", "--pack");
  // Either way of asking for a report will do, as the two are not merged until ApplyLongOptions.
  const bool report = long_options.report || options.report_requested;
  if (long_options.format && !report) return FillIn(kWithoutReport, {"--format"});
  if (long_options.new_since && !report) return FillIn(kWithoutReport, {"--new-since"});
  return "";
}

std::vector<std::string> LongOptionUsageLines() {
  std::vector<std::string> lines;
  for (const LongOptionName& option : kLongOptions) lines.push_back(option.usage);
  lines.push_back(kEndOfOptionsUsage);
  lines.insert(lines.end(), std::begin(kExitStatusUsage), std::end(kExitStatusUsage));
  return lines;
}

int DefaultLookupThreads(int processors) {
  // A count of 0 or less still gives one thread; 4 gives 4, and 32 gives 8.
  return std::clamp(processors, 1, kMostDefaultLookupThreads);
}

int ThreadsOption(const std::string& value) {
  const int64_t number = NumberUpTo(value, kMaxLookupThreads);
  // Zero is out of range here, so it can stand for every refusal, the -1 of NumberUpTo included.
  // The other number options accept 0 and keep -1.
  return number >= 1 ? static_cast<int>(number) : 0;
}

int LockWaitOption(const std::string& value) {
  return static_cast<int>(NumberUpTo(value, kMostLockWaitSeconds));
}

int SettleOption(const std::string& value) {
  return static_cast<int>(NumberUpTo(value, kMostSettleMinutes));
}

int64_t DuplicatesMinOption(const std::string& value) {
  // Stays 64 bits wide, since 999999999999 is too large for a 32-bit int.
  return NumberUpTo(value, kMostDuplicatesMinBytes);
}

void ApplyLongOptions(const LongOptions& long_options, RunOptions* options) {
  if (long_options.report) {
    options->report_requested = true;
    options->report_path = *long_options.report;
  }
  if (long_options.area) {
    options->area_option = true;
    options->area_value = *long_options.area;
    options->run_mode = RunMode::SingleArea;
  }
  // Written after --area, so its values would replace those; LongOptionConflict refuses the two
  // together. The path goes into area_value as well as list_path.
  if (long_options.area_list) {
    options->area_option = true;
    options->area_value = *long_options.area_list;
    options->list_path = *long_options.area_list;
    options->run_mode = RunMode::AreaList;
  }
}

LongOptions TakeLongOptions(const std::vector<std::string>& arguments) {
  LongOptions options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Tested before the prefix, because "--" begins with it too and would be refused as an unknown
    // option.
    if (argument == kEndOfOptions) {
      // The rest is copied unread and does not set `given`: after "--", even --help is a command
      // word.
      options.command_words.insert(options.command_words.end(), arguments.begin() + i + 1,
                                   arguments.end());
      break;
    }
    bool taken = true;
    if (argument.rfind(kLongPrefix, 0) == 0) {
      options.given = true;
      taken = TakeLongOption(argument, &options);
    } else if (!argument.empty() && argument[0] == kShortPrefix) {
      options.given = true;
      taken = TakeShortOption(argument, &options);
    } else {
      // Words without a leading dash, such as /R=FILE, and empty arguments are kept in their
      // order.
      options.command_words.push_back(argument);
    }
    // A refusal leaves the later arguments unread and the values unjudged, so `refusal` has to be
    // looked at before the other fields are used.
    if (!taken) return options;
  }
  if (options.board) options.area_paths = true;  // a WWIV 5 board's areas have their own
  // The values, judged once every option is taken.
  if (options.threads && ThreadsOption(*options.threads) == 0) {
    options.refusal = kThreadsRefused;
    return options;
  }
  // The order of these checks is fixed, not that of the command line: --settle=x --lock-wait=x is
  // refused for --lock-wait.
  if (options.lock_wait && LockWaitOption(*options.lock_wait) < 0) {
    options.refusal = kLockWaitRefused;
    return options;
  }
  if (options.settle && SettleOption(*options.settle) < 0) {
    options.refusal = kSettleRefused;
    return options;
  }
  if (options.duplicates_min) {
    options.duplicates_min_bytes = DuplicatesMinOption(*options.duplicates_min);
    // Zero is accepted, and an accepted number replaces the default of 1024.
    if (options.duplicates_min_bytes < 0) {
      options.refusal = kDuplicatesMinRefused;
      return options;
    }
  }
  if (options.duplicates_format) {
    const std::string format = UpperText(*options.duplicates_format);
    if (format != kTextListFormat && format != kJsonListFormat) {
      options.refusal = FillIn(kUnknownDuplicatesFormat, {*options.duplicates_format});
      return options;
    }
    options.duplicates_json = format == kJsonListFormat;
  }
  if (options.format) {
    std::optional<ListingFormat> format = FindListingFormat(*options.format);
    if (!format) {
      options.refusal = FillIn(kUnknownFormat, {*options.format});
      return options;
    }
    options.listing_format = *format;
  }
  if (options.new_since) {
    std::optional<NewSince> since = ParseNewSince(*options.new_since);
    if (!since) {
      options.refusal = kNewSinceRefused;
      return options;
    }
    // Meaningful only while `new_since` holds a value; without it this keeps its default.
    options.new_since_value = *since;
  }
  return options;
}

}  // namespace kordelan
