#!/usr/bin/python3
# A stand-in for the desktop's accessibility bus on the test's session bus:
# org.a11y.Bus hands out the session bus itself, and this process plays one
# program with one element. The test steers it through Focus(path, role,
# editable), which makes the element report that it took the focus.
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()


class A11yBus(dbus.service.Object):
    @dbus.service.method("org.a11y.Bus", out_signature="s")
    def GetAddress(self):
        return os.environ["DBUS_SESSION_BUS_ADDRESS"]


class Element(dbus.service.Object):
    def __init__(self, path):
        super().__init__(bus, path)
        self.role = 0
        self.editable = False

    @dbus.service.method("org.a11y.atspi.Accessible", out_signature="u")
    def GetRole(self):
        return dbus.UInt32(self.role)

    @dbus.service.method("org.a11y.atspi.Accessible", out_signature="au")
    def GetState(self):
        return dbus.Array([dbus.UInt32((1 << 7) if self.editable else 0), dbus.UInt32(0)], signature="u")

    @dbus.service.signal("org.a11y.atspi.Event.Object", signature="siiva{sv}")
    def StateChanged(self, kind, detail1, detail2, value, properties):
        pass


elements = {}


class Control(dbus.service.Object):
    @dbus.service.method("org.pellomar.AtspiStandIn", in_signature="sub", out_signature="")
    def Focus(self, path, role, editable):
        element = elements.get(path)
        if element is None:
            element = elements[path] = Element(path)
        element.role = role
        element.editable = editable
        element.StateChanged("focused", 1, 0, dbus.Int32(0, variant_level=1), dbus.Dictionary({}, signature="sv"))


A11yBus(bus, "/org/a11y/bus")
Control(bus, "/control")
bus.request_name("org.a11y.Bus")
bus.request_name("org.pellomar.AtspiStandIn")
print("ready", flush=True)
GLib.MainLoop().run()
