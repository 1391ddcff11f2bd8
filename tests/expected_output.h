// The console messages and report lines that the end-to-end tests expect from
// more than one kind of run, written by hand as escaped bytes. Messages that
// only one test file expects stay in that file.
#ifndef TESTS_EXPECTED_OUTPUT_H_
#define TESTS_EXPECTED_OUTPUT_H_

#include <string>
#include <vector>

namespace kordelan::testing {

// The first lines of every run that gets past the command text.
inline const std::string kBanner =
    "\r\nKordelan 1.0 - Copyright (c) the Kordelan developers\r\n\r\n";
// The line of a board whose CHAIN.TXT names "DATA\" as its data directory.
inline const std::string kReadingAreaList = "Reading DATA\\DIRS.DAT...\r\n\r\n";
// What every run on a usual fixture board prints before its first area.
inline const std::string kStart = kBanner + kReadingAreaList;
// The message of a working directory without CHAIN.TXT.
inline const std::string kNoChain = "ERROR - Unable to find and/or open CHAIN.TXT!  Exiting...\r\n";

// The message of a data directory (as line 18 names it) without DIRS.DAT.
inline std::string AreaListNotFound(const std::string& data_directory) {
  return "Unable to find and/or open " + data_directory + "DIRS.DAT!  Exiting...\r\n";
}

// The two parts of the trap's message around its condition number.
inline const std::string kUnrecoverableStart = "Unrecoverable error #";
inline const std::string kUnrecoverableEnd = " encountered...  Exiting.\r\n\r\n";
// The trap's message for `condition`, the last bytes of a run it ends.
inline std::string Unrecoverable(int condition) {
  return kUnrecoverableStart + std::to_string(condition) + kUnrecoverableEnd;
}
// What is wrong with the exit status of a run given a long option, judged
// against what its console tells; "" when nothing is. A failure the console
// shows is never a 0, and one after the first area's line is a 1. (A console
// whose own writes failed may show less than happened, so a silent console
// proves nothing.)
inline std::string LongFaceStatusFault(int exit_code, const std::string& console) {
  const bool failed = console.find(kUnrecoverableStart) != std::string::npos ||
                      console.find("ERROR") != std::string::npos;
  const bool begun = console.find("DIRS.DAT...\r\n\r\nReading ") != std::string::npos;
  if (exit_code < 0 || exit_code > 2) return "a status beyond 0 to 2";
  if (failed && exit_code == 0) return "a failure that ends with 0:\n" + console;
  if (failed && begun && exit_code != 1) return "a failure after the areas began that is no 1";
  return "";
}

// The closing summary of a run given a long option, after its last area,
// with the time an in-process run's fixed clock gives it.
inline std::string ClosingSummary(int done, int skipped, int records, int moved, int resized,
                                  int added = 0, int removed = 0) {
  return "Areas: " + std::to_string(done) + " done, " + std::to_string(skipped) +
         " skipped. Records: " + std::to_string(records) + "; moved " + std::to_string(moved) +
         "; sizes changed " + std::to_string(resized) + "; added " + std::to_string(added) +
         "; removed " + std::to_string(removed) + ". 0.0 s.\r\n";
}
// `console` of a separate process, whose closing summary's time comes from
// the host's clock, with that time shown as 0.0 s.
inline std::string WithSummaryTimeZero(std::string console) {
  const std::string head = "; added ";
  const size_t summary = console.rfind(head);
  const size_t end = console.rfind(" s.\r\n");
  if (summary == std::string::npos || end == std::string::npos || end < summary) return console;
  const size_t time = console.rfind(". ", end);
  if (time == std::string::npos || time < summary) return console;
  return console.replace(time + 2, end - time - 2, "0.0");
}

// `console` without the closing summary it ends with, if it ends with one:
// what a run given a long option shows beside the same run without one.
inline std::string WithoutClosingSummary(const std::string& console) {
  const size_t line = console.rfind("Areas: ");
  if (line == std::string::npos || console.find("\r\n", line) + 2 != console.size()) return console;
  if (console.compare(console.size() - 5, 5, " s.\r\n") != 0) return console;
  return console.substr(0, line);
}

// The long face's form of it, with the file and the cause.
inline std::string UnrecoverableOn(int condition, const std::string& path,
                                   const std::string& cause) {
  return kUnrecoverableStart + std::to_string(condition) + " encountered on '" + path + "' (" +
         cause + ")...  Exiting.\r\n\r\n";
}

// The rule lines of a listing block and its column titles, with line ends.
inline const std::string kDoubleRule = std::string(78, '\xCD') + "\r\n";
inline const std::string kSingleRule = std::string(78, '\xC4') + "\r\n";
inline const std::string kColumnTitles =
    " [Filename]    [Size]   [Date]  [DL] [Uploaded By]                            \r\n";

// The five header lines of a listing block around `title_line` (given
// without its line end).
inline std::string BlockHead(const std::string& title_line) {
  return kDoubleRule + title_line + "\r\n" + kSingleRule + kColumnTitles + kSingleRule;
}

// The listing block of an area titled `title`: its header with the title
// padded to 45 bytes and the file count, then `file_lines` with line ends.
inline std::string ReportBlock(const std::string& title,
                               const std::vector<std::string>& file_lines) {
  std::string count = std::to_string(file_lines.size());
  std::string block = BlockHead(title + std::string(45 - title.size(), ' ') +
                                "Files: " + std::string(3 - count.size(), ' ') + count);
  for (const std::string& line : file_lines) block += line + "\r\n";
  return block;
}

}  // namespace kordelan::testing

#endif  // TESTS_EXPECTED_OUTPUT_H_
