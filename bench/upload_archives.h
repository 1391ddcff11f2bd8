// The archives of an upload benchmark board: files in an area's directory
// that no record names, as a board's users leave them there, each a small
// archive written with libarchive, a third of them holding a FILE_ID.DIZ.
#ifndef BENCH_UPLOAD_ARCHIVES_H_
#define BENCH_UPLOAD_ARCHIVES_H_

#include <cstdint>
#include <string>

namespace kordelan {

enum class ArchiveFormat { Zip, TarGz, SevenZip };

// One archive as it is drawn from its seed.
struct UploadArchive {
  ArchiveFormat format = ArchiveFormat::Zip;
  std::string extension;     // the host name's, with its dot: ".zip", ".tgz", ".7z"
  std::string description;   // its FILE_ID.DIZ, code page 437 bytes; "" for none
  std::string diz_name;      // the member's name, "FILE_ID.DIZ" in most
  bool diz_first = true;     // the DIZ comes before the payload
  std::string payload_name;  // the member the upload is for, in capitals
  std::string payload;       // a few hundred bytes to a few KiB
  int64_t member_time = 0;   // the members' modification time
};

// The archive drawn from `seed`; the same seed always gives the same one.
UploadArchive DrawUploadArchive(uint64_t seed);

// The bytes of the archive, written with libarchive; fails the generator
// when libarchive refuses it.
std::string ArchiveBytes(const UploadArchive& archive);

}  // namespace kordelan

#endif  // BENCH_UPLOAD_ARCHIVES_H_
