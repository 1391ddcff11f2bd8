// Taking the command text and reading the options out of it.
#include "run/options.h"

#include <cstring>

#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr char kHelpOption[] = "/HELP";
constexpr char kQuestionOption[] = "?";
constexpr char kLongHelpOption[] = "--HELP";
constexpr char kLongVersionOption[] = "--VERSION";
constexpr char kNoSortOption[] = "/NOSORT";
constexpr char kNoSizeOption[] = "/NOSIZE";
constexpr char kReportOption[] = "/R=";
constexpr char kAreaOption[] = "/F=";
// Marks a "/F=" value as the name of a list of areas: "/F=@LIST.TXT" gives RunMode::AreaList with
// the list path LIST.TXT.
constexpr char kListPrefix = '@';
constexpr char kMethodOption[] = "/M=";
constexpr char kReverseOption[] = "/B";

// True iff `c` ends an option value.
bool EndsValue(char c) { return c == ' ' || c == '/' || c == '\t'; }

}  // namespace

std::string TakeCommandText(const std::vector<std::string>& arguments,
                            const Environment& environment) {
  std::string tail;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  size_t start = tail.find_first_not_of(' ');
  tail = start == std::string::npos ? std::string() : tail.substr(start);
  // The length 2 is given because the literal holds a NUL. Without it the string would end after
  // the CR, and a NUL in the tail would no longer cut it.
  size_t end = tail.find_first_of(std::string("\r\0", 2));
  if (end != std::string::npos) tail.resize(end);
  if (!tail.empty()) return UpperText(tail);
  // Reached only when the tail is empty after skipping and cutting. The variable skips UpperText,
  // so lower-case options in it match none of the capital option texts.
  std::optional<std::string> value = environment(kCommandVariable);
  return value ? *value : std::string();
}

std::string ScanOptionValue(const std::string& command_text, const std::string& option) {
  int position = FindText(command_text, option);
  if (position == 0) return {};
  // FindText counts from 1 and keeps 0 for "not found", hence the minus one. For "/R=OUT/NOSORT"
  // the position is 1, start is 0 + 3 = 3, the loop stops at the "/" at 6, and the value is "OUT".
  size_t start = static_cast<size_t>(position - 1) + option.size();
  size_t end = start;
  while (end < command_text.size() && !EndsValue(command_text[end])) ++end;
  return command_text.substr(start, end - start);
}

RunOptions TakeRunOptions(const std::string& command_text) {
  RunOptions options;
  // A "?" inside a value counts too, so "/R=WHAT?.TXT" asks for help as well as a report.
  options.help_requested =
      ContainsText(command_text, kHelpOption) || ContainsText(command_text, kQuestionOption) ||
      ContainsText(command_text, kLongHelpOption) || ContainsText(command_text, kLongVersionOption);
  options.no_sort = ContainsText(command_text, kNoSortOption);
  options.no_size = ContainsText(command_text, kNoSizeOption);
  options.report_requested = ContainsText(command_text, kReportOption);
  options.report_path = ScanOptionValue(command_text, kReportOption);
  options.area_option = ContainsText(command_text, kAreaOption);
  options.area_value = ScanOptionValue(command_text, kAreaOption);
  // The option's presence decides here, not its value: a bare "/F=" is SingleArea with an empty
  // area_value, not AllAreas.
  if (!options.area_option) {
    options.run_mode = RunMode::AllAreas;
  } else if (!options.area_value.empty() && options.area_value[0] == kListPrefix) {
    options.run_mode = RunMode::AreaList;
    options.list_path = options.area_value.substr(1);
  } else {
    options.run_mode = RunMode::SingleArea;
  }
  options.sort_method = ChooseSortMethod(command_text);
  options.reverse_order = ContainsText(command_text, kReverseOption);
  return options;
}

char ChooseSortMethod(const std::string& command_text) {
  int position = FindText(command_text, kMethodOption);
  if (position == 0) return kDefaultSortMethod;
  size_t next = static_cast<size_t>(position - 1) + std::strlen(kMethodOption);
  if (next >= command_text.size()) return kDefaultSortMethod;
  char candidate = command_text[next];
  // strchr also matches the NUL that ends kSortMethods, so a NUL candidate has to be ruled out
  // first or it would be returned as a method.
  if (candidate != '\0' && std::strchr(kSortMethods, candidate) != nullptr) return candidate;
  return kDefaultSortMethod;
}

}  // namespace kordelan
