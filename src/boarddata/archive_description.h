// The description an uploaded archive gives its new record: the DIZ read
// from the archive (FILE_ID.DIZ, failing that DESC.SDI) and made into a
// description and extended text, or why there is none.
#ifndef BOARDDATA_ARCHIVE_DESCRIPTION_H_
#define BOARDDATA_ARCHIVE_DESCRIPTION_H_

#include <string>

#include "hostfs/archive_member.h"

namespace kordelan {

constexpr char kDizMemberName[] = "FILE_ID.DIZ";
constexpr char kSdiMemberName[] = "DESC.SDI";

enum class ArchiveDescriptionOutcome {
  Described,      // `description` and `extended` come from the archive's DIZ
  NoDescription,  // the file holds none: no archive, no DIZ in it, or a DIZ without text
  Lost,           // the archive holds a DIZ that cannot be had: `reason` says why
};

struct ArchiveDescription {
  ArchiveDescriptionOutcome outcome = ArchiveDescriptionOutcome::NoDescription;
  MemberOutcome member = MemberOutcome::NotThere;  // what the archive gave
  std::string description;                         // at most kDescriptionLength bytes
  std::string extended;  // lines each ended by LF, at most kExtendedTextLimit bytes
  std::string reason;    // one line, for the outcomes but Described
};

// Why there is no description, each filled in with the DIZ's name as the
// archive stores it or with the archive's or host's own words.
constexpr char kNoArchive[] = "not an archive the program can read";
constexpr char kNoDizMember[] = "the archive holds no FILE_ID.DIZ or DESC.SDI";
constexpr char kDizWithoutText[] = "{} holds no text";
constexpr char kDizNotTextLost[] = "{} is binary, not text";
constexpr char kDizDamaged[] = "the archive is damaged ({})";
constexpr char kDizEncrypted[] = "{} is encrypted";
constexpr char kDizTooLarge[] = "{} is larger than 64 KiB";
constexpr char kArchiveUnread[] = "the archive could not be read ({})";

// The description of the upload open on `fd`, read through `host`. Never
// throws.
ArchiveDescription DescribeArchive(Host& host, int fd);

}  // namespace kordelan

#endif  // BOARDDATA_ARCHIVE_DESCRIPTION_H_
