#!/usr/bin/python3
"""A private D-Bus with NetworkManager mocked by python3-dbusmock.

Argument: JSON {"connections": [{"id": "dsl", "type": "pppoe", "bluetooth": "dun"}, ...],
                "active": [{"connection": 0, "state": 2}, ...]}
Prints "ADDRESS <bus address>" once the mock is ready and serves until stdin closes.
"""
import json
import os
import subprocess
import sys
import time

import dbus

NM = 'org.freedesktop.NetworkManager'


def main():
    layout = json.loads(sys.argv[1]) if len(sys.argv) > 1 else {}
    daemon = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--nopidfile', '--print-address=1'],
                              stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    mock = None
    try:
        address = daemon.stdout.readline().decode().strip()
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address)
        # Debian's python3, which has python3-dbusmock, whatever python3 is first on the PATH.
        mock = subprocess.Popen(['/usr/bin/python3', '-m', 'dbusmock', '--system', '-t', 'networkmanager'], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        bus = dbus.bus.BusConnection(address)
        for _ in range(200):
            if bus.name_has_owner(NM):
                break
            time.sleep(0.05)
        settings = dbus.Interface(bus.get_object(NM, '/org/freedesktop/NetworkManager/Settings'),
                                  NM + '.Settings')
        control = dbus.Interface(bus.get_object(NM, '/org/freedesktop'), 'org.freedesktop.DBus.Mock')
        paths = []
        for c in layout.get('connections', []):
            s = {'connection': {'id': c['id'], 'type': c['type']}}
            if 'bluetooth' in c:
                s['bluetooth'] = {'type': c['bluetooth']}
            paths.append(settings.AddConnection(dbus.Dictionary(s, signature='sa{sv}')))
        for n, a in enumerate(layout.get('active', [])):
            control.AddActiveConnection(dbus.Array([], signature='s'), paths[a['connection']], '/', 'A%d' % n,
                                        dbus.UInt32(a['state']))
        print('ADDRESS ' + address, flush=True)
        sys.stdin.read()
    finally:
        for p in (mock, daemon):
            if p:
                p.terminate()
                p.wait()


if __name__ == '__main__':
    main()
