#pragma once

#include <string>
#include <vector>

namespace io {

// The path an archive entry may be written to inside the extraction
// folder ("/" separators, "." parts dropped, a final "/" kept for folder
// entries); false for names that would lead outside it: empty names,
// absolute names, drive letters and ".." parts.
bool safeEntryName(const std::string& name, std::string& relative);

// Extracts every entry of an open MiniZip archive into `folder` (only the
// file names when `flat`). Entries with unsafe names are not written; their
// names go to `refused` when given. Damaged entries are skipped or left
// partly written.
void extractZip(void* archive, const std::string& folder, bool flat, const char* password,
                std::vector<std::string>* refused = nullptr);
// Extracts the archive's current entry; the MiniZip status (0 for success).
int extractZipEntry(void* archive, const std::string& folder, bool flat, const char* password,
                    std::vector<std::string>* refused = nullptr);

}  // namespace io
