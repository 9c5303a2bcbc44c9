#pragma once

#include <cstdint>
#include <string>

#include "model/fname.h"

// File-system helpers of the loader on 8-bit paths with "/" as separator.
// isDirectory and makeDirectory live beside io::FName.

// The folder with its final "/" and the name after it; a path without "/"
// gives an empty folder and the whole path as name.
void splitPath(const std::string& path, std::string& folder, std::string& name);
// The working folder; false, out unchanged, when it cannot be read.
bool currentFolder(std::string& out);
// The absolute form of an existing folder (symbolic links resolved).
bool resolveFolder(const std::string& folder, std::string& out);
// The absolute form of a path whose folder exists: the resolved folder,
// "/" and the name. The working folder is never changed.
bool absolutePath(const std::string& path, std::string& out);
// The path is a regular file (or a link to one) that opens for reading.
bool isReadableFile(const std::string& path);
// The bytes a file holds, or the files below a folder (links to folders
// not entered); 0 when the path cannot be read.
std::uint64_t pathBytes(const std::string& path);
// Creates a folder with its missing parents (mode 0775); true when it
// exists afterwards. A prefix that cannot be made writes one log line.
bool makeDirectories(const std::string& path);
// Deletes a folder tree. Symbolic links inside are removed, never followed;
// a path that is itself a link is not a folder to delete.
bool removeDirectory(const std::string& path);

// Called for every entry of a walk with its path, the walk's own mirror
// folder (null when none) and the walk's context.
using FolderEntryCallback = bool (*)(const std::string& entry, const std::string* mirror, void* context);

// Hands every entry of the folder to the callback in name order, skipping
// ".", ".." and "__MACOSX". With `recursive`, a subfolder is walked first
// (with mirror + "/" + its name as its mirror) and then handed over itself;
// symbolic links to folders are not entered. With `stopOnFailure`, a
// callback that returns false ends the walk with false. False, with a log
// line, when the folder cannot be opened.
bool walkFolder(const std::string& folder, const std::string* mirror, bool recursive, FolderEntryCallback callback,
                void* context, bool stopOnFailure);
