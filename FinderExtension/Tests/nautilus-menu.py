#!/usr/bin/python3
# Finds and uses Nautilus's widgets over the accessibility bus (AT-SPI), for
# the desktop tests that drive a real Nautilus:
#   nautilus-menu.py item NAME          the middle of the view's item NAME, in
#                                       window coordinates: "X Y"
#   nautilus-menu.py selected NAME      waits until the item NAME alone is
#                                       selected (the status bar says so)
#   nautilus-menu.py typed TEXT         waits until the text field with the
#                                       keyboard focus holds TEXT
#   nautilus-menu.py choose LABEL...    in the open menu, activates the entry
#                                       LABEL (then LABEL of its submenu, ...)
#   nautilus-menu.py closed             waits until no menu is open
# Exits 1 when Nautilus or the widget is not there within ten seconds.
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def nodes(node, out):
    try:
        out.append(node)
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return out
    for i in range(count):
        child = node.get_child_at_index(i)
        if child is not None:
            nodes(child, out)
    return out


def nautilus():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "org.gnome.Nautilus":
            return app
    return None


def find(role, name):
    app = nautilus()
    if app is None:
        return None
    for node in nodes(app, []):
        try:
            if node.get_role_name() == role and node.get_name() == name:
                return node
        except gi.repository.GLib.Error:
            continue
    return None


def any_menu_open():
    app = nautilus()
    for node in nodes(app, []) if app else []:
        try:
            if node.get_role_name() == "menu":
                return True
        except gi.repository.GLib.Error:
            continue
    return False


def focused_text():
    app = nautilus()
    for node in nodes(app, []) if app else []:
        try:
            states = node.get_state_set()
            if node.get_role_name() == "text" and states.contains(Atspi.StateType.FOCUSED):
                return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
        except gi.repository.GLib.Error:
            continue
    return None


def wait_for(role, name):
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        node = find(role, name)
        if node is not None:
            return node
        time.sleep(0.2)
    app = nautilus()
    seen = []
    for node in nodes(app, []) if app else []:
        try:
            if "menu" in node.get_role_name():
                seen.append(f"{node.get_role_name()} '{node.get_name()}'")
        except gi.repository.GLib.Error:
            continue
    sys.exit(f"no {role} '{name}' in Nautilus; its menus: {', '.join(seen) or 'none'}")


def main():
    command, names = sys.argv[1], sys.argv[2:]
    if command == "item":
        cell = wait_for("table cell", names[0])
        box = cell.get_extents(Atspi.CoordType.WINDOW)
        print(box.x + box.width // 2, box.y + box.height // 2)
    elif command == "selected":
        wait_for("label", f"\u201c{names[0]}\u201d selected")
    elif command == "typed":
        deadline = time.monotonic() + 10
        while focused_text() != names[0]:
            if time.monotonic() > deadline:
                sys.exit(f"the focused field holds {focused_text()!r}, not {names[0]!r}")
            time.sleep(0.1)
    elif command == "closed":
        deadline = time.monotonic() + 10
        while any_menu_open():
            if time.monotonic() > deadline:
                sys.exit("a menu stays open")
            time.sleep(0.1)
    elif command == "choose":
        # Only the open menu is in the tree; a submenu's entries are there too.
        for label in names:
            entry = wait_for("menu item", label)
            if not entry.do_action(0):
                sys.exit(f"'{label}' did not take the action")
            time.sleep(0.3)
    else:
        sys.exit(f"unknown command {command}")


main()
