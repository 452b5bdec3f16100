#!/usr/bin/env python3
"""What each Windows executable says about itself, read from the built files.

    resources_test.py VERSION PROGRAM.exe=GUI|CONSOLE ...

For every executable: its VERSIONINFO carries VERSION as the file and
product version (the fixed part too), the product name, the publisher, a
file description of its own (no two alike) and its own file name as the
original one; its manifest declares Windows 10/11, long paths and UTF-8 as
the code page, and a GUI program (and only one) asks for the common
controls 6 and has the GUI subsystem. Read with a small PE reader here, on
the build machine; nothing runs under wine.
"""

import os
import struct
import sys
import xml.etree.ElementTree as ET

PRODUCT = "Погода в Вельмирске"
PUBLISHER = "Velmirsk Weather maintainers"
RT_VERSION, RT_MANIFEST = 16, 24
SUBSYSTEM = {"GUI": 2, "CONSOLE": 3}
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
NS = {
    "asm1": "urn:schemas-microsoft-com:asm.v1",
    "asm3": "urn:schemas-microsoft-com:asm.v3",
    "compat": "urn:schemas-microsoft-com:compatibility.v1",
    "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
    "ws2019": "http://schemas.microsoft.com/SMI/2019/WindowsSettings",
}


class PeFile:
    """The subsystem and the resources (type id -> list of bytes) of a PE file."""

    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        directories = optional + (112 if magic == 0x20B else 96)
        resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
        self.sections = []
        for i in range(sections):
            at = optional + optional_size + 40 * i
            vsize, va, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((va, max(vsize, raw_size), raw))
        self.resources = {}
        if resource_rva:
            self._walk(self.offset(resource_rva), 0, 0, None)

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError(f"RVA {rva:#x} is in no section")

    def _walk(self, base, at, depth, kind):
        named, ids = struct.unpack_from("<HH", self.data, base + at + 12)
        for i in range(named + ids):
            ident, target = struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)
            if target & 0x80000000:
                self._walk(base, target & 0x7FFFFFFF, depth + 1, ident if depth == 0 else kind)
            else:
                rva, size = struct.unpack_from("<II", self.data, base + target)
                start = self.offset(rva)
                self.resources.setdefault(kind, []).append(self.data[start:start + size])


def version_blocks(data, at=0):
    """The VS_VERSIONINFO tree: (key, value bytes, children) from offset at."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    pos = (key_end + 2 + 3) & ~3
    size = value_length * 2 if kind == 1 else value_length
    value = data[pos:min(pos + size, end)]
    pos = (pos + size + 3) & ~3
    children = []
    while pos < end:
        child = version_blocks(data, pos)
        children.append(child)
        pos = (pos + child[3] + 3) & ~3
    return key, value, children, length


def version_info(data):
    key, fixed, children, _ = version_blocks(data)
    if key != "VS_VERSION_INFO":
        raise ValueError(f"the version resource starts with {key!r}")
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    if signature != 0xFEEF04BD:
        raise ValueError("no fixed file information")
    strings = {}
    for child in children:
        if child[0] == "StringFileInfo":
            for table in child[2]:
                for name, value, _, _ in table[2]:
                    strings[name] = value.decode("utf-16-le").rstrip("\0")
    words = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    return words(file_ms, file_ls), words(product_ms, product_ls), strings


def check(path, kind, version, seen_descriptions):
    name = os.path.basename(path)
    problems = []
    with open(path, "rb") as f:
        pe = PeFile(f.read())
    if pe.subsystem != SUBSYSTEM[kind]:
        problems.append(f"subsystem {pe.subsystem}, not the {kind} one")

    versions = pe.resources.get(RT_VERSION, [])
    if len(versions) != 1:
        problems.append(f"{len(versions)} VERSIONINFO resources, not one")
    else:
        file_words, product_words, strings = version_info(versions[0])
        expected_words = tuple(int(p) for p in (version.split(".") + ["0"] * 4)[:4])
        for label, words in (("file", file_words), ("product", product_words)):
            if words != expected_words:
                problems.append(f"fixed {label} version {words}, not {expected_words}")
        expected = {"ProductName": PRODUCT, "CompanyName": PUBLISHER, "FileVersion": version,
                    "ProductVersion": version, "OriginalFilename": name}
        for key, value in expected.items():
            if strings.get(key) != value:
                problems.append(f"{key} is {strings.get(key)!r}, not {value!r}")
        description = strings.get("FileDescription", "")
        if not description:
            problems.append("no FileDescription")
        elif description in seen_descriptions:
            problems.append(f"FileDescription {description!r} is also {seen_descriptions[description]}'s")
        seen_descriptions[description] = name

    manifests = pe.resources.get(RT_MANIFEST, [])
    if len(manifests) != 1:
        problems.append(f"{len(manifests)} manifests, not one")
    else:
        root = ET.fromstring(manifests[0])
        settings = "asm3:application/asm3:windowsSettings/"
        if root.find(f"compat:compatibility/compat:application/compat:supportedOS[@Id='{WINDOWS_10}']", NS) is None:
            problems.append("the manifest does not declare Windows 10/11")
        aware = root.find(settings + "ws2016:longPathAware", NS)
        if aware is None or aware.text.strip() != "true":
            problems.append("the manifest does not declare long paths")
        page = root.find(settings + "ws2019:activeCodePage", NS)
        if page is None or page.text.strip() != "UTF-8":
            problems.append("the manifest does not make UTF-8 the code page")
        controls = [a for a in root.iterfind(".//asm1:dependentAssembly/asm1:assemblyIdentity", NS)
                    if a.get("name") == "Microsoft.Windows.Common-Controls" and a.get("version") == "6.0.0.0"]
        if bool(controls) != (kind == "GUI"):
            problems.append("common controls 6 " + ("missing" if kind == "GUI" else "asked for by a console program"))
    return [f"{name}: {p}" for p in problems]


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    version = sys.argv[1]
    problems = []
    seen = {}
    for argument in sys.argv[2:]:
        path, _, kind = argument.rpartition("=")
        try:
            problems += check(path, kind, version, seen)
        except (OSError, ValueError, struct.error, ET.ParseError) as e:
            problems.append(f"{os.path.basename(path)}: unreadable: {e}")
    for p in problems:
        print("FAIL:", p, file=sys.stderr)
    if not problems:
        print(f"ok: {len(sys.argv) - 2} executables")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
