#!/usr/bin/env bash
# The tests' desktop is their own: a notification daemon installed the way a package installs one (a
# .service file in a folder of XDG_DATA_DIRS) is never started on its bus and changes no test's result, and
# what the environment or its command started ends with it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
tests="${KORAVO_TEST_BINARY_DIR:?set by CTest}/tests"
work=$(mktemp -d /tmp/kvprivate.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# A notification daemon that answers, as dunst or xfce4-notifyd would; it leaves a mark when started.
mkdir -p "$work/share/dbus-1/services"
cat >"$work/notifier" <<PY
#!/usr/bin/python3
open("$work/started", "w").close()
from gi.repository import Gio, GLib
node = Gio.DBusNodeInfo.new_for_xml("""<node><interface name="org.freedesktop.Notifications">
  <method name="Notify"><arg type="s"/><arg type="u"/><arg type="s"/><arg type="s"/><arg type="s"/>
    <arg type="as"/><arg type="a{sv}"/><arg type="i"/><arg type="u" direction="out"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/><arg type="s" direction="out"/></method>
</interface></node>""")
def call(connection, sender, path, interface, method, parameters, invocation):
    replies = {"Notify": GLib.Variant("(u)", (1,)), "GetCapabilities": GLib.Variant("(as)", (["body"],)),
               "GetServerInformation": GLib.Variant("(ssss)", ("planted", "test", "1", "1.2"))}
    invocation.return_value(replies[method])
def acquired(connection, name):
    connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], call, None, None)
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                 acquired, None, None)
GLib.MainLoop().run()
PY
chmod +x "$work/notifier"
printf '[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=%s\n' "$work/notifier" \
  >"$work/share/dbus-1/services/org.freedesktop.Notifications.service"

# A fresh environment, as the README's test command starts one, on a machine with that daemon installed.
inner='
  set -u
  tests=$1 work=$2
  "$tests/integration_shell_tests" --gtest_filter="DBusDesktopNotifier.*:UnsavedQuit.*" --gtest_brief=1 || echo notifier >>"$work/failed"
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ListActivatableNames >"$work/activatable"
  # A service the environment does provide, started on demand, and a program that leaves on its own.
  gdbus call --session --dest ca.desrt.dconf --object-path /ca/desrt/dconf/Writer/user \
    --method org.freedesktop.DBus.Peer.Ping >/dev/null || echo dconf >>"$work/failed"
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID ca.desrt.dconf | sed -n "s/.*uint32 \([0-9]*\).*/\1/p" >"$work/bus-started"
  setsid sh -c "echo \$\$ >\"$work/detached\"; exec sleep 600" </dev/null >/dev/null 2>&1 &
  for _ in $(seq 1 100); do [ -s "$work/detached" ] && break; sleep 0.05; done
'
env -u KORAVO_TEST_ENV_INNER -u KORAVO_TEST_ENV_WORK -u DBUS_SESSION_BUS_ADDRESS \
  XDG_DATA_DIRS="$work/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" \
  "$root/scripts/test-env" bash -c "$inner" inner "$tests" "$work" >"$work/output" 2>&1 || fail "the environment itself failed"

if [ -e "$work/failed" ]; then fail "inside the environment: $(tr '\n' ' ' <"$work/failed")"; fi
if [ -e "$work/started" ]; then fail "the machine's notification daemon was started on the tests' bus"; fi
if grep -q Notifications "$work/activatable"; then fail "the tests' bus offers the machine's notification service"; fi
running() { # PID: alive and not merely waiting to be reaped
  [ -n "$1" ] && [ -r "/proc/$1/stat" ] && ! awk '{ exit !($3 == "Z") }' "/proc/$1/stat" 2>/dev/null
}
for what in bus-started detached; do
  pid=$(cat "$work/$what" 2>/dev/null || true)
  if [ -z "$pid" ]; then
    fail "no process id recorded for $what"
  elif running "$pid"; then
    fail "the $what process $pid outlived the environment"
    kill -KILL "$pid" 2>/dev/null || true
  fi
done
if [ "$failures" -ne 0 ]; then
  sed -n '1,60p' "$work/output" >&2
  exit 1
fi
