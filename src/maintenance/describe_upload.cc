// An upload's description, as the board's own upload takes it from the
// archive, with the area's FILES.BBS for files without a DIZ.
#include "maintenance/describe_upload.h"

#include <cstring>
#include <vector>

#include "boarddata/upload_description.h"
#include "hostfs/archive_member.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

// The members a description is read from, the first preferred.
const std::vector<std::string> kDescriptionMembers = {"FILE_ID.DIZ", "DESC.SDI"};

// Why an archive's DIZ gives no description, each filled in.
constexpr char kDamaged[] = "the archive is damaged ({})";
constexpr char kDamagedPlain[] = "the archive is damaged";
constexpr char kEncrypted[] = "its {} is encrypted";
constexpr char kTooLarge[] = "its {} is larger than 64 KiB";
constexpr char kReadFailed[] = "reading it failed ({})";
constexpr char kDizRefused[] = "its {}: {}";

// The description its line in the area's FILES.BBS gives the file, if any.
FileDescription FromListing(const std::string& host_name, const FilesBbs* listing) {
  FileDescription description;
  const FilesBbsEntry* entry = listing == nullptr ? nullptr : listing->Find(host_name);
  if (entry != nullptr) {
    description.description = entry->description;
    description.extended = entry->extended;
  }
  return description;
}

// The member's name as the sysop knows it.
const std::string& MemberName(const ArchiveMember& member) {
  return member.choice < kDescriptionMembers.size() ? kDescriptionMembers[member.choice]
                                                    : kDescriptionMembers.front();
}

// Why the archive's member gives no description; "" when it is simply not there.
std::string ArchiveProblem(const ArchiveMember& member) {
  switch (member.outcome) {
    case MemberOutcome::Found:
    case MemberOutcome::NotThere:
    case MemberOutcome::NotArchive: return "";
    case MemberOutcome::Damaged:
      return member.detail.empty() ? kDamagedPlain : FillIn(kDamaged, {member.detail});
    case MemberOutcome::Encrypted: return FillIn(kEncrypted, {MemberName(member)});
    case MemberOutcome::TooLarge: return FillIn(kTooLarge, {MemberName(member)});
    case MemberOutcome::ReadFailed: return FillIn(kReadFailed, {std::strerror(member.host_error)});
  }
  return "";
}

}  // namespace

FileDescription DescribeUploadFile(Host& host, int fd, const std::string& host_name,
                                   const FilesBbs* listing) {
  const ArchiveMember member =
      ReadArchiveMember(host, fd, kDescriptionMembers, kDescriptionMemberLimit);
  if (member.outcome == MemberOutcome::Found) {
    const UploadDescription diz = DescribeDiz(member.bytes);
    if (diz.outcome == DizOutcome::Described) {
      FileDescription description;
      description.description = diz.description;
      description.extended = diz.extended;
      return description;
    }
    FileDescription description = FromListing(host_name, listing);
    description.note = FillIn(kDizRefused, {MemberName(member), diz.reason});
    return description;
  }
  FileDescription description = FromListing(host_name, listing);
  description.note = ArchiveProblem(member);
  return description;
}

}  // namespace kordelan
