#!/usr/bin/env python3
"""Checks the layer graph of the source tree.

Every folder may include only from itself and from the folders below it (the
matrix LAYERS), and only the per-OS files may tell the operating systems apart
(_WIN32, <windows.h>, <X11/...>). Tests, benchmarks and fuzz targets may
include anything. Prints one line per violation and exits 1 if there is any.

    scripts/check-layers.py [ROOT]
"""
import os
import re
import sys

# Folder -> the folders its files may include from (itself implied). The
# product sits on the editor, the editor on the shell, the shell on the engine
# and the sound, all of them on platform, gui and vst.
SOUND = ["instrument", "voice", "effects", "dsp", "engine"]
BASE = ["platform"]
LAYERS = {
    "platform": [],
    "gui": BASE,
    "vst": BASE,
    "engine": BASE,
    "dsp": BASE,
    "voice": ["dsp", "engine"] + BASE,
    "effects": ["dsp", "engine"] + BASE,
    "instrument": ["voice", "effects", "dsp", "engine"] + BASE,
    "skins": ["gui"] + BASE,
    "plugin": ["engine", "skins", "gui", "vst"] + BASE,
    "editor": ["plugin", "skins", "engine", "gui", "vst"] + BASE,
    "tolvane": ["editor", "plugin", "skins", "gui", "vst"] + SOUND + BASE,
    # Tools: the host drives any plug-in through the binary interface only
    # (and knows this instrument's parameter keys from the table).
    "tools/host": ["vst", "gui", "engine"] + BASE,
    # The player drives the plug-in through the host's code and draws its strip with gui.
    "tools/play": ["tools/host", "vst", "gui"] + BASE,
    "tools/mkbank": ["tolvane", "plugin", "skins", "gui", "vst"] + SOUND + BASE,
    # The skin generator rings the knobs where the instrument's page has them.
    "tools/skinpack": ["skins", "gui"] + SOUND + BASE,
}
FREE = ["tests", "bench", "fuzz", "demo", "build", "resources", "cmake", "scripts", ".git"]

# Files that may tell the operating systems apart: by name, and the one header
# that turns the compiler's platform macros into our own constants.
PER_OS_FILE = re.compile(r"(_win32|_posix|_x11)\.(c|cpp|h)$|(^|/)(win32|x11)/")
OS_SWITCH = {"platform/Os.h"}
OS_TEXT = re.compile(r"\b_WIN32\b|\b_WIN64\b|#\s*include\s*<(windows|windowsx)\.h>|#\s*include\s*<X11/")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE = re.compile(r"\.(c|cpp|h|hpp)$")


def layer_of(rel):
    best = None
    for name in LAYERS:
        if rel == name or rel.startswith(name + "/"):
            if best is None or len(name) > len(best):
                best = name
    return best


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def check(root):
    problems = []
    seen = 0
    for folder, dirs, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root).replace(os.sep, "/")
        if rel_folder == ".":
            dirs[:] = [d for d in dirs if d not in FREE]
            continue
        for name in sorted(files):
            if not SOURCE.search(name):
                continue
            rel = f"{rel_folder}/{name}"
            layer = layer_of(rel)
            if layer is None:
                problems.append(f"{rel}: in no layer (add its folder to the matrix)")
                continue
            seen += 1
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                text = strip_comments(f.read())
            allowed = [layer] + LAYERS[layer]
            for m in INCLUDE.finditer(text):
                target = m.group(1)
                line = text.count("\n", 0, m.start()) + 1
                if os.path.exists(os.path.join(folder, target)):
                    resolved = os.path.normpath(f"{rel_folder}/{target}").replace(os.sep, "/")
                elif "/" in target:
                    resolved = target
                else:
                    problems.append(f"{rel}:{line}: \"{target}\" is neither beside the file nor under the root")
                    continue
                to = layer_of(resolved)
                if to is None:
                    to = resolved.split("/")[0]
                if to not in allowed:
                    problems.append(f"{rel}:{line}: {layer} may not include \"{target}\" ({to})")
            if not PER_OS_FILE.search(rel) and rel not in OS_SWITCH:
                for m in OS_TEXT.finditer(text):
                    line = text.count("\n", 0, m.start()) + 1
                    problems.append(f"{rel}:{line}: \"{m.group(0)}\" outside the per-OS files")
    return seen, problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    seen, problems = check(root)
    for p in problems:
        print(p)
    if seen == 0:
        print("no sources found under", root)
        return 1
    print(f"layer check: {seen} files, {len(problems)} violations")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
