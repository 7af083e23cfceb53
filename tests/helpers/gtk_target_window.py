#!/usr/bin/python3
# A plain GTK 3 window with one focused text entry and a button, run as its own process by the
# integration tests (GTK counts accessibility offsets in characters, Qt in UTF-16 units). Same protocol
# as the Qt window: "READY", then "TEXT <base64>" on every change; takes CLEAR, RAISE, SET <base64>
# <caret>, SELECT <start> <end>, CARET <pos>, TYPE <base64>, BUTTON and FIELD on stdin. Positions are
# UTF-16 units.
import base64
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def chars(text, utf16):
    """The character index of a UTF-16 offset."""
    units = 0
    for i, c in enumerate(text):
        if units >= utf16:
            return i
        units += 2 if ord(c) > 0xFFFF else 1
    return len(text)


def main():
    title = sys.argv[1] if len(sys.argv) > 1 else "gtk target"
    window = Gtk.Window(title=title)
    # An optional second argument WIDTHxHEIGHT sizes the window, e.g. to lie below a floating panel.
    width, height = (int(n) for n in sys.argv[2].split("x")) if len(sys.argv) > 2 else (480, 120)
    window.set_default_size(width, height)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    entry = Gtk.Entry()
    button = Gtk.Button(label="button")
    box.pack_start(entry, False, False, 0)
    box.pack_start(button, False, False, 0)
    window.add(box)
    window.connect("destroy", Gtk.main_quit)
    entry.connect("changed", lambda e: say("TEXT " + base64.b64encode(e.get_text().encode()).decode()))

    pending = bytearray()

    def on_input(fd, condition):
        data = os.read(fd, 4096)
        if not data:
            Gtk.main_quit()
            return False
        pending.extend(data)
        while b"\n" in pending:
            line, _, rest = bytes(pending).partition(b"\n")
            pending[:] = rest
            run(line.decode().strip().split(" "))
        return True

    def run(words):
        command, args = words[0], words[1:]
        text = entry.get_text()
        if command == "CLEAR":
            if not text:
                say("TEXT ")
            entry.set_text("")
        elif command == "RAISE":
            window.present()
            entry.grab_focus()
        elif command == "SET":
            new = base64.b64decode(args[0]).decode() if args and args[0] else ""
            if new == text:
                say("TEXT " + base64.b64encode(new.encode()).decode())
            entry.set_text(new)
            entry.set_position(chars(new, int(args[1])) if len(args) > 1 else -1)
        elif command == "SELECT":
            entry.select_region(chars(text, int(args[0])), chars(text, int(args[1])))
        elif command == "CARET":
            entry.set_position(chars(text, int(args[0])))
        elif command == "TYPE":
            position = entry.get_position()
            entry.insert_text(base64.b64decode(args[0]).decode(), position)
            entry.set_position(position + len(base64.b64decode(args[0]).decode()))
        elif command == "BUTTON":
            button.grab_focus()
        elif command == "FIELD":
            entry.grab_focus()

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
    window.show_all()
    window.present()
    entry.grab_focus()
    GLib.idle_add(lambda: say("READY") and False)
    Gtk.main()


if __name__ == "__main__":
    main()
