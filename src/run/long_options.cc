// Reading the long options: each argument of this face is matched whole
// against the table of options; the first one that is unknown or malformed
// refuses the run.
#include "run/long_options.h"

#include "common/text.h"

namespace kordelan {

namespace {

constexpr char kEndOfOptions[] = "--";
constexpr char kLongPrefix[] = "--";
constexpr char kShortPrefix = '-';
constexpr char kValueSeparator = '=';
constexpr char kUnknownOption[] = "ERROR - Unknown option '";
constexpr char kTakesNoValue[] = "ERROR - Option '";
constexpr char kTakesNoValueEnd[] = "' takes no value!";
constexpr char kUnknownOptionEnd[] = "'!";

struct LongOptionName {
  const char* name;  // in capitals
  LongHelp help;
};

constexpr LongOptionName kLongOptions[] = {
    {"HELP", LongHelp::UsageAndLongOptions},
    {"VERSION", LongHelp::Usage},
};
constexpr const char* kShortHelpOptions[] = {"-H", "-?"};

// Takes one argument that begins with "--": false after setting the refusal.
bool TakeLongOption(const std::string& argument, LongOptions* options) {
  std::string body = argument.substr(std::string(kLongPrefix).size());
  size_t separator = body.find(kValueSeparator);
  std::string name = UpperText(body.substr(0, separator));
  for (const LongOptionName& option : kLongOptions) {
    if (name != option.name) continue;
    if (separator != std::string::npos) {
      options->refusal = kTakesNoValue + argument.substr(0, separator + 2) + kTakesNoValueEnd;
      return false;
    }
    if (option.help > options->help) options->help = option.help;
    return true;
  }
  options->refusal = kUnknownOption + argument + kUnknownOptionEnd;
  return false;
}

// Takes one argument that begins with a single "-": false after setting the
// refusal.
bool TakeShortOption(const std::string& argument, LongOptions* options) {
  for (const char* help : kShortHelpOptions) {
    if (UpperText(argument) == help) {
      options->help = LongHelp::UsageAndLongOptions;
      return true;
    }
  }
  options->refusal = kUnknownOption + argument + kUnknownOptionEnd;
  return false;
}

}  // namespace

LongOptions TakeLongOptions(const std::vector<std::string>& arguments) {
  LongOptions options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == kEndOfOptions) {
      options.command_words.insert(options.command_words.end(), arguments.begin() + i + 1,
                                   arguments.end());
      break;
    }
    bool taken = true;
    if (argument.rfind(kLongPrefix, 0) == 0) {
      taken = TakeLongOption(argument, &options);
    } else if (!argument.empty() && argument[0] == kShortPrefix) {
      taken = TakeShortOption(argument, &options);
    } else {
      options.command_words.push_back(argument);
    }
    if (!taken) break;
  }
  return options;
}

}  // namespace kordelan
