#!/usr/bin/env python3
"""Pseudo-terminals for the Windows test programs under Wine.

A Windows program cannot open a pty, but Wine maps COMn to whatever
$WINEPREFIX/dosdevices/comn links to. For each TCP connection on
127.0.0.1:PORT this opens a pty in raw mode, links a free comN (N from
FIRST up) to its slave, sends "\\\\.\\COMN\\n" and then relays bytes between
the connection and the master until the connection ends; it then closes
the pty (the port sees a hang-up) and removes the link.

    pty_broker.py WINEPREFIX [--port PORT] [--first N]
Prints "127.0.0.1:PORT" once it listens (PORT 0: one the system picks).
"""
import argparse
import os
import select
import socket
import sys
import threading
import tty

LAST = 255
# Bytes in flight between the master and the test program are kept to a few
# KiB, as on a pty alone: a port that writes into a line nobody reads must
# find its queue full, here as on Linux.
CHUNK = 4096


class Numbers:
    def __init__(self, first):
        self.lock = threading.Lock()
        self.used = set()
        self.first = first

    def take(self):
        with self.lock:
            for n in range(self.first, LAST + 1):
                if n not in self.used:
                    self.used.add(n)
                    return n
        raise RuntimeError("no free COM number")

    def give_back(self, n):
        with self.lock:
            self.used.discard(n)


def serve(conn, prefix, numbers):
    master, slave = os.openpty()
    # Raw: no echo, no line discipline between the two ends. The broker
    # keeps the slave open so that the master never sees a hang-up while
    # the port is closed and opened again.
    tty.setraw(slave)
    number = numbers.take()
    link = os.path.join(prefix, "dosdevices", "com%d" % number)
    try:
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(os.ttyname(slave), link)
        conn.sendall(("\\\\.\\COM%d\n" % number).encode())
        relay(conn, master)
    finally:
        os.unlink(link)
        numbers.give_back(number)
        os.close(master)
        os.close(slave)
        conn.close()


def relay(conn, master):
    """Until the test program ends the connection (or goes)."""
    try:
        while True:
            ready, _, _ = select.select([conn, master], [], [])
            if conn in ready:
                data = conn.recv(CHUNK)
                if not data:
                    return
                write_all(master, data)
            if master in ready:
                conn.sendall(os.read(master, CHUNK))
    except OSError:
        return


def write_all(fd, data):
    while data:
        _, writable, _ = select.select([], [fd], [])
        n = os.write(fd, data)
        data = data[n:]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("prefix")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--first", type=int, default=20)
    args = parser.parse_args()
    numbers = Numbers(args.first)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", args.port))
    server.listen(16)
    print("127.0.0.1:%d" % server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, CHUNK)
        threading.Thread(target=serve, args=(conn, args.prefix, numbers), daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
