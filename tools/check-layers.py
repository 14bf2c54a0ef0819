#!/usr/bin/env python3
"""Refuses an include that reaches a layer its folder does not link, and operating-system
headers or Windows conditionals outside platform/.

    tools/check-layers.py [SOURCE_DIR]
    tools/check-layers.py --planted     (plants wrong includes in a scratch tree; each must
                                         be refused and the right ones let through)

The table below is the link graph of the CMake targets (each folder's CMakeLists.txt); the
compiler refuses the same includes, since each target exports only its own headers. This
check says it in words and also covers what a build on one system never compiles.
"""

import pathlib
import posixpath
import re
import sys

# Each layer and the layers it links directly; arrows point down only.
LINKS = {
    "platform": [],
    "midi": [],
    "vst2": ["platform"],
    "engine": [],
    "modulation": [],
    "framework": ["midi", "vst2", "platform"],
    "framework/graphics": ["framework", "platform"],
    # One binding per plug-in format (framework/lv2, framework/standalone to come), each over
    # the core; nothing of the core links a binding.
    "framework/vst2": ["framework", "vst2", "midi", "platform"],
    "synth": ["framework", "platform"],
    "editor": ["synth", "framework", "framework/graphics"],
    "instrument": [
        "editor",
        "synth",
        "engine",
        "modulation",
        "framework",
        "framework/graphics",
        "platform",
    ],
    # One entry file per format: each picks its binding.
    "instrument/entry": ["instrument", "framework/vst2", "platform"],
    "hostkit": ["vst2", "midi", "platform"],
    "validator": ["hostkit", "platform"],
    "cli": ["validator", "hostkit", "engine", "platform"],
}

# Layers that link another only for some of its headers: the core framework reads and writes
# program and bank files through the codec of vst2/, and names nothing else of the format.
ONLY_HEADERS = {
    ("framework", "vst2"): {"vst2/PresetFile.h"},
}

# Headers that belong to one operating system or window system.
OS_HEADER = re.compile(
    r"^(windows|windowsx|winsock2?|ws2tcpip|wininet|winuser|wingdi|shlobj|shellapi|shlwapi|"
    r"commdlg|mmsystem|objbase|ole2|io|process|direct|malloc|alloca|unistd|dlfcn|link|poll|"
    r"pthread|sched|semaphore|spawn|signal|fcntl|dirent|termios|pwd|grp|glob|fnmatch|libgen|"
    r"netdb|execinfo|ucontext|sys/.*|arpa/.*|netinet/.*|X11/.*|xcb/.*|GL/.*|fontconfig/.*|"
    r"ft2build|freetype/.*|curl/.*|jack/.*|lv2/.*|lilv/.*)\.h$"
)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Conditionals on the operating system or the compiler: platform/ makes those choices.
SYSTEM_CONDITIONAL = re.compile(
    r"^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|WIN32|__MINGW32__|__MINGW64__|"
    r"__linux__|__linux|__unix__|__APPLE__|__MACH__|_MSC_VER)\b"
)
# The binary interface declaration names the calling convention each compiler spells its own
# way for 32-bit hosts; that is the interface itself, not a platform choice.
SYSTEM_CONDITIONAL_ALLOWED = {"vst2/vst2.h"}
SOURCE_SUFFIXES = {".h", ".hpp", ".c", ".cpp"}


def reachable(layer):
    seen = set()
    todo = [layer]
    while todo:
        current = todo.pop()
        if current in seen:
            continue
        seen.add(current)
        # A link for some headers only is the linking layer's own: it reaches no further.
        todo.extend(l for l in LINKS[current] if current == layer or (current, l) not in ONLY_HEADERS)
    return seen


def layer_of(relative):
    """The layer a path inside the tree belongs to, or None outside the layers."""
    parts = relative.split("/")
    if len(parts) > 2 and "/".join(parts[:2]) in LINKS:
        return "/".join(parts[:2])
    if len(parts) > 1 and parts[0] in LINKS:
        return parts[0]
    return None


def check(root):
    problems = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        relative = path.relative_to(root).as_posix()
        layer = layer_of(relative)
        if layer is None:
            continue
        allowed = reachable(layer)
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            where = f"{relative}:{number}"
            if (layer != "platform" and relative not in SYSTEM_CONDITIONAL_ALLOWED
                    and SYSTEM_CONDITIONAL.search(line)):
                problems.append(f"{where}: a system or compiler conditional outside platform/")
            match = INCLUDE.match(line)
            if not match:
                continue
            bracket, target = match.groups()
            if bracket == "<":
                if layer != "platform" and OS_HEADER.match(target):
                    problems.append(f"{where}: <{target}> is an operating-system header; "
                                    "only platform/ includes those")
                    continue
                if layer_of(target) is None:
                    continue
                # One of our own headers in angle brackets: judged like any other.
            if target.startswith("."):
                # A path relative to the including file: judged by where it lands.
                landed = posixpath.normpath(posixpath.join(posixpath.dirname(relative), target))
                if landed.startswith(".."):
                    problems.append(f'{where}: "{target}" leaves the tree')
                    continue
                target = landed
            reached = layer_of(target)
            only = ONLY_HEADERS.get((layer, reached))
            if only is not None and target not in only:
                problems.append(f'{where}: "{target}" is of {reached}/, of which {layer}/ '
                                f"may include only {', '.join(sorted(only))}")
            elif reached is not None and reached not in allowed:
                problems.append(f'{where}: "{target}" reaches {reached}/, which {layer}/ '
                                f"does not link (it links {', '.join(sorted(allowed - {layer})) or 'nothing'})")
    return problems


# Planted files: (path, text, refused?).
PLANTED = [
    ("engine/Planted.cpp", '#include "synth/Synth.h"\n', True),
    ("framework/Planted.cpp", '#include "instrument/Vantrel.h"\n', True),
    ("framework/PlantedFormat.h", '#include "vst2/vst2.h"\n', True),
    ("framework/PlantedBinding.cpp", '#include "framework/vst2/IPlugVST.h"\n', True),
    ("synth/PlantedFormat.cpp", '#include "vst2/PresetFile.h"\n', True),
    ("framework/PlantedCodec.cpp", '#include "vst2/PresetFile.h"\n#include "midi/MidiMessage.h"\n', False),
    ("framework/vst2/Planted.cpp", '#include "vst2/vst2.h"\n#include "framework/IPlugBase.h"\n', False),
    ("instrument/entry/Planted.cpp", '#include "framework/vst2/IPlugVST.h"\n', False),
    ("hostkit/Planted.cpp", '#include "cli/CommandLine.h"\n', True),
    ("synth/Planted.cpp", "#include <unistd.h>\n", True),
    ("modulation/Planted.cpp", "#ifdef _WIN32\n#endif\n", True),
    ("engine/PlantedLinux.cpp", "#if defined(__linux__)\n#endif\n", True),
    ("engine/PlantedCompiler.h", "#ifdef _MSC_VER\n#endif\n", True),
    ("synth/PlantedApple.cpp", "#if __APPLE__\n#endif\n", True),
    ("editor/PlantedWin32.cpp", "#ifndef WIN32\n#endif\n", True),
    ("editor/PlantedWindowsx.cpp", "#include <windowsx.h>\n", True),
    ("synth/PlantedSpawn.cpp", "#include <spawn.h>\n", True),
    ("engine/PlantedMalloc.cpp", "#include <malloc.h>\n", True),
    ("engine/PlantedRelative.cpp", '#include "../synth/Synth.h"\n', True),
    ("synth/PlantedAngle.cpp", "#include <instrument/Vantrel.h>\n", True),
    ("framework/vst2/PlantedRelative.cpp", '#include "../../instrument/Vantrel.h"\n', True),
    ("instrument/PlantedRelative.cpp", '#include "../engine/KeyVoice.h"\n#include <engine/MG.h>\n', False),
    ("instrument/Planted.cpp", '#include "engine/KeyVoice.h"\n#include <vector>\n', False),
    ("cli/Planted.cpp", '#include "validator/Checks.h"\n#include "vst2/vst2.h"\n', False),
    ("platform/posix/Planted.cpp", "#include <unistd.h>\n#ifdef _WIN32\n#endif\n", False),
]


def planted():
    import tempfile

    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        root = pathlib.Path(scratch)
        for relative, text, _ in PLANTED:
            (root / relative).parent.mkdir(parents=True, exist_ok=True)
            (root / relative).write_text(text)
        flagged = {problem.split(":")[0] for problem in check(root)}
        for relative, _, refused in PLANTED:
            if (relative in flagged) != refused:
                failures += 1
                print(f"{relative}: {'let through' if refused else 'refused'}, expected "
                      f"{'refused' if refused else 'let through'}")
    print("check-layers --planted: " + ("failed" if failures else "every planted include judged right"))
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ["--planted"]:
        return planted()
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[1])
    problems = check(root.resolve())
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-layers: {len(problems)} include(s) cross the layers", file=sys.stderr)
        return 1
    print("check-layers: every include stays within the layers its folder links")
    return 0


if __name__ == "__main__":
    sys.exit(main())
