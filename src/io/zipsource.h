#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace io {

// What unpacking may write to disk: an entry stops past kMaxEntryBytes or
// past kMaxEntryRatio times its compressed size (kRatioFloor at least), and
// the archive, nested archives included, past `bytesLeft`. A stopped entry
// is removed from the disk and its name kept in `stopped`.
struct ZipBudget {
  static constexpr std::uint64_t kMaxEntryBytes = std::uint64_t(256) << 20;
  static constexpr std::uint64_t kMaxEntryRatio = 100;
  static constexpr std::uint64_t kRatioFloor = std::uint64_t(1) << 20;
  static constexpr std::uint64_t kMaxArchiveBytes = std::uint64_t(1) << 30;

  std::uint64_t bytesLeft = kMaxArchiveBytes;
  // The archive file's size: no entry holds more compressed bytes.
  std::uint64_t archiveBytes = 0;
  std::vector<std::string> stopped;
  // The stored bytes of the entries unpacked so far (first byte to end,
  // none overlapping). An entry whose bytes overlap one of them is not
  // unpacked and its name goes to `overlapping`: a few kilobytes listed by
  // a thousand directory entries would otherwise unpack a thousand times.
  std::map<std::uint64_t, std::uint64_t> spans;
  std::vector<std::string> overlapping;
};

// The path an archive entry may be written to inside the extraction
// folder ("/" separators, "." parts dropped, a final "/" kept for folder
// entries); false for names that would lead outside it: empty names,
// absolute names, drive letters and ".." parts.
bool safeEntryName(const std::string& name, std::string& relative);

// Extracts every entry of an open MiniZip archive into `folder` (only the
// file names when `flat`). Entries with unsafe names are not written; their
// names go to `refused` when given. Damaged entries are skipped or left
// partly written.
// Entries past the budget (a fresh one when null) are stopped.
void extractZip(void* archive, const std::string& folder, bool flat, const char* password,
                std::vector<std::string>* refused = nullptr, ZipBudget* budget = nullptr);
// Extracts the archive's current entry; the MiniZip status (0 for success).
int extractZipEntry(void* archive, const std::string& folder, bool flat, const char* password,
                    std::vector<std::string>* refused, ZipBudget& budget);

}  // namespace io
