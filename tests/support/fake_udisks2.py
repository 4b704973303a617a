'''A fake udisks2 service for the drive tests (a python-dbusmock template).

It serves the ObjectManager at /org/freedesktop/UDisks2 and lets the test add drives and
filesystems, mount and unmount them, make an unmount fail, and remove objects, each with the
signals the real service sends.
'''

import dbus

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2'
MAIN_IFACE = 'org.freedesktop.DBus.ObjectManager'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

DRIVE = 'org.freedesktop.UDisks2.Drive'
BLOCK = 'org.freedesktop.UDisks2.Block'
FILESYSTEM = 'org.freedesktop.UDisks2.Filesystem'
PROPERTIES = 'org.freedesktop.DBus.Properties'
OBJECT_MANAGER = 'org.freedesktop.DBus.ObjectManager'

# Unmount: fails while the object's "unmount_error" is set ("busy" a number of times, or
# for good with a negative count); otherwise empties MountPoints and says so.
UNMOUNT_CODE = '''
error = getattr(self, 'unmount_error', None)
if error is not None:
    name, left = error
    if left > 0:
        left -= 1
        self.unmount_error = (name, left) if left > 0 else None
    raise dbus.exceptions.DBusException('Error unmounting: target is busy', name=name)
self.props['org.freedesktop.UDisks2.Filesystem']['MountPoints'] = dbus.Array([], signature='ay')
self.EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', 'sa{sv}as',
                ['org.freedesktop.UDisks2.Filesystem',
                 dbus.Dictionary({'MountPoints': dbus.Array([], signature='ay')}, signature='sv'),
                 dbus.Array([], signature='s')])
'''


def load(mock, parameters):
    pass


def mount_points(path):
    if not path:
        return dbus.Array([], signature='ay')
    return dbus.Array([dbus.ByteArray(path.encode('utf-8') + b'\0')], signature='ay')


@dbus.service.method(MOCK_IFACE, in_signature='sbsas', out_signature='s')
def AddDrive(self, name, removable, bus, media):
    path = MAIN_OBJ + '/drives/' + name
    self.AddObject(path, DRIVE, {
        'Removable': dbus.Boolean(removable),
        'ConnectionBus': dbus.String(bus),
        'MediaCompatibility': dbus.Array(media, signature='s'),
        'Optical': dbus.Boolean(any(m.startswith('optical') for m in media)),
    }, [('PowerOff', 'a{sv}', '', ''), ('Eject', 'a{sv}', '', '')])
    self.object_manager_emit_added(path)
    return path


@dbus.service.method(MOCK_IFACE, in_signature='sssss', out_signature='s')
def AddFilesystem(self, name, drive, label, mount_point, kind):
    '''kind: "" for an ordinary block, "loop" for a loop device'''
    path = MAIN_OBJ + '/block_devices/' + name
    self.AddObject(path, BLOCK, {
        'Drive': dbus.ObjectPath(MAIN_OBJ + '/drives/' + drive if drive else '/'),
        'CryptoBackingDevice': dbus.ObjectPath('/'),
        'IdLabel': dbus.String(label),
        'HintIgnore': dbus.Boolean(False),
        'Device': dbus.ByteArray(('/dev/' + name).encode('utf-8') + b'\0'),
    }, [])
    obj = mockobject.objects[path]
    obj.AddProperties(FILESYSTEM, {'MountPoints': mount_points(mount_point)})
    obj.AddMethods(FILESYSTEM, [('Unmount', 'a{sv}', '', UNMOUNT_CODE)])
    if kind == 'loop':
        obj.AddProperties('org.freedesktop.UDisks2.Loop', {'BackingFile': dbus.ByteArray(b'/x.img\0')})
    self.object_manager_emit_added(path)
    return path


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='')
def SetMountPoint(self, name, mount_point):
    obj = mockobject.objects[MAIN_OBJ + '/block_devices/' + name]
    value = mount_points(mount_point)
    obj.props[FILESYSTEM]['MountPoints'] = value
    obj.EmitSignal(PROPERTIES, 'PropertiesChanged', 'sa{sv}as',
                   [FILESYSTEM, dbus.Dictionary({'MountPoints': value}, signature='sv'),
                    dbus.Array([], signature='s')])


@dbus.service.method(MOCK_IFACE, in_signature='ssa{sv}', out_signature='')
def SetProperties(self, path, interface, properties):
    '''Sets properties of one interface of an object (Serial, Size, IdType, ...) and signals them'''
    obj = mockobject.objects[path]
    obj.props.setdefault(interface, {}).update(properties)
    obj.EmitSignal(PROPERTIES, 'PropertiesChanged', 'sa{sv}as',
                   [interface, dbus.Dictionary(properties, signature='sv'), dbus.Array([], signature='s')])


@dbus.service.method(MOCK_IFACE, in_signature='ssi', out_signature='')
def FailUnmount(self, name, error_name, times):
    '''The next `times` unmounts fail with error_name; a negative count: every one'''
    obj = mockobject.objects[MAIN_OBJ + '/block_devices/' + name]
    obj.unmount_error = (error_name, times)


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def Remove(self, path):
    interfaces = dbus.Array(list(mockobject.objects[path].props.keys()), signature='s')
    self.EmitSignal(OBJECT_MANAGER, 'InterfacesRemoved', 'oas', [dbus.ObjectPath(path), interfaces])
    self.RemoveObject(path)
