#!/usr/bin/env python3
"""Checks that the source tree is drawn as the program is built.

For every folder directly under src/:
  - its CMakeLists.txt defines one library (src/app: the library and the
    executable over its main.cpp; a folder without a library: executables only),
    and links only targets it defines itself;
  - it includes headers only from folders whose library it links directly,
    and links directly only libraries whose headers it includes;
and no folder includes headers of a folder that includes its own (no cycles).

usage: source_tree_check.py [REPO_ROOT]   (prints every fault; exit 1 if any)
       source_tree_check.py --self-test  (the check finds the faults of a small made-up tree)
"""
import contextlib
import io
import os
import re
import sys
import tempfile

SOURCE_EXT = (".cpp", ".h", ".hpp", ".ui")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"|<header>([^<]+)</header>', re.M)
COMMAND = re.compile(r"\b(add_library|add_executable|target_link_libraries)\s*\(([^)]*)\)", re.S)


def strip_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def read_cmake(path):
    """(libraries, executables, links {target: [kestrel targets]}) of one CMakeLists.txt."""
    libraries, executables, links = [], [], {}
    with open(path, encoding="utf-8") as f:
        text = strip_comments(f.read())
    for command, args in COMMAND.findall(text):
        words = args.split()
        if not words:
            continue
        if command == "add_library":
            if "INTERFACE" in words[1:2] or "OBJECT" in words[1:2]:
                libraries.append(words[0] + " (" + words[1] + ")")
            else:
                libraries.append(words[0])
        elif command == "add_executable":
            executables.append((words[0], [w for w in words[1:] if not w.startswith("$")]))
        else:
            links.setdefault(words[0], []).extend(w for w in words[1:] if w.startswith("kestrel_"))
    return libraries, executables, links


def main(root):
    src = os.path.join(root, "src")
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    faults = []
    library_of = {}   # folder -> library target (or None)
    folder_of = {}    # library target -> folder
    links = {}        # folder -> targets linked by the folder's own targets
    for folder in folders:
        cmake = os.path.join(src, folder, "CMakeLists.txt")
        if not os.path.isfile(cmake):
            faults.append(f"src/{folder}: no CMakeLists.txt")
            continue
        libraries, executables, folder_links = read_cmake(cmake)
        own = set(libraries) | {name for name, _ in executables}
        if len(libraries) > 1 or any("(" in lib for lib in libraries):
            faults.append(f"src/{folder}: one library per folder, found {', '.join(libraries)}")
        if libraries and executables and not all(files == ["main.cpp"] for _, files in executables):
            faults.append(f"src/{folder}: beside its library, only an executable over main.cpp")
        for target in folder_links:
            if target not in own:
                faults.append(f"src/{folder}: links {target}, a target of another folder")
        library_of[folder] = libraries[0] if libraries else None
        if libraries:
            folder_of[libraries[0]] = folder
        links[folder] = {t for target, linked in folder_links.items() if target in own for t in linked}

    includes = {}     # folder -> {included folder: an example file}
    for folder in library_of:
        found = {}
        for dirpath, _, names in os.walk(os.path.join(src, folder)):
            for name in sorted(names):
                if not name.endswith(SOURCE_EXT):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for m in INCLUDE.finditer(f.read()):
                        header = m.group(1) or m.group(2)
                        top = header.split("/", 1)[0]
                        if "/" in header and top != folder and top in library_of:
                            found.setdefault(top, os.path.relpath(path, root))
        includes[folder] = found

    for folder, found in includes.items():
        linked_folders = {folder_of[t] for t in links[folder] if t in folder_of} - {folder}
        for other, example in sorted(found.items()):
            if library_of[other] is None:
                faults.append(f"src/{folder}: includes src/{other}, which has no library ({example})")
            elif other not in linked_folders:
                faults.append(f"src/{folder}: includes src/{other} without linking {library_of[other]} ({example})")
        for other in sorted(linked_folders - set(found)):
            faults.append(f"src/{folder}: links {library_of[other]} but includes nothing of src/{other}")

    # No cycle among the folders' includes.
    state = {}

    def visit(folder, path):
        state[folder] = "open"
        for other in sorted(includes.get(folder, {})):
            if state.get(other) == "open":
                cycle = path[path.index(other):] + [other]
                faults.append("includes go round: " + " -> ".join("src/" + f for f in cycle))
            elif other not in state:
                visit(other, path + [other])
        state[folder] = "done"

    for folder in sorted(includes):
        if folder not in state:
            visit(folder, [folder])

    for fault in faults:
        print(fault)
    return 1 if faults else 0


def self_test():
    """A tree with one fault of each kind, and one clean folder."""
    tree = {
        "base/CMakeLists.txt": "add_library(kestrel_base STATIC a.cpp)\n",
        "base/a.cpp": '#include "base/a.h"\n',
        # includes top, which includes it back; links base without using it
        "mid/CMakeLists.txt": "add_library(kestrel_mid STATIC m.cpp)\n"
                              "target_link_libraries(kestrel_mid PUBLIC kestrel_top kestrel_base)\n",
        "mid/m.cpp": '#include "top/t.h"\n',
        # a second library, and a link made for a target of another folder
        "top/CMakeLists.txt": "add_library(kestrel_top STATIC t.cpp)\nadd_library(kestrel_extra STATIC x.cpp)\n"
                              "target_link_libraries(kestrel_top PUBLIC kestrel_mid)\n"
                              "target_link_libraries(kestrel_base PUBLIC kestrel_top)\n",
        "top/t.cpp": '#include "mid/m.h"\n#include "base/a.h"  // not linked\n',
        "loose/x.cpp": "",
    }
    expected = [
        "src/loose: no CMakeLists.txt",
        "src/mid: links kestrel_base but includes nothing of src/base",
        "src/top: one library per folder, found kestrel_top, kestrel_extra",
        "src/top: links kestrel_base, a target of another folder",
        "src/top: includes src/base without linking kestrel_base (src/top/t.cpp)",
        "includes go round: src/mid -> src/top -> src/mid",
    ]
    with tempfile.TemporaryDirectory() as root:
        for name, text in tree.items():
            path = os.path.join(root, "src", name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = main(root)
    found = out.getvalue().splitlines()
    missing = [line for line in expected if line not in found]
    if status != 1 or missing or len(found) != len(expected):
        print("self-test: expected\n  " + "\n  ".join(expected) + "\nfound\n  " + "\n  ".join(found))
        return 1
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
