#!/usr/bin/env python3
"""Reads back what the Windows build puts in its files, for the installer's
checks on Linux:

  windows_files.py version RESOURCE   the version resource of a program (as
                                      wrestool -x --raw --type=16 gives it):
                                      one "name<TAB>value" line per entry,
                                      the fixed numbers as FileVersion# and
                                      ProductVersion#
  windows_files.py shortcut FILE.lnk  a shell link: target, arguments,
                                      working folder, description
  windows_files.py manifest FILE      an application manifest (it must be well
                                      formed, or Windows does not start the
                                      program): its execution level,
                                      dependencies and DPI awareness
  windows_files.py restamp EXE OLD NEW OUT
                                      EXE with its version text OLD (the one
                                      NUL-terminated place it is kept)
                                      written as NEW, of the same length, to
                                      OUT: a later build of the same program

Exits 1 with a message on a file it cannot read.
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree


def align4(offset):
    return (offset + 3) & ~3


def utf16z(data, offset):
    """The NUL-terminated UTF-16 text at offset, and the offset after the NUL."""
    end = offset
    while data[end:end + 2] != b"\0\0":
        end += 2
        if end >= len(data):
            raise ValueError("unterminated text")
    return data[offset:end].decode("utf-16-le"), end + 2


def version_node(data, offset):
    """One node of a VS_VERSIONINFO tree: (key, type, value bytes, children)."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
    if length < 6 or offset + length > len(data):
        raise ValueError(f"a node at {offset} runs past the resource")
    end = offset + length
    key, at = utf16z(data, offset + 6)
    at = align4(at)
    size = value_length * 2 if value_type == 1 else value_length
    value = data[at:at + size]
    at = align4(at + size)
    children = []
    while at < end:
        child, child_end = version_node(data, at)
        children.append(child)
        at = align4(child_end)
    return (key, value_type, value, children), end


def version_entries(data):
    (key, _, fixed, children), _ = version_node(data, 0)
    if key != "VS_VERSION_INFO":
        raise ValueError(f"the root is {key!r}, not VS_VERSION_INFO")
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    if signature != 0xFEEF04BD:
        raise ValueError("no VS_FIXEDFILEINFO")

    def dotted(ms, ls):
        return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"

    yield "FileVersion#", dotted(file_ms, file_ls)
    yield "ProductVersion#", dotted(product_ms, product_ls)
    for block, _, _, tables in children:
        if block != "StringFileInfo":
            continue
        for _, _, _, strings in tables:
            for name, _, value, _ in strings:
                yield name, value.decode("utf-16-le").split("\0", 1)[0]


LINK_FLAGS = {"target_id_list": 0x1, "link_info": 0x2, "name": 0x4, "relative_path": 0x8,
              "working_dir": 0x10, "arguments": 0x20, "icon_location": 0x40, "unicode": 0x80}


def shortcut_fields(data):
    if len(data) < 0x4C or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        raise ValueError("no shell link header")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    has = {name: bool(flags & bit) for name, bit in LINK_FLAGS.items()}
    at = 0x4C
    if has["target_id_list"]:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = ""
    if has["link_info"]:
        size, header_size, info_flags = struct.unpack_from("<III", data, at)
        if info_flags & 1:
            if header_size >= 0x24:
                target, _ = utf16z(data, at + struct.unpack_from("<I", data, at + 0x1C)[0])
            else:
                base = at + struct.unpack_from("<I", data, at + 0x10)[0]
                target = data[base:data.index(b"\0", base)].decode("latin-1")
        at += size
    yield "target", target
    for name in ("name", "relative_path", "working_dir", "arguments", "icon_location"):
        if not has[name]:
            continue
        count = struct.unpack_from("<H", data, at)[0]
        at += 2
        width = 2 if has["unicode"] else 1
        text = data[at:at + count * width]
        at += count * width
        # Some writers count a terminating NUL in, which is not part of the text.
        yield name, text.decode("utf-16-le" if has["unicode"] else "latin-1").rstrip("\0")


def manifest_facts(data):
    try:
        root = ElementTree.fromstring(data)
    except ElementTree.ParseError as error:
        raise ValueError(f"not well-formed XML: {error}") from error
    # The facts by their local names: the manifest mixes several namespaces.
    for element in root.iter():
        name = element.tag.rsplit("}", 1)[-1]
        if name == "requestedExecutionLevel":
            yield "execution-level", element.get("level", "")
        elif name == "assemblyIdentity" and element.get("name"):
            yield "dependency", f"{element.get('name')} {element.get('version')}"
        elif name in ("dpiAware", "dpiAwareness"):
            yield name, (element.text or "").strip()


def restamp(program, old, new, out):
    with open(program, "rb") as file:
        data = file.read()
    text = old.encode("ascii") + b"\0"
    if len(new) != len(old):
        raise ValueError(f"{new} is not as long as {old}")
    if data.count(text) != 1:
        raise ValueError(f"{old} is there {data.count(text)} times, not once")
    with open(out, "wb") as file:
        file.write(data.replace(text, new.encode("ascii") + b"\0"))


def main(argv):
    if len(argv) == 6 and argv[1] == "restamp":
        try:
            restamp(*argv[2:])
        except (OSError, ValueError) as error:
            print(f"windows_files.py: {argv[2]}: {error}", file=sys.stderr)
            return 1
        return 0
    readers = {"version": version_entries, "shortcut": shortcut_fields, "manifest": manifest_facts}
    if len(argv) != 3 or argv[1] not in readers:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        with open(argv[2], "rb") as file:
            for name, value in readers[argv[1]](file.read()):
                print(f"{name}\t{value}")
    except (OSError, ValueError, struct.error) as error:
        print(f"windows_files.py: {argv[2]}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
