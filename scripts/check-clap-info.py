#!/usr/bin/env python3
"""Checks what the clap-info validator reports of a CLAP library against the
parameter table: the plug-in's identity, the extensions it implements, and
every parameter under its table position with its long name and module.

    scripts/check-clap-info.py REPORT.json
"""
import json
import re
import sys

EXTENSIONS = ["clap.params", "clap.state", "clap.note-ports", "clap.audio-ports", "clap.latency", "clap.tail",
              "clap.render", "clap.voice-info", "clap.gui", "clap.timer-support", "clap.preset-load/2"]
ROW = re.compile(r'^\s*\{k\w+,\s*"([^"]*)",\s*"([^"]*)",\s*"([^"]*)",\s*"([^"]*)",\s*"([^"]*)"', re.M)


def table_rows(root):
    with open(f"{root}/engine/ParameterTable.cpp", encoding="utf-8") as f:
        # key, name, short name, long name, module; in identity order
        return [(m.group(4), m.group(5)) for m in ROW.finditer(f.read())]


def main():
    report = json.load(open(sys.argv[1], encoding="utf-8"))
    root = sys.argv[2] if len(sys.argv) > 2 else "."
    problems = []
    plugins = report.get("plugins", [])
    if len(plugins) != 1:
        problems.append(f"{len(plugins)} plug-ins listed, expected 1")
    else:
        plugin = plugins[0]
        d = plugin.get("descriptor", {})
        for field, want in (("id", "com.kessvik.tolvane"), ("name", "Tolvane"), ("vendor", "Kessvik")):
            if d.get(field) != want:
                problems.append(f"descriptor {field} is {d.get(field)!r}, expected {want!r}")
        ext = plugin.get("extensions") or {}
        for name in EXTENSIONS:
            if not (ext.get(name) or {}).get("implemented"):
                problems.append(f"extension {name} not implemented")
        params = ext.get("clap.params") or {}
        rows = table_rows(root)
        infos = params.get("param-info", [])
        if params.get("param-count") != len(rows) or len(infos) != len(rows):
            problems.append(f"{params.get('param-count')} parameters, the table has {len(rows)}")
        for index, (info, (long_name, module)) in enumerate(zip(infos, rows)):
            if int(info.get("id", "-1"), 16) != index or info.get("name") != long_name or info.get("module") != module:
                problems.append(f"parameter {index}: {info.get('id')} {info.get('name')!r} {info.get('module')!r}, "
                                f"expected {long_name!r} in {module!r}")
        if ext.get("clap.latency", {}).get("latency") != 0:
            problems.append("latency is not 0")
    for p in problems:
        print("  " + p)
    if not problems:
        print(f"  {len(plugins[0]['extensions']['clap.params']['param-info'])} parameters as the table has them")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
