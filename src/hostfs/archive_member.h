// One member of an archive read from an open descriptor through libarchive:
// the first top-level member whose name is one of a list, ignoring case,
// read only when it is no larger than a limit. Knows no board; says plainly
// why a member could not be had.
#ifndef HOSTFS_ARCHIVE_MEMBER_H_
#define HOSTFS_ARCHIVE_MEMBER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kordelan {

class Host;

// What looking for a member came to.
enum class MemberOutcome {
  Found,       // `bytes` holds the member whole
  NotThere,    // an archive that holds none of the names at its top level
  NotArchive,  // no archive libarchive can open (ARJ among them), or an empty file
  Damaged,     // the archive could not be read up to the member, or the member's bytes are bad
  Encrypted,   // the member, or the archive's own listing, is encrypted
  TooLarge,    // the member is larger than the limit; none of it was read
  ReadFailed,  // the host refused a read of the descriptor (`host_error`)
};

struct ArchiveMember {
  MemberOutcome outcome = MemberOutcome::NotThere;
  size_t choice = 0;   // which of the names the member has (Found, Encrypted, TooLarge)
  std::string name;    // the member's name as the archive stores it, when there is one
  std::string bytes;   // the member's bytes (Found only)
  std::string detail;  // libarchive's own words for a damaged, unreadable or unopened archive
  int host_error = 0;  // the errno of a refused read (ReadFailed)
};

// The most bytes of a description member that are ever read.
constexpr size_t kDescriptionMemberLimit = 64 * 1024;

// Looks in the archive open on `fd` (a regular file, read through `host`
// with positioned reads from its start; the descriptor's offset is left
// alone) for the top-level member whose name equals one of `names` without
// regard to ASCII case, preferring earlier names, and reads it when its size
// is at most `limit`. Every format and filter libarchive reads by itself is
// tried; mtree (whose entries name host files) and raw are not. Damage met
// before the most preferred name is found makes the outcome Damaged, even
// after a less preferred member was read: the preferred one may lie in the
// damaged part. Never throws, never runs another program.
ArchiveMember ReadArchiveMember(Host& host, int fd, const std::vector<std::string>& names,
                                size_t limit);

// The outcome's name for messages and tests ("found", "damaged", ...).
std::string_view MemberOutcomeText(MemberOutcome outcome);

}  // namespace kordelan

#endif  // HOSTFS_ARCHIVE_MEMBER_H_
