// From an uploaded archive to its record's description: the archive's DIZ
// member, the description made from it, and one line for each way it can
// fail to give one.
#include "boarddata/archive_description.h"

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "boarddata/upload_description.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

// Reads the DIZ out of an upload and turns it into a description, or into an outcome with a
// one-line reason. Two stages can end it early: fetching the member from the archive, then making
// text of its bytes. Each stage separates a file that simply has no description from one whose
// description exists or may exist but cannot be had. The member outcome is passed along in every
// result, so a caller can still see what the archive gave.
ArchiveDescription Without(ArchiveDescriptionOutcome outcome, MemberOutcome member,
                           std::string reason) {
  ArchiveDescription made;
  made.outcome = outcome;
  made.member = member;
  made.reason = std::move(reason);
  return made;
}

// The host's words for a refused read, else libarchive's own.
std::string Detail(const ArchiveMember& member) {
  return member.host_error != 0 ? std::strerror(member.host_error) : member.detail;
}

}  // namespace

ArchiveDescription DescribeArchive(Host& host, int fd) {
  using Outcome = ArchiveDescriptionOutcome;
  const ArchiveMember member =
      ReadArchiveMember(host, fd, {kDizMemberName, kSdiMemberName}, kDescriptionMemberLimit);
  // Only Found goes on past this switch; every other outcome returns, so the bytes used below come
  // from a member that was read.
  switch (member.outcome) {
    case MemberOutcome::Found: break;
    case MemberOutcome::NotThere:
      return Without(Outcome::NoDescription, member.outcome, kNoDizMember);
    case MemberOutcome::NotArchive:
      return Without(Outcome::NoDescription, member.outcome, kNoArchive);
    case MemberOutcome::Damaged:
      return Without(Outcome::Lost, member.outcome, FillIn(kDizDamaged, {Detail(member)}));
    case MemberOutcome::Encrypted:
      // The member's name can be empty here, and FILE_ID.DIZ then stands in, giving "FILE_ID.DIZ
      // is encrypted" rather than a line that begins with a blank.
      return Without(Outcome::Lost, member.outcome,
                     FillIn(kDizEncrypted, {member.name.empty() ? kDizMemberName : member.name}));
    case MemberOutcome::TooLarge:
      return Without(Outcome::Lost, member.outcome, FillIn(kDizTooLarge, {member.name}));
    case MemberOutcome::ReadFailed:
      return Without(Outcome::Lost, member.outcome, FillIn(kArchiveUnread, {Detail(member)}));
  }
  UploadDescription diz = DescribeDiz(member.bytes);
  // From here the member outcome is Found even on failure, so only the outcome and reason tell an
  // empty or binary DIZ from a usable one.
  switch (diz.outcome) {
    case DizOutcome::NoText:
      return Without(Outcome::NoDescription, member.outcome,
                     FillIn(kDizWithoutText, {member.name}));
    case DizOutcome::NotText:
      return Without(Outcome::Lost, member.outcome, FillIn(kDizNotTextLost, {member.name}));
    case DizOutcome::Described: break;
  }
  // The reason stays empty, as it belongs only to results without a description.
  ArchiveDescription made;
  made.outcome = Outcome::Described;
  made.member = member.outcome;
  made.description = std::move(diz.description);
  made.extended = std::move(diz.extended);
  return made;
}

}  // namespace kordelan
