#!/usr/bin/env python3
"""Refuses an include that reaches a layer its folder does not link, and operating-system
headers or system conditionals outside platform/ and the host and test programs; and a layer
table that says other than the CMake link lists.

    tools/check-layers.py [SOURCE_DIR]
    tools/check-layers.py --planted     (plants wrong includes in a scratch tree and drifts in
                                         copies of the CMake files; each must be refused and
                                         the right ones let through)

The table below is the link graph of the CMake targets (each folder's CMakeLists.txt), and is
checked against it: a row that names other layers than its folder's targets link fails, naming
the row. The compiler refuses the same includes, since each target exports only its own
headers; this check says it in words and also covers what a build on one system never
compiles.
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
    # One binding per plug-in format, each over the core; nothing of the core links a binding.
    "framework/vst2": ["framework", "vst2", "midi", "platform"],
    "framework/lv2": ["framework", "framework/graphics", "midi", "platform"],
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
    # The standalone program's binding: JACK and its window through platform/, its messages
    # in a box over the panel.
    "framework/standalone": ["framework", "framework/graphics", "midi", "platform"],
    # One entry file per format: each picks its binding; the library carries the resources.
    "instrument/entry": [
        "instrument",
        "framework/vst2",
        "framework/lv2",
        "framework/standalone",
        "resources",
        "platform",
    ],
    "hostkit": ["vst2", "midi", "platform"],
    "validator": ["hostkit", "platform"],
    "cli": ["validator", "hostkit", "engine", "platform"],
    # The artwork and the factory bank, compiled into the library.
    "resources": ["platform"],
    # Programs of the build and of the tests, beside the product: each folder with what its
    # targets link. They run on the build machine or under wine, so they may use the
    # operating system directly (HOST below).
    "tools": [
        "instrument",
        "framework",
        "framework/graphics",
        "framework/lv2",
        "hostkit",
        "vst2",
        "platform",
    ],
    "bench": ["instrument", "framework/vst2", "framework/graphics", "resources", "platform"],
    # The shared test support (tests/support), then one row per test binary's folder.
    "tests": ["instrument", "vst2", "platform"],
    "tests/platform": ["tests", "platform"],
    "tests/vst2": ["tests", "vst2"],
    "tests/framework": ["tests", "framework", "framework/vst2"],
    "tests/engine": ["tests", "engine"],
    "tests/modulation": ["tests", "modulation"],
    "tests/synth": ["tests", "synth", "platform"],
    "tests/instrument": ["tests", "instrument", "framework/vst2"],
    "tests/golden": ["tests", "instrument", "framework/vst2"],
    "tests/core": ["tests", "instrument", "resources"],
    "tests/e2e": ["tests", "vst2", "cli", "platform"],
    "tests/resources": ["tests", "resources", "platform"],
    "tests/graphics": ["tests", "framework/graphics", "platform"],
    "tests/editor": ["tests", "instrument", "framework/vst2", "resources", "platform"],
    "tests/hostkit": ["tests", "hostkit"],
    "tests/validator": ["tests", "validator"],
    "tests/cli": ["tests", "cli", "platform"],
    "tests/x11": ["tests", "framework/graphics", "framework/vst2", "platform"],
    "tests/jack": ["tests", "framework/standalone", "resources"],
    "tests/lv2": ["tests", "framework/lv2", "resources", "platform"],
    "tests/fuzz": ["instrument", "synth", "hostkit", "vst2", "platform"],
}

# Rows whose programs are host or test code: operating-system headers and conditionals are
# theirs to use. What they may not do is reach into a layer's own files by a relative path or
# include a layer's source file: they name another layer's headers from the tree's root, as
# the layer exports them.
HOST = ("tools", "bench", "tests")

# Shared test helpers that serve only the binaries linking one layer more than the shared
# support does: each may include that layer, and every file that includes it must reach it.
SUPPORT_FOR = {
    "tests/support/InstrumentHarness.h": "framework/vst2",
    "tests/support/SmfReader.h": "hostkit",
    "tests/support/SmfReader.cpp": "hostkit",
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
# A plug-in format's own headers belong to its binding, as the VST 2.4 declaration belongs to
# vst2/: LV2's (Debian's lv2-dev) to framework/lv2/.
FORMAT_HEADERS = {
    "framework/lv2": re.compile(r"^lv2/.*\.h$"),
}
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


CALL = re.compile(r"\b(\w+)\s*\(([^()]*)\)", re.S)
SOURCE_ROOTS = ("${PROJECT_SOURCE_DIR}/", "${VANTREL_SOURCE_DIR}/")
TARGET_KINDS = {"STATIC", "SHARED", "MODULE", "OBJECT", "INTERFACE", "EXCLUDE_FROM_ALL"}
# The tree's own CMake functions that make a target, and what each links beyond its arguments.
FUNCTION_LINKS = {"vantrel_test_binary": ["vantrel_test_support"], "vantrel_fixture_module": ["vantrel_vst2"]}


def layer_of(relative):
    """The row of the table a path inside the tree belongs to (the longest folder that has
    one), or None outside the rows."""
    parts = relative.split("/")
    for length in range(len(parts), 0, -1):
        if "/".join(parts[:length]) in LINKS:
            return "/".join(parts[:length])
    return None


def source_path(word, folder):
    """The tree-relative path a CMake source argument names, or None for a variable."""
    for prefix in SOURCE_ROOTS:
        if word.startswith(prefix):
            return word[len(prefix):]
    if word.startswith("${CMAKE_CURRENT_SOURCE_DIR}/"):
        word = word[len("${CMAKE_CURRENT_SOURCE_DIR}/"):]
    elif "$" in word or "/" not in word and "." not in word:
        return None
    return posixpath.normpath(posixpath.join(folder, word)) if folder else word


def cmake_links(root):
    """What the CMake files declare, per row of the table: the rows each row's targets link
    (a target belongs to the folder of its first source file), plus the targets seen."""
    owner = {}
    links = {}
    for path in sorted(list(root.rglob("CMakeLists.txt")) + list(root.rglob("*.cmake"))):
        relative = path.relative_to(root).as_posix()
        if relative.startswith(("build", ".")) or "/build" in relative:
            continue
        folder = posixpath.dirname(relative)
        text = re.sub(r"#[^\n]*", "", path.read_text(errors="replace"))
        for name, arguments in CALL.findall(text):
            words = arguments.split()
            if not words or words[0].startswith("$"):
                continue
            target, rest = words[0], words[1:]
            named = links.setdefault(target, set())
            # Objects compiled into a target are linked as much as a library is.
            named.update(re.findall(r"\$<TARGET_OBJECTS:(\w+)>", arguments))
            if name == "vantrel_layer":
                owner[target] = rest[0]
            elif name == "vantrel_test_binary":
                owner[target] = posixpath.join(folder, rest[0])
                named.update(rest[2:] + FUNCTION_LINKS[name])
            elif name in ("add_library", "add_executable", "vantrel_fixture_module"):
                sources = [s for s in (source_path(w, folder) for w in rest if w not in TARGET_KINDS) if s]
                owner.setdefault(target, sources[0] if sources else folder + "/")
                # Another layer's sources compiled in directly are a link to that layer.
                named.update("/" + s for s in sources[1:])
                named.update(FUNCTION_LINKS.get(name, []))
            elif name in ("vantrel_link", "target_link_libraries", "target_sources"):
                named.update(w.strip('"') for w in re.findall(r"[\w:]+", arguments)[1:])
    declared = {}
    for target, folder in owner.items():
        row = layer_of(folder)
        if row is None:
            continue
        reached = declared.setdefault(row, set())
        for item in links.get(target, ()):
            linked = layer_of(item[1:]) if item.startswith("/") else layer_of(owner.get(item, ""))
            if linked is not None and linked != row:
                reached.add(linked)
    return declared


def drift(root):
    """The rows of the table that say other than the CMake files."""
    declared = cmake_links(root)
    problems = []
    for row in sorted(set(LINKS) | set(declared)):
        table, cmake = set(LINKS.get(row, [])), declared.get(row, set())
        if table != cmake:
            missing = ", ".join(sorted(cmake - table)) or "nothing"
            extra = ", ".join(sorted(table - cmake)) or "nothing"
            problems.append(f"{row}/: the layer table and the CMake link lists differ: CMake links "
                            f"{missing} beyond the table, the table {extra} beyond CMake")
    return problems


def is_host(layer):
    return layer is not None and layer.split("/")[0] in HOST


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
        if relative in SUPPORT_FOR:
            allowed = allowed | reachable(SUPPORT_FOR[relative])
        host = is_host(layer)
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            where = f"{relative}:{number}"
            if (layer != "platform" and not host and relative not in SYSTEM_CONDITIONAL_ALLOWED
                    and SYSTEM_CONDITIONAL.search(line)):
                problems.append(f"{where}: a system or compiler conditional outside platform/")
            match = INCLUDE.match(line)
            if not match:
                continue
            bracket, target = match.groups()
            if bracket == "<":
                own_format = layer in FORMAT_HEADERS and FORMAT_HEADERS[layer].match(target)
                if OS_HEADER.match(target) and (host or layer == "platform" or own_format):
                    continue
                if OS_HEADER.match(target):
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
                if host and not is_host(layer_of(landed)) and layer_of(landed) is not None:
                    problems.append(f'{where}: "{target}" reaches into {layer_of(landed)}/ by a '
                                    f'relative path; name its header from the root, "{landed}"')
                    continue
                target = landed
            helper = SUPPORT_FOR.get("tests/" + target) if layer.startswith("tests") else None
            if helper is not None and helper not in allowed:
                problems.append(f'{where}: "{target}" serves binaries that link {helper}/, which '
                                f"{layer}/ does not link")
                continue
            reached = layer_of(target)
            if reached is not None and reached != layer and not target.endswith((".h", ".hpp")):
                problems.append(f'{where}: "{target}" is a source file of {reached}/, '
                                "which only that layer compiles")
                continue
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
    ("framework/lv2/Planted.cpp", "#include <lv2/core/lv2.h>\n", False),
    ("framework/lv2/PlantedHost.cpp", "#include <lilv/lilv.h>\n", True),
    ("synth/PlantedLv2.cpp", "#include <lv2/core/lv2.h>\n", True),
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
    ("framework/standalone/Planted.cpp", "#include <jack/jack.h>\n", True),
    ("framework/standalone/PlantedCodec.cpp", '#include "vst2/PresetFile.h"\n', True),
    ("platform/jack/Planted.cpp", "#include <jack/jack.h>\n", False),
    # The folders beside the product: each with its own links; OS headers for host code only.
    ("tests/engine/Planted_test.cpp", '#include "cli/CommandLine.h"\n', True),
    ("tests/engine/PlantedOk_test.cpp", '#include "engine/MG.h"\n#include "support/Signal.h"\n', False),
    ("tests/x11/PlantedHost_test.cpp", "#include <spawn.h>\n#include <dlfcn.h>\n#ifdef __linux__\n#endif\n", False),
    ("tests/validator/PlantedHarness_test.cpp", '#include "support/InstrumentHarness.h"\n', True),
    ("tests/golden/PlantedHarness_test.cpp", '#include "support/InstrumentHarness.h"\n', False),
    ("tests/support/PlantedSupport.h", '#include "hostkit/PluginHost.h"\n', True),
    ("tests/cli/PlantedRelative_test.cpp", '#include "../../cli/CommandLine.h"\n', True),
    ("tests/cli/PlantedSource_test.cpp", '#include "cli/CommandLine.cpp"\n', True),
    ("tools/PlantedRelative.cpp", '#include "../engine/MG.h"\n', True),
    ("tools/PlantedCli.cpp", '#include "cli/CommandLine.h"\n', True),
    ("tools/PlantedOk.cpp", '#include "instrument/ParameterTable.h"\n#include <windows.h>\n#ifdef _WIN32\n#endif\n', False),
    ("bench/PlantedHostkit.cpp", '#include "hostkit/PluginHost.h"\n', True),
    ("bench/PlantedOk.cpp", '#include "engine/KeyVoice.h"\n#include <unistd.h>\n', False),
    ("resources/PlantedOs.cpp", "#include <unistd.h>\n", True),
    ("resources/PlantedUp.cpp", '#include "synth/Synth.h"\n', True),
    ("resources/PlantedOk.cpp", '#include "platform/Resources.h"\n', False),
]

# Planted drifts between the table and the CMake link lists: (CMake file, text appended or
# (old, new) replaced, the row that must be named).
PLANTED_DRIFT = [
    ("engine/CMakeLists.txt", "vantrel_link(vantrel_engine vantrel_synth)\n", "engine"),
    ("framework/vst2/CMakeLists.txt", (" vantrel_midi", ""), "framework/vst2"),
    ("tests/CMakeLists.txt", "target_link_libraries(engine_tests PRIVATE vantrel_cli)\n", "tests/engine"),
    ("bench/CMakeLists.txt", "target_link_libraries(vantrel_bench PRIVATE vantrel_hostkit)\n", "bench"),
    ("resources/CMakeLists.txt", "target_link_libraries(vantrel_embedded_resources PRIVATE vantrel_engine)\n",
     "resources"),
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
    source = pathlib.Path(__file__).resolve().parents[1]
    for relative, change, row in PLANTED_DRIFT:
        with tempfile.TemporaryDirectory() as scratch:
            root = pathlib.Path(scratch)
            for path in list(source.rglob("CMakeLists.txt")) + list(source.rglob("*.cmake")):
                copy = root / path.relative_to(source)
                copy.parent.mkdir(parents=True, exist_ok=True)
                copy.write_text(path.read_text())
            if drift(root):
                failures += 1
                print("the CMake files copied as they are: a drift reported")
            text = (root / relative).read_text()
            if isinstance(change, tuple):
                if change[0] not in text:
                    failures += 1
                    print(f"{relative}: nothing to plant, {change[0]!r} is gone")
                text = text.replace(change[0], change[1], 1)
            else:
                text += change
            (root / relative).write_text(text)
            named = [p for p in drift(root) if p.startswith(row + "/:")]
            if not named:
                failures += 1
                print(f"{relative}: the planted drift of {row}/ let through")
    print("check-layers --planted: " + ("failed" if failures else
                                        "every planted include and drift judged right"))
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ["--planted"]:
        return planted()
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[1])
    problems = drift(root.resolve()) + check(root.resolve())
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-layers: {len(problems)} problem(s): the table drifts from CMake or "
              "includes cross the layers", file=sys.stderr)
        return 1
    print("check-layers: the table agrees with the CMake link lists, and every include stays "
          "within the layers its folder links")
    return 0


if __name__ == "__main__":
    sys.exit(main())
