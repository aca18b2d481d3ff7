"""Reads and drives the running cv32 through accessibility (AT-SPI), as a screen reader does.

Controls are found by their accessible description, which is their design name, inside the
top-level window whose caption is given. Every step waits for its condition with a deadline
and says what it saw when the condition does not come.

  atspi_check.py SCENARIO      (scenarios: see SCENARIOS at the end)
Exit code 0 when every check held, 1 otherwise.
"""
import re
import subprocess
import sys
import time

import pyatspi

APP_NAME = "Corvane for Windows"


class CheckFailed(Exception):
    pass


def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return []


def find_all(node, predicate, depth=0):
    found = []
    try:
        if predicate(node):
            found.append(node)
    except Exception:
        return found
    if depth < 60:
        for child in children(node):
            found.extend(find_all(child, predicate, depth + 1))
    return found


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        try:
            if app.name == APP_NAME:
                return app
        except Exception:
            pass
    return None


def wait_for(what, probe, seconds=15.0):
    """Calls probe until it returns something true; returns that or fails naming `what`."""
    deadline = time.monotonic() + seconds
    last = None
    while True:
        try:
            last = probe()
            if last:
                return last
        except Exception as error:  # the tree changes under us while windows open
            last = error
        if time.monotonic() > deadline:
            raise CheckFailed("%s: not seen within %.0f s (last: %r)" % (what, seconds, last))
        time.sleep(0.2)


def window(caption):
    def probe():
        app = application()
        if app is None:
            return None
        for frame in children(app):
            if frame.name == caption:
                return frame
        return None
    return wait_for('window "%s"' % caption, probe)


def control(frame, name):
    def probe():
        hits = find_all(frame, lambda n: n.description == name)
        return hits[0] if hits else None
    return wait_for('control %s in "%s"' % (name, frame.name), probe, 5.0)


def text_of(node):
    """What a screen reader reads as the control's value: its text, else its name."""
    try:
        text = node.queryText().getText(0, -1)
        if text:
            return text
    except Exception:
        pass
    return node.name


def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click", "Toggle", "toggle"):
            action.doAction(i)
            return
    action.doAction(0)


def click(node):
    """Clicks the middle of the control with the pointer, as a person does (the virtual server
    has no window manager that would give a window the keyboard)."""
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(extents.x + extents.width // 2),
                    str(extents.y + extents.height // 2), "click", "1"], check=True)


def choose(combo, text):
    """Opens the combo box's list and clicks the entry `text`."""
    click(combo)
    item = wait_for('entry "%s" of %s' % (text, combo.description), lambda: next(iter(find_all(
        combo, lambda n: n.getRoleName() == "list item" and n.name == text)), None), 5.0)
    time.sleep(0.3)
    click(item)
    wait_for('%s showing "%s"' % (combo.description, text), lambda: combo.name == text, 5.0)


def table_headers(node):
    table = node.queryTable()
    return [table.getColumnHeader(c).name for c in range(table.nColumns)]


def table_rows(node, limit):
    """The first `limit` rows of a table as texts."""
    table = node.queryTable()
    return [[text_of(table.getAccessibleAt(r, c)) for c in range(table.nColumns)]
            for r in range(min(table.nRows, limit))]


def table_cells(node):
    """The table's cells as rows of texts."""
    table = node.queryTable()
    rows = []
    for r in range(table.nRows):
        rows.append([text_of(table.getAccessibleAt(r, c)) for c in range(table.nColumns)])
    return rows


def expect(condition, message):
    if not condition:
        raise CheckFailed(message)
    print("ok: " + message)


SCENARIOS = {}


def scenario(function):
    SCENARIOS[function.__name__] = function
    return function


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in SCENARIOS:
        print("usage: atspi_check.py {%s}" % "|".join(sorted(SCENARIOS)), file=sys.stderr)
        return 2
    try:
        SCENARIOS[sys.argv[1]]()
    except CheckFailed as failure:
        print("FAIL: %s" % failure)
        return 1
    return 0


@scenario
def dump():
    app = wait_for("the application", application)

    def walk(node, depth):
        try:
            state = "checked" if checked(node) else ""
            print("  " * depth + "%s [%s] name=%r text=%r %s" % (
                node.getRoleName(), node.description, node.name, text_of(node), state))
        except Exception:
            return
        for child in children(node):
            walk(child, depth + 1)
    walk(app, 0)


HEX_VALUE = re.compile(r"^\$[0-9A-F]{2} \(\d+\)$")


@scenario
def registers():
    """The register windows read out, the controller put on the bus, the lamps followed."""
    status = window("MCP2510 Status")
    canstat = control(status, "CANstatVal")
    value = wait_for("CANSTAT filled from the board", lambda: HEX_VALUE.match(text_of(canstat)) and text_of(canstat))
    expect(True, "CANSTAT reads %s, meaning %r" % (value, text_of(control(status, "CanStatText"))))

    config = window("MCP2510 Configuration")
    rows = wait_for("configuration register rows", lambda: table_cells(control(config, "RegisterMap1")))
    names = [row[0] for row in rows]
    expect(names == ["CANCON", "CIOCON", "PIE3", "PIR3", "IPR3"], "configuration rows read %s" % names)
    for row in rows:
        bits = row[1:9]
        expect(all(b in ("0", "1", "") for b in bits) and re.match(r"^[0-9A-F]{2}$", row[9]),
               "%s reads bits %s and value %s" % (row[0], "".join(b or "-" for b in bits), row[9]))
    physical = window("MCP2510 Physical Layer")
    timing = table_cells(control(physical, "RegisterMap1"))
    expect([row[0] for row in timing] == ["BRGCON1", "BRGCON2", "BRGCON3"],
           "bit-timing rows read %s" % ", ".join("%s=%s" % (row[0], row[-1]) for row in timing))
    receive = window("MCP2510 Receive")
    expect(len(table_cells(control(receive, "RegisterMap1"))) == 14, "the receive buffer reads 14 rows")

    filters = window("MCP2510 Filters")
    leds = [control(filters, "RXF%d_Led" % i) for i in range(6)]
    expect(not any(checked(led) for led in leds), "the six filter lamps read off")

    controller = window("MCP2510 CAN Controller")
    bus_on, bus_off = control(controller, "BusOnLED"), control(controller, "BusOffLED")
    expect(checked(bus_off) and not checked(bus_on), "off the bus: \"Off Bus\" lit, \"On Bus\" not")
    press(control(controller, "OnBusBtn"))
    wait_for('"On Bus" lit after "Go On Bus"', lambda: checked(bus_on) and not checked(bus_off))
    expect(True, '"Go On Bus" pressed: "On Bus" lit, "Off Bus" dark')
    received = control(controller, "RxMsgs")
    count = wait_for("received frames counted", lambda: int(text_of(received)) > 0 and text_of(received))
    expect(True, "received frames counted: %s" % count)

    press(control(status, "ReadBtn"))
    mode = wait_for("CANSTAT in normal mode after Read", lambda: "NormalMode" in text_of(control(status, "CanStatText"))
                    and text_of(control(status, "CanStatText")))
    expect(True, "after Read the status window reads %s, %s" % (text_of(control(status, "CANstatVal")), mode))


@scenario
def messages():
    """The controller put on the bus; the message view shows the traffic node's frames, then one
    row per identifier, then the LIN interpreter's column."""
    controller = window("MCP2510 CAN Controller")
    view = window("CAN Messages")
    grid = control(view, "MessageGrid")
    press(control(controller, "OnBusBtn"))
    wait_for("frames in the message view", lambda: grid.queryTable().nRows >= 30)
    headers = table_headers(grid)
    expect(headers == ["Time", "Dir", "ID", "Flags", "DLC", "Data"], "columns %s" % headers)
    rows = table_rows(grid, 40)
    ids = sorted(set(row[2] for row in rows))
    expect({"100", "18FF0001x"} <= set(ids), "chronological rows show identifiers %s" % ids)
    expect(all(row[1] == "Rx" and re.match(r"^\d+\.\d{3}$", row[0]) for row in rows),
           "every row received, with a time in seconds (%s ... %s)" % (rows[0][0], rows[-1][0]))

    choose(control(view, "ModeCombo"), "By identifier")
    wait_for("one row per identifier", lambda: [row[2] for row in table_rows(grid, 10)] == ["100", "7FF", "18FF0001x"])
    headers = table_headers(grid)
    rows = {row[2]: dict(zip(headers, row)) for row in table_rows(grid, 10)}
    expect(int(rows["100"]["Count"]) > 10 and 5 <= int(rows["100"]["Cycle (ms)"]) <= 20,
           "identifier 100: %s frames, cycle %s ms" % (rows["100"]["Count"], rows["100"]["Cycle (ms)"]))

    choose(control(view, "FormatterCombo"), "Simple LIN bus interpreter")
    wait_for("the formatter's column", lambda: len(table_headers(grid)) == len(headers) + 1)
    expect(True, "columns with the formatter: %s" % table_headers(grid))


@scenario
def mcu():
    """The demonstration template: on the bus, "Setup Modules", then live potentiometers in the
    three MCU windows, an LED click answered by the node, and the LIN formatter annotating the
    gateway's frames in the message view."""
    controller = window("MCP2510 CAN Controller")
    link = window("PIC18+CAN")
    press(control(controller, "OnBusBtn"))
    wait_for('"On Bus" lit', lambda: checked(control(controller, "BusOnLED")))
    press(control(link, "SetupModulesBtn"))
    windows = [window(caption) for caption in ("PIC18C658", "PIC18C858", "PIC14C432")]
    wait_for("module modes set by the letters",
             lambda: all(text_of(control(w, "CommModeLabel")) == "Communicate" for w in windows[:2]))
    press(control(windows[2], "pollCheckBox"))

    def pots():
        return [control(w, "PotValue").queryValue().currentValue for w in windows]
    first = wait_for("potentiometers reported in all three windows", lambda: all(v > 0 for v in pots()) and pots())
    moved = wait_for("potentiometers moving", lambda: all(a != b for a, b in zip(first, pots())) and pots(), 20.0)
    expect(True, "potentiometers %s, then %s" % (first, moved))

    view = window("CAN Messages")
    grid = control(view, "MessageGrid")
    edit = control(view, "IdFilterEdit")

    def show_only(identifiers, wanted):
        """Filters the view; leaving the edit applies the filter, so the probe leaves it until
        the first row shows a `wanted` identifier (a slow program may miss a quick click)."""
        edit.queryEditableText().setTextContents(identifiers)

        def applied():
            click(edit)
            click(grid)
            rows = table_rows(grid, 1)
            return rows and wanted(int(rows[0][2].rstrip("x"), 16))
        wait_for("the filter %s applied" % identifiers, applied)

    led = control(windows[0], "LEDButton5")
    click(led)
    expect(checked(led), "LEDButton5 of PIC18C658 clicked on")
    show_only("065", lambda i: i == 0x65)
    def led_report():
        return [r for r in table_rows(grid, 50) if r[1] == "Rx" and int(r[-1].split()[0], 16) & 0x20]
    for attempt in range(3):
        try:
            report = wait_for("the node's LED report on 065", led_report, 15.0)
            break
        except CheckFailed:
            if attempt == 2:
                raise
            # A slow program (the sanitizer build on a busy machine) polls the board late, and
            # the board's two receive buffers overflow: the report can be lost on the way, as on
            # a real bus. Sending the LEDs again (off, then on) asks the node for a new one.
            click(led)
            click(led)
    expect(True, "the node reports its LEDs: %s" % report[-1][-1])

    choose(control(view, "FormatterCombo"), "Simple LIN bus interpreter")
    show_only("400-43F", lambda i: 0x400 <= i <= 0x43F)
    rows = wait_for("gateway frames with the formatter's text",
                    lambda: [r for r in table_rows(grid, 20) if r[2] == "401" and r[-1]])
    expect(True, "gateway frame 401 reads %r" % rows[0][-1])


if __name__ == "__main__":
    sys.exit(main())
