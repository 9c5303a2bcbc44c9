#pragma once

#include <string>

namespace io {

// The path an archive entry may be written to inside the extraction
// folder ("/" separators, "." parts dropped, a final "/" kept for folder
// entries); false for names that would lead outside it: empty names,
// absolute names, drive letters and ".." parts.
bool safeEntryName(const std::string& name, std::string& relative);

// Extracts every entry of an open MiniZip archive into `folder` (only the
// file names when `flat`). Entries with unsafe names are skipped with a log
// line; damaged entries are skipped or left partly written.
void extractZip(void* archive, const std::string& folder, bool flat, const char* password);
// Extracts the archive's current entry; the MiniZip status (0 for success).
int extractZipEntry(void* archive, const std::string& folder, bool flat, const char* password);
// Extracts the one entry of that name into `folder`; true with the written
// file's path in `extracted`.
bool extractOneEntry(const std::string& archivePath, const std::string& entry, const std::string& folder,
                     std::string& extracted);

}  // namespace io
