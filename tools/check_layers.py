#!/usr/bin/env python3
"""Checks that every source file includes only its own floor and the floors below it.

The engine's folders are floors, listed below in build order. A file may include a header of its
own floor or of a lower one; an include of a higher floor is a layering fault, because the target
graph (each folder a library linking only the ones below) would then no longer match the include
graph. A lower floor that needs a higher one reaches it through a port: an abstract class with
do-nothing defaults, declared once in a port header (a file named ...Port.h, e.g.
core/engine/ObjectsPort.h) with its installer Set...Port, which the program's entry (app/) calls.
So an installer Set...Port declared in any other header is a fault too, and so is a call of one
outside app/ and the ports' own files (...Port.h, ...Port.cpp, Ports.cpp): either would be a slot
the wiring in app/main.cpp does not show.

The engine calls the scripts through one door only (CallScript and its kin, core/script/
ScriptHost.h), which looks the callee up raw, runs it protected and holds the engine busy. So
outside core/script (the script host and its classic library) a source may neither call a script
function itself (lua_call, lua_pcall, lua_cpcall, luaL_dostring and the host's ScriptCall,
ScriptProtectedCall) nor read or write a script's globals or tables in a way that runs their tag
methods (lua_getglobal, lua_setglobal, lua_getfield, lua_gettable, lua_settable): each is script
code run around the door, outside its protection, or in the middle of a native function.

Every request that changes the game (a game started, loaded, ended or saved, a location loaded or
freed, a travel) goes through the game's queue of requests (game/RequestQueue.h holds the rule).
So outside game/, whose game object makes the requests and runs its queue, a source may not call
the members that carry a request out at once (StartGame, EndGame, LoadGame, SaveGame, Carry,
GoToLocation and their kin, GAME_CHANGES below): it asks through the requests (RequestStart,
RequestLoad, RequestSave, the travel's Request, the location host's CreateNewLocation and FreeAll).

Likewise the engine reads a file through one checked open only (platform::OpenDataFile, under
FileStream::Open and PakFile::Open), so outside platform/ and core/io a source may not open a file
another way (see OTHER_OPEN below).

Only our own headers count for the floors: an include is ours when it names a file of the tree,
relative to the including file or to the root. Of the third-party headers, the windowing system's
(SDL) may be included only in platform/ and rendev/, and the operating system's interfaces
(<unistd.h>, <sys/...>, <dlfcn.h> and their kin) only in platform/ and the file layer, core/io. Files outside the floors (tests/, bench/,
tools/) are not checked.

    python3 tools/check_layers.py [ROOT]

Prints one line per fault (file:line: floor includes higher floor, file:line: an installer
declared outside the port headers, file:line: a script call around the door, file:line: an
open around the checked open, or file:line: a change of the game around its queue) and exits with
1 when there is any, 0 otherwise.
"""
import os
import re
import sys

# The floors, lowest first. A folder not listed belongs to the nearest listed folder above it
# (core/script/lua40 is core/script).
FLOORS = [
    "platform",
    "core/base",
    "core/math",
    "core/io",
    "core/text",
    "core/script",
    "image",
    "rendev",
    "core/engine",
    "graphics",
    "sound",
    "scene",
    "location",
    "gui",
    "models",
    "fx",
    "objects",
    "terrain_effects",
    "actors",
    "game",
    "script_api",
    "app",
]

# Third-party headers that belong to some floors only: the windowing system lives in platform/
# (the render device keeps its GL window, the one exception its library contract makes), and so
# do the operating system's own interfaces, except the file calls of the file layer (core/io).
CONFINED = [
    (re.compile(r"^(SDL2/)?SDL[A-Za-z0-9_]*\.h$"), ("platform", "rendev")),
    (re.compile(r"^(sys/[A-Za-z0-9_]+|unistd|fcntl|dlfcn|dirent|termios|poll|pwd|grp|sched|pthread|spawn)\.h$"),
     ("platform", "core/io")),
]

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# The declaration of a port installer: void Set<Name>Port(<Name>Port* ...); and any use of one.
INSTALLER = re.compile(r'^\s*void\s+(Set[A-Za-z0-9_]*Port)\s*\(')
INSTALLER_USE = re.compile(r'\b(Set[A-Za-z0-9_]*Port)\s*\(')
# A script call around the door, and the floor that keeps the door (and the classic library).
AROUND_DOOR = re.compile(r'\b(lua_call|lua_pcall|lua_cpcall|luaL_dostring|luaL_dofile|ScriptCall|'
                         r'ScriptProtectedCall|ScriptProtectedCallQuiet|lua_getglobal|lua_setglobal|'
                         r'lua_getfield|lua_gettable|lua_settable)\s*\(')
DOOR_FLOOR = "core/script"
# The members of the game that carry a request out at once, and the floor that keeps the queue.
GAME_CHANGES = ("StartGame", "EndGame", "LoadGame", "SaveGame", "ApplyLoadedGame", "Carry", "GoToLocation",
                "ActivateLocation", "ApplySavedState", "RemoveLocation", "RemoveLocationObject",
                "CloseActiveLocation", "NextLocation", "PreviousLocation")
AROUND_QUEUE = re.compile(r'(?:\.|->)\s*(%s)\s*\(' % "|".join(GAME_CHANGES))
QUEUE_FLOOR = "game"


# The one checked open of a data file (platform::OpenDataFile, and FileStream::Open and PakFile
# built on it) lives in the file layer: outside platform/ and core/io a source may not open a file
# any other way, by the C library (fopen, open, openat), the standard streams (std::ifstream and
# its kin) or the unchecked opens of native paths below (OpenEnginePath, ReadRegularFile and
# their kin): such an open would read a file a script or data names without the check.
OPEN_FLOORS = ("platform", "core/io")
OTHER_OPEN = re.compile(r'(\b(fopen|freopen|fdopen|openat|openat2|creat|OpenEnginePath|ReadRegularFile|'
                        r'ReadRegularFileHead|OpenRegularForRead|OpenRegularForPositionedRead)\s*\(|'
                        r'\b(std::)?(i|o)?fstream\b|(^|[^.>:\w]|::)open\s*\()')


def open_faults(root):
    """Every open of a file outside the file layer that goes around the one checked open, as
    (file, line, text) tuples."""
    faults = []
    for rel, own, number, line in source_lines(root):
        if FLOORS[own] in OPEN_FLOORS:
            continue
        code = re.sub(r'"([^"\\]|\\.)*"', '""', line).split("//", 1)[0]
        found = OTHER_OPEN.search(code)
        if found:
            faults.append((rel, number, "%s opens a file around the checked open (%s): files are read through "
                           "FileStream::Open or PakFile::Open (platform::OpenDataFile)" % (
                               FLOORS[own], found.group(0).strip(" (:"))))
    return faults


def request_faults(root):
    """Every call of a member that changes the game at once made outside the game's floor, as
    (file, line, text) tuples: the game's requests are the way there."""
    faults = []
    for rel, own, number, line in source_lines(root):
        if FLOORS[own] == QUEUE_FLOOR or line.lstrip().startswith("//"):
            continue
        call = AROUND_QUEUE.search(line)
        if call:
            faults.append((rel, number, "%s calls %s: a change of the game is asked through its "
                           "requests (game/RequestQueue.h), never made at once outside game/" % (
                               FLOORS[own], call.group(1))))
    return faults


def is_port_file(relpath):
    """The ports' own files: the headers named ...Port.h and their sources (...Port.cpp, Ports.cpp)."""
    name = relpath.rsplit("/", 1)[-1]
    return name.endswith(("Port.h", "Port.cpp")) or name == "Ports.cpp"


def floor_of(relpath):
    """The index of the floor a path (relative to the root, with /) sits on, or None."""
    best = None
    for i, floor in enumerate(FLOORS):
        if relpath == floor or relpath.startswith(floor + "/"):
            if best is None or len(floor) > len(FLOORS[best]):
                best = i
    return best


def resolve(root, including, name):
    """The included file relative to the root when it is one of ours, else None."""
    for base in (os.path.dirname(including), ""):
        candidate = os.path.normpath(os.path.join(base, name))
        if candidate.startswith(".."):
            continue
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def source_lines(root):
    """Every line of every source file on the floors of the tree at root, as (file, floor index,
    line number, text) tuples, the files in a stable order."""
    for floor in FLOORS:
        top = os.path.join(root, floor)
        if not os.path.isdir(top):
            continue
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames.sort()
            for filename in sorted(filenames):
                if not filename.endswith(SOURCE_SUFFIXES):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, filename), root).replace(os.sep, "/")
                own = floor_of(rel)
                with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        yield rel, own, number, line


def check(root):
    """Every upward include and every installer outside the port headers of the tree at root, as
    (file, line, text) tuples."""
    faults = []
    for rel, own, number, line in source_lines(root):
        if not is_port_file(rel) and FLOORS[own] != "app":
            declared = INSTALLER.match(line)
            used = INSTALLER_USE.search(line)
            if declared:
                faults.append((rel, number, "%s declares the installer %s outside the port "
                               "headers (files named ...Port.h)" % (FLOORS[own], declared.group(1))))
            elif used:
                faults.append((rel, number, "%s installs a port (%s) outside app/" % (
                    FLOORS[own], used.group(1))))
        around = AROUND_DOOR.search(line)
        if around and FLOORS[own] != DOOR_FLOOR and not line.lstrip().startswith("//"):
            faults.append((rel, number, "%s calls %s: the engine reaches the scripts only "
                           "through the door (CallScript, core/script/ScriptHost.h) and "
                           "reads their values raw" % (FLOORS[own], around.group(1))))
        match = INCLUDE.match(line)
        if not match:
            continue
        name = match.group(2)
        target = resolve(root, rel, name)
        if target is None:
            for pattern, floors in CONFINED:
                if pattern.match(name) and FLOORS[own] not in floors:
                    faults.append((rel, number, "%s includes <%s>, which only %s may use" % (
                        FLOORS[own], name, " and ".join(floors))))
            continue
        theirs = floor_of(target)
        if theirs is not None and theirs > own:
            faults.append((rel, number, "%s includes %s (floor %s is above %s)" % (
                FLOORS[own], target, FLOORS[theirs], FLOORS[own])))
    return faults


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = check(os.path.abspath(root)) + open_faults(os.path.abspath(root)) + request_faults(
        os.path.abspath(root))
    for rel, number, text in faults:
        print("%s:%d: %s" % (rel, number, text))
    if faults:
        print("%d layering fault(s): a lower floor reaches a higher one only through a port, declared "
              "in a port header and installed by the program's entry; the engine reaches the scripts "
              "only through the door and opens files only through the checked open; the game is changed "
              "only through its requests" % len(faults))
        return 1
    print("layers: every include goes to the same floor or down, every port is declared in its "
          "header and installed in app/, every call of the scripts goes through the door, every file "
          "opens through the checked open, every change of the game goes through its requests")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
