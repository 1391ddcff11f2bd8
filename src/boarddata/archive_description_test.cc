// Tests of an upload's description taken from its archive: the DIZ made into
// a description, and the line given for each way there is none.
#include "boarddata/archive_description.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "hostfs/host.h"
#include "support/archive_workshop.h"
#include "support/fault_host.h"

namespace kordelan {
namespace {

// Runs real archives through DescribeArchive and checks the outcome, the texts and the reason.
// Each archive is made by command-line tools in a workshop directory and left there as UPLOAD,
// which this helper opens, describes and closes. The file is opened directly, and the given host
// serves the description itself, so a test can pass the real host or one armed to fail. The result
// owns its strings and stays usable after the descriptor is closed.
ArchiveDescription Describe(const ArchiveWorkshop& workshop, Host& host) {
  int fd = ::open(workshop.Path("UPLOAD").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  ArchiveDescription made = DescribeArchive(host, fd);
  ::close(fd);
  return made;
}

TEST(ArchiveDescription, GivesTheDizOrSaysWhyThereIsNone) {
  using Outcome = ArchiveDescriptionOutcome;
  // The commands build the archive under its usual extension and then rename it, since zip would
  // add .zip to a bare name. The binary DIZ carries an explicit length of 10 because it contains
  // NULs, and its literal is split so that the E is not taken as part of the hex escape.
  const struct {
    const char* name;
    const char* tool;
    std::string diz;  // written as file_id.diz, unless empty
    std::string command;
    Outcome outcome;
    std::string description;
    std::string extended;
    std::string reason;  // the reason's start
  } cases[] = {
      {"a DIZ", "zip", "\xc9\xcd\xbb Tool v1 \xba\r\nDoes a job.\r\n",
       "zip -q U.zip file_id.diz && mv U.zip UPLOAD", Outcome::Described, "Tool v1",
       "Does a job.\n", ""},
      {"no DIZ", "zip", "", "echo x > README && zip -q U.zip README && mv U.zip UPLOAD",
       Outcome::NoDescription, "", "", kNoDizMember},
      {"no archive", "arj", "Tool\r\n", "arj a -y U.ARJ file_id.diz && mv U.ARJ UPLOAD",
       Outcome::NoDescription, "", "", kNoArchive},
      {"a DIZ without text", "zip", "  \r\n\r\n", "zip -q U.zip file_id.diz && mv U.zip UPLOAD",
       Outcome::NoDescription, "", "", "file_id.diz holds no text"},
      {"a binary DIZ", "zip",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0",
                   10),
       "zip -q U.zip file_id.diz && mv U.zip UPLOAD", Outcome::Lost, "", "",
       "file_id.diz is binary, not text"},
      {"an encrypted DIZ", "zip", "Tool\r\n",
       "zip -q -P secret U.zip file_id.diz && mv U.zip UPLOAD", Outcome::Lost, "", "",
       "file_id.diz is encrypted"},
      {"a DIZ too large", "zip", std::string(kDescriptionMemberLimit + 1, 'x'),
       "zip -q U.zip file_id.diz && mv U.zip UPLOAD", Outcome::Lost, "", "",
       "file_id.diz is larger than 64 KiB"},
      {"a damaged archive", "gzip", "Tool\r\n",
       "tar czf U.tgz file_id.diz && head -c 30 U.tgz > UPLOAD", Outcome::Lost, "", "",
       "the archive is damaged ("},
  };
  for (const auto& c : cases) {
    // Skips just this case; GTEST_SKIP would end the test and leave the remaining cases unrun.
    if (!ToolInstalled(c.tool)) {
      std::cout << "[  SKIPPED ] " << c.name << ": " << c.tool << " is not installed\n";
      continue;
    }
    // A new workshop for each case, so an UPLOAD or DIZ from the case before cannot be picked up.
    ArchiveWorkshop workshop;
    if (!c.diz.empty()) workshop.Write("file_id.diz", c.diz);
    // Stops the test on failure, since without UPLOAD there would be nothing to open.
    ASSERT_TRUE(workshop.Run(c.command)) << c.name;
    ArchiveDescription made = Describe(workshop, RealHost());
    EXPECT_EQ(made.outcome, c.outcome) << c.name << ": " << made.reason;
    EXPECT_EQ(made.description, c.description) << c.name;
    EXPECT_EQ(made.extended, c.extended) << c.name;
    // Compares only the start, because a damaged archive's reason goes on with the library's own
    // words after the parenthesis.
    EXPECT_EQ(made.reason.substr(0, c.reason.size()), c.reason) << c.name << ": " << made.reason;
    // The reason must be a single line, even where it includes words from elsewhere.
    EXPECT_EQ(made.reason.find_first_of("\r\n"), std::string::npos) << c.name;
  }
}

TEST(ArchiveDescription, AReadTheHostRefusesIsNamed) {
  if (!ToolInstalled("zip")) GTEST_SKIP() << "zip is not installed";
  ArchiveWorkshop workshop;
  workshop.Write("FILE_ID.DIZ", "Tool\r\n");
  ASSERT_TRUE(workshop.Run("zip -q U.zip FILE_ID.DIZ && mv U.zip UPLOAD"));
  FaultHost host;
  // The archive itself is sound, so the error can only come from the armed read.
  host.Arm(static_cast<unsigned>(HostCall::PRead), 1, EIO);
  ArchiveDescription made = Describe(workshop, host);
  EXPECT_EQ(made.outcome, ArchiveDescriptionOutcome::Lost);
  // The host's error number takes precedence over the library's detail, so the text in parentheses
  // is strerror's wording for EIO.
  EXPECT_EQ(made.reason, "the archive could not be read (Input/output error)");
}

}  // namespace
}  // namespace kordelan
