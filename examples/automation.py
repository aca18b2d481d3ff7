#!/usr/bin/env python3
"""Drives Corvane through its automation service on the D-Bus session bus.

Opens a project (the demonstration project by default), starts a run, lets it run for a
few seconds and stops it again. When no cv32 runs, the bus starts one, provided the service
is registered (cv32 -REGSERVER).

    automation.py [--seconds N] [PROJECT]
"""

import argparse
import os
import sys
import time

SYSTEM_PYTHON = "/usr/bin/python3"

try:
    import dbus
except ImportError:
    # A Python of its own (pyenv, a virtual environment) does not see the system's
    # bindings; the system's Python does.
    if os.path.exists(SYSTEM_PYTHON) and os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON):
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, os.path.abspath(__file__)] + sys.argv[1:])
    sys.exit("automation.py: the Python D-Bus bindings are missing (Debian package python3-dbus)")

SERVICE = "se.trelso.Corvane"
OBJECT = "/App"
INTERFACE = "se.trelso.Corvane._App"

# A call returns when cv32 has carried the command out, which may wait on a question a
# person answers in cv32's window: wait as long as the bus library can (its "no timeout").
NO_TIMEOUT = 0x7FFFFFFF / 1000.0


def default_project():
    """demo.cvc next to this script (the build and the installation put it there), else the
    one the build copies to build/bin/examples when the script runs from the source tree."""
    here = os.path.dirname(os.path.abspath(__file__))
    beside = os.path.join(here, "demo.cvc")
    if os.path.exists(beside):
        return beside
    return os.path.join(os.path.dirname(here), "build", "bin", "examples", "demo.cvc")


def main():
    parser = argparse.ArgumentParser(description="Opens a Corvane project, runs it for a while and stops it.")
    parser.add_argument("project", nargs="?", default=default_project(),
                        help="the project file to open (default: the demonstration project)")
    parser.add_argument("--seconds", type=float, default=3, metavar="N",
                        help="how long the project runs (default: 3)")
    args = parser.parse_args()
    # cv32 runs in a folder of its own: it gets the full name.
    project = os.path.abspath(args.project)

    step = "connect to the session bus"
    try:
        bus = dbus.SessionBus()
        # Reaching the name starts a registered cv32 when none runs.
        step = "reach Corvane (" + SERVICE + ")"
        app = dbus.Interface(bus.get_object(SERVICE, OBJECT, introspect=False), INTERFACE)
        step = "open " + project
        print("Opening", project)
        app.OpenConfig(project, timeout=NO_TIMEOUT)
        step = "start running"
        print("Starting the run")
        app.StartRunning(timeout=NO_TIMEOUT)
        print("Running for", args.seconds, "s")
        time.sleep(args.seconds)
        step = "stop running"
        print("Stopping the run")
        app.StopRunning(timeout=NO_TIMEOUT)
    except dbus.exceptions.DBusException as error:
        message = " ".join((error.get_dbus_message() or "no message").split())
        print(f"automation.py: cannot {step}: {message} ({error.get_dbus_name()})", file=sys.stderr)
        return 1
    print("Done")
    return 0


if __name__ == "__main__":
    sys.exit(main())
