'''python3-dbusmock template: a StatusNotifierWatcher with a tray host, so the program sees a
desktop with a tray. Registered items are kept in RegisteredStatusNotifierItems and announced
with StatusNotifierItemRegistered; every call lands in the mock's call log.'''

import dbus

BUS_NAME = 'org.kde.StatusNotifierWatcher'
MAIN_OBJ = '/StatusNotifierWatcher'
MAIN_IFACE = 'org.kde.StatusNotifierWatcher'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, {
        'IsStatusNotifierHostRegistered': dbus.Boolean(True),
        'ProtocolVersion': dbus.Int32(0),
        'RegisteredStatusNotifierItems': dbus.Array([], signature='s'),
    })
    mock.AddMethods(MAIN_IFACE, [
        ('RegisterStatusNotifierItem', 's', '', '''
items = list(self.Get(MAIN_IFACE, 'RegisteredStatusNotifierItems'))
if args[0] not in items:
    items.append(args[0])
    self.Set(MAIN_IFACE, 'RegisteredStatusNotifierItems', dbus.Array(items, signature='s'))
self.EmitSignal(MAIN_IFACE, 'StatusNotifierItemRegistered', 's', [args[0]])
'''.replace('MAIN_IFACE', repr(MAIN_IFACE))),
        ('RegisterStatusNotifierHost', 's', '', ''),
    ])
