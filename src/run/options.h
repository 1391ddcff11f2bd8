// The command text and the options taken from it: plain substring tests,
// anywhere in the text, and values that end at a blank, a "/" or a TAB.
#ifndef RUN_OPTIONS_H_
#define RUN_OPTIONS_H_

#include <string>
#include <vector>

#include "maintenance/sort_database.h"
#include "runtime/run_context.h"

namespace kordelan {

constexpr char kCommandVariable[] = "KORDELAN";

enum class RunMode { AllAreas, SingleArea, AreaList };

// The values taken from the command text once.
struct RunOptions {
  bool help_requested = false;
  bool no_sort = false;
  bool no_size = false;
  bool report_requested = false;
  std::string report_path;
  bool area_option = false;
  std::string area_value;
  std::string list_path;
  RunMode run_mode = RunMode::AllAreas;
  // The sort's method letter: the one character right after the first
  // "/M=" when it is a method the sort knows, else N; and whether "/B"
  // stands anywhere, for the reverse order.
  char sort_method = kDefaultSortMethod;
  bool reverse_order = false;
};

// The command-line tail from the program's arguments: joined by single
// blanks, leading blanks skipped, cut at the first CR or NUL, a-z made
// capitals. When that is empty, the variable KORDELAN as stored, or empty.
std::string TakeCommandText(const std::vector<std::string>& arguments,
                            const Environment& environment);

// The bytes after the first occurrence of `option` up to a blank, "/" or
// TAB, or the end; empty when the option does not occur.
std::string ScanOptionValue(const std::string& command_text, const std::string& option);

// The options of `command_text`.
RunOptions TakeRunOptions(const std::string& command_text);

// The method letter of `command_text`, as RunOptions::sort_method says.
char ChooseSortMethod(const std::string& command_text);

}  // namespace kordelan

#endif  // RUN_OPTIONS_H_
