// Fuzzes the descriptions of uploads: any bytes, read as an archive, give one
// of the outcomes without crashing, leaking or reading past the limit, and a
// member found gives a description within its bounds; the same bytes read
// as a DIZ and as a FILES.BBS keep those bounds too, read as allow.dat they
// are written back unchanged, and taken as a host name they give a record
// name of 12 bytes or a reason.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "boarddata/allow_list.h"
#include "boarddata/description_text.h"
#include "boarddata/files_bbs.h"
#include "boarddata/record_name.h"
#include "boarddata/upload_description.h"
#include "hostfs/archive_member.h"
#include "hostfs/host.h"

namespace {

// A member limit small enough that the fuzzer reaches it.
constexpr size_t kFuzzLimit = 4096;

void CheckDescription(std::string_view diz) {
  kordelan::UploadDescription made = kordelan::DescribeDiz(diz);
  if (made.description.size() > kordelan::kDescriptionLength) std::abort();
  if (made.extended.size() > kordelan::kExtendedTextLimit) std::abort();
  if (!made.extended.empty() && made.extended.back() != kordelan::kExtendedLineEnd) std::abort();
  if (made.outcome != kordelan::DizOutcome::Described && !made.description.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = ::memfd_create("upload", MFD_CLOEXEC);
  if (fd < 0 || ::ftruncate(fd, 0) != 0) std::abort();
  if (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  kordelan::ArchiveMember member = kordelan::ReadArchiveMember(
      kordelan::RealHost(), fd, {"FILE_ID.DIZ", "DESC.SDI"}, kFuzzLimit);
  if (member.outcome == kordelan::MemberOutcome::Found) {
    if (member.bytes.size() > kFuzzLimit || member.choice > 1) std::abort();
    CheckDescription(member.bytes);
  } else if (!member.bytes.empty()) {
    std::abort();
  }

  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckDescription(bytes);
  kordelan::FilesBbs list(bytes);
  for (const kordelan::FilesBbsEntry& entry : list.entries()) {
    if (entry.name.empty() || entry.description.size() > kordelan::kDescriptionLength) std::abort();
    if (entry.extended.size() > kordelan::kExtendedTextLimit) std::abort();
    if (list.Find(entry.name) == nullptr) std::abort();
  }

  kordelan::AllowList allowed = kordelan::DecodeAllowList(bytes);
  if (kordelan::EncodeAllowList(allowed) != bytes) std::abort();
  const std::string_view added = bytes.substr(0, bytes.find('\n'));
  if (kordelan::InsertAllowName(&allowed, added) == kordelan::AllowChange::Done &&
      kordelan::RemoveAllowName(&allowed, added) != kordelan::AllowChange::Done) {
    std::abort();
  }

  kordelan::RecordName name = kordelan::AlignedRecordName(bytes.substr(0, 16));
  if (name.aligned.empty() == (*name.refusal == '\0')) std::abort();
  if (!name.aligned.empty() && name.aligned.size() != kordelan::kRecordNameLength) std::abort();
  return 0;
}
