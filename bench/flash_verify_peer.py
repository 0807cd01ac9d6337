#!/usr/bin/env python3
"""The peer of the console's flash-write --verify, for the benchmark only:
the same write in pieces and the same read-back and comparison, as a plain
script with pyserial would do it. Not part of the product.

    flash_verify_peer.py PORT IMAGE [ADDRESS_HEX]
"""
import sys

import serial

PIECE = 262144


def read_line(port):
    line = bytearray()
    while True:
        byte = port.read(1)
        if not byte:
            raise SystemExit("no reply")
        if byte == b"\r":
            return bytes(line)
        if byte[0] >= 0x20:
            line += byte


def main():
    path, image_path = sys.argv[1], sys.argv[2]
    address = int(sys.argv[3], 16) if len(sys.argv) > 3 else 0
    image = open(image_path, "rb").read()
    if image_path.endswith(".rbf"):
        image = len(image).to_bytes(4, "big") + image
    port = serial.Serial(path, 19200, timeout=10, exclusive=True)
    for offset in range(0, len(image), PIECE):
        piece = image[offset:offset + PIECE]
        port.write(b"!1 IFL %06X %d\r" % (address + offset, len(piece)))
        if read_line(port) != b"@1 0":
            raise SystemExit("refused")
        port.write(piece)
        if read_line(port) != b"@1 0":
            raise SystemExit("not stored")
    back = bytearray()
    for offset in range(0, len(image), PIECE):
        size = min(PIECE, len(image) - offset)
        port.write(b"?1 IFL %06X %d\r" % (address + offset, size))
        if read_line(port) != b"@1 0":
            raise SystemExit("refused")
        piece = port.read(size)
        if len(piece) != size:
            raise SystemExit("short read-back")
        back += piece
    port.close()
    if back != image:
        first = next(i for i in range(len(image)) if back[i] != image[i])
        print("differs at offset %d" % first)
        return 1
    print("verified")
    return 0


if __name__ == "__main__":
    sys.exit(main())
