#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The files a list of dropped or chosen paths stands for, in reading order.
// Folders are walked depth first (entries readable, hidden ones left out,
// each taken by its canonical path); a folder named "*.ufo" is one font, not
// a folder to walk. Every real folder and file is visited once, by device
// and inode: a link to the folder itself, to a parent or to anything read
// already is skipped, so a tree with cycles cannot make the walk endless.
// The walk keeps its own stack, so a deep tree cannot exhaust the program's.
struct SourceWalk {
  // Files (and ".ufo" folders) to read; paths given that name no existing
  // entry are kept as given, for the reader to refuse.
  QStringList files;
  // Links skipped because what they lead to was visited already: symbolic
  // links, and second names of a file (hard links).
  struct Link {
    QString path;    // the link as it was met
    QString target;  // the canonical path it leads to; for a second name,
                     // the name the file was read under
    bool symbolic = true;
  };
  QList<Link> skippedLinks;
};

SourceWalk walkSources(const QStringList& paths);

// The extension counting and walking go by: the text after the last point
// of the canonical file name; empty for a path that does not exist.
QString canonicalSuffix(const QString& path);
