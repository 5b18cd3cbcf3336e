#!/usr/bin/env python3
"""Checks the layer graph of the source tree.

Every folder may include only from itself and from the folders below it (the
matrix LAYERS), and only the per-OS files may tell the operating systems apart
(_WIN32, <windows.h>, <X11/...>). The VST 2 interface (the headers of vst/ and
the names they declare) stays in the VST 2 adapter and the files that speak it
(VST2_FILES); the instrument core, the engine and the editor know no plug-in
format. Tests, benchmarks and fuzz targets may include anything. Prints one
line per violation and exits 1 if there is any.

    scripts/check-layers.py [ROOT]
    scripts/check-layers.py --self-test   (the VST 2 rule on small trees)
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
    # The CLAP adapter sits on the instrument core as the VST 2 one does,
    # without the VST 2 interface.
    "clap": ["plugin", "engine", "skins", "gui"] + BASE,
    # The VST3 adapter likewise, over its own interface declarations.
    "vst3": ["plugin", "engine", "skins", "gui"] + BASE,
    # The LV2 adapter and its user interface, likewise.
    "lv2": ["plugin", "engine", "skins", "gui"] + BASE,
    "editor": ["plugin", "skins", "engine", "gui", "vst"] + BASE,
    "tolvane": ["editor", "plugin", "clap", "vst3", "lv2", "skins", "gui", "vst"] + SOUND + BASE,
    # Tools: the host drives any plug-in through the binary interface only
    # (and knows this instrument's parameter keys from the table).
    "tools/host": ["vst", "vst3", "gui", "engine"] + BASE,
    # The player drives the plug-in through the host's code and draws its strip with gui,
    # at the zoom the plug-in's per-user settings keep for its editor.
    "tools/play": ["tools/host", "plugin", "vst", "gui"] + BASE,
    # The VST3 bundle's module info, from the product's factory data.
    "tools/moduleinfo": ["tolvane", "vst3"] + BASE,
    # The LV2 description generator reads the product and the table.
    "tools/lv2ttl": ["tolvane", "lv2", "plugin", "engine", "skins", "gui"] + BASE,
    "tools/mkbank": ["tolvane", "plugin", "skins", "gui", "vst"] + SOUND + BASE,
    # The skin generator rings the knobs where the instrument's page has them.
    "tools/skinpack": ["skins", "gui"] + SOUND + BASE,
}
FREE = ["tests", "bench", "fuzz", "demo", "build", "resources", "cmake", "scripts", "third_party", ".git"]

# Files that may tell the operating systems apart: by name, and the one header
# that turns the compiler's platform macros into our own constants.
PER_OS_FILE = re.compile(r"(_win32|_posix|_x11)\.(c|cpp|h)$|(^|/)(win32|x11)/")
OS_SWITCH = {"platform/Os.h"}
OS_TEXT = re.compile(r"\b_WIN32\b|\b_WIN64\b|#\s*include\s*<(windows|windowsx)\.h>|#\s*include\s*<X11/")
# Files that may speak VST 2, by path or folder prefix: the vst/ headers they
# may include (None: any) and the VST 2 names they may use (None: any). The
# editor derives from the VST 2 editor base and uses only what that base's
# protocol hands it.
VST2_FILES = {
    "vst/": (None, None),
    "plugin/VSTPellinBase.h": (None, None),
    "plugin/VSTPellinBase.cpp": (None, None),
    "tolvane/": (None, None),
    "editor/Editor.h": ({"vst/AEffGUIEditor.h"}, {"AEffGUIEditor", "AudioEffect", "ERect", "VstKeyCode", "VstInt16"}),
    "editor/Editor.cpp": (set(), {"AEffGUIEditor", "AudioEffect", "ERect", "VstKeyCode", "VstInt16"}),
    # Hosts and tools drive plug-ins through the binary interface.
    "tools/host/": (None, None),
    "tools/play/": (None, None),
    "tools/mkbank/": (None, None),
}
VST2_NAME = re.compile(
    r"\b(Vst[A-Z]\w*|AudioEffectX?|AEffGUIEditor|AEffect|ERect|audioMaster\w*|kVst\w+|"
    r"eff(?:Open|Close|Set|Get|Edit|Process|Can|Idle|Identify|Main|Begin|End|Vendor|Start|Stop|String|Shell)\w*)\b")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE = re.compile(r"\.(c|cpp|h|hpp)$")


def layer_of(rel):
    best = None
    for name in LAYERS:
        if rel == name or rel.startswith(name + "/"):
            if best is None or len(name) > len(best):
                best = name
    return best


def vst2_rule(rel):
    """(headers, names) for a file that may speak VST 2, else ((), ()): nothing."""
    for prefix, rule in VST2_FILES.items():
        if rel == prefix or (prefix.endswith("/") and rel.startswith(prefix)):
            return rule
    return set(), set()


def strip_strings(text):
    return re.sub(r'"(?:[^"\\\n]|\\.)*"', '""', text)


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
            vst_headers, vst_names = vst2_rule(rel)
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
                elif to == "vst" and vst_headers is not None and resolved not in vst_headers:
                    problems.append(f"{rel}:{line}: \"{target}\" is VST 2; only the VST 2 adapter may include it")
            if vst_names is not None:
                code = strip_strings(text)
                for m in VST2_NAME.finditer(code):
                    if m.group(1) in vst_names:
                        continue
                    line = code.count("\n", 0, m.start()) + 1
                    problems.append(f"{rel}:{line}: VST 2 name \"{m.group(1)}\" outside the VST 2 adapter")
            if not PER_OS_FILE.search(rel) and rel not in OS_SWITCH:
                for m in OS_TEXT.finditer(text):
                    line = text.count("\n", 0, m.start()) + 1
                    problems.append(f"{rel}:{line}: \"{m.group(0)}\" outside the per-OS files")
    return seen, problems


# The VST 2 rule on one-file trees: (file, text, what its report must say, or
# None for a file that must pass).
SELF_TEST = [
    ("plugin/InstrumentCore.cpp", '#include "vst/AEffect.h"\n', "is VST 2"),
    ("editor/Editor.cpp", '#include "vst/AEffGUIEditor.h"\n', "is VST 2"),
    ("editor/Editor.h", '#include "vst/AudioEffectX.h"\n', "is VST 2"),
    ("engine/Engine.h", "VstInt32 frames;\n", 'VST 2 name "VstInt32"'),
    ("editor/EditorMenus.cpp", "AudioEffectX* effect;\n", 'VST 2 name "AudioEffectX"'),
    ("editor/Editor.cpp", "VstEvents* events;\n", 'VST 2 name "VstEvents"'),
    ("plugin/InstrumentCore.h", "int opcode = effSetProgram;\n", 'VST 2 name "effSetProgram"'),
    ("editor/Editor.h", '#include "vst/AEffGUIEditor.h"\nERect rect; VstKeyCode key;\n', None),
    ("plugin/VSTPellinBase.cpp", '#include "vst/AudioEffectX.h"\nVstInt32 n;\n', None),
    ("tolvane/entry/main.cpp", '#include "vst/AEffect.h"\naudioMasterCallback master;\n', None),
    ("plugin/InstrumentCore.cpp", 'const char* where = "VSTPellinBase::process, VstInt32"; // AudioEffectX\n', None),
    ("engine/Effects.h", "int effectCount, effLevel;\n", None),
]


def self_test():
    import tempfile
    failures = 0
    for rel, text, expected in SELF_TEST:
        with tempfile.TemporaryDirectory() as root:
            path = os.path.join(root, *rel.split("/"))
            os.makedirs(os.path.dirname(path))
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            _, problems = check(root)
        found = [p for p in problems if "VST 2" in p]
        if expected is None and found or expected is not None and not any(expected in p for p in found):
            failures += 1
            print(f"self-test: {rel}: {text.strip()!r} gave {found}, expected {expected or 'nothing'}")
    print(f"layer check self-test: {len(SELF_TEST)} cases, {failures} failed")
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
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
