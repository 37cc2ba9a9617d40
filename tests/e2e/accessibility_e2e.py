#!/usr/bin/python3
"""The real program's accessibility tree, read over AT-SPI as a screen reader
reads it: names, roles, states, the order of the rows, the Toggle and Press
actions with the plan file after each, the focus path across a tick, the
language of Qt's own menus, and the note's own menu opened from the keyboard.

Runs its own Xvfb, D-Bus session bus and accessibility bus; leaves nothing
running. Usage: accessibility_e2e.py <tovalo executable> <assets directory>
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PLANS = [{"text": "买牛奶"}, {"text": "交周报", "done": True}, {"text": "打电话"}]


def wait(condition, deadline=5.0):
    end = time.monotonic() + deadline
    while True:
        value = condition()
        if value or time.monotonic() > end:
            return value
        time.sleep(0.05)


def start(argv, env, stdout=subprocess.DEVNULL, pass_fds=()):
    return subprocess.Popen(argv, env=env, stdout=stdout, stderr=subprocess.DEVNULL,
                            pass_fds=pass_fds, start_new_session=True)


def end_group(process):
    """Ends the process's group: SIGTERM, then SIGKILL if the process outlives
    5 s. A group already gone (the program ended and was reaped) is no error."""
    for sig, deadline in ((signal.SIGTERM, 5), (signal.SIGKILL, None)):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=deadline)
            return
        except subprocess.TimeoutExpired:
            pass


def first_line(fd, deadline=20.0):
    text = b""
    end = time.monotonic() + deadline
    while b"\n" not in text and time.monotonic() < end:
        chunk = os.read(fd, 256)
        if not chunk:
            break
        text += chunk
    return text.decode().split("\n")[0]


class Session:
    def __init__(self):
        self.processes = []
        self.temp = tempfile.mkdtemp(prefix="tovalo-a11y-")
        self.env = dict(os.environ)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env["XDG_RUNTIME_DIR"] = os.path.join(self.temp, "runtime")
        os.mkdir(self.env["XDG_RUNTIME_DIR"], 0o700)
        # The program keeps a memory of its file's versions in the account's
        # data folder: this session's own, gone with it.
        self.env["XDG_DATA_HOME"] = os.path.join(self.temp, "data")
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.temp, "config")

        # -noreset: the bus launcher connects, sets its root window property and
        # leaves; an Xvfb that resets when its last client leaves would drop a
        # program still connecting (and the property too).
        read, write = os.pipe()
        self.processes.append(start(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                     "800x600x24", "-nolisten", "tcp", "-noreset"], self.env,
                                    pass_fds=(write,)))
        os.close(write)
        self.env["DISPLAY"] = ":" + first_line(read)
        os.close(read)

        bus = start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], self.env,
                    stdout=subprocess.PIPE)
        self.processes.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = first_line(bus.stdout.fileno())
        self.processes.append(start(["/usr/libexec/at-spi-bus-launcher",
                                     "--launch-immediately"], self.env))
        # The program and the reader both ask the launcher for the bus: start
        # neither before it answers.
        self.bus_ready = wait(self.accessibility_bus, 30)

    def accessibility_bus(self):
        reply = subprocess.run(["dbus-send", "--session", "--print-reply=literal",
                                "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                               env=self.env, capture_output=True, text=True)
        return reply.returncode == 0 and reply.stdout.strip() != ""

    def start_program(self, program, assets):
        self.app = os.path.join(self.temp, "app")
        os.mkdir(self.app)
        shutil.copy(program, self.app)
        shutil.copytree(assets, os.path.join(self.app, "assets"))
        with open(os.path.join(self.app, "plans.json"), "w", encoding="utf-8") as f:
            json.dump(PLANS, f, ensure_ascii=False)
        env = dict(self.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.log = os.path.join(self.temp, "tovalo.log")
        with open(self.log, "w") as log:
            self.program = subprocess.Popen([os.path.join(self.app, "tovalo")], env=env,
                                            stdout=subprocess.DEVNULL, stderr=log,
                                            start_new_session=True)
        self.processes.append(self.program)

    def program_state(self):
        """What the program did, for a failure's message."""
        with open(self.log, encoding="utf-8", errors="replace") as log:
            said = log.read().strip()
        code = self.program.poll()
        state = "still running" if code is None else f"ended with {code}"
        return f"the program {state}; it said: {said or 'nothing'}"

    def plans(self):
        with open(os.path.join(self.app, "plans.json"), encoding="utf-8") as f:
            return json.load(f)

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=self.env, check=True,
                       stdout=subprocess.DEVNULL)

    def close(self):
        for process in reversed(self.processes):
            end_group(process)
        shutil.rmtree(self.temp, ignore_errors=True)


failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED:", message)


def main(program, assets):
    session = Session()
    try:
        session.start_program(program, assets)
        os.environ.update(session.env)
        import pyatspi
        from gi.repository import GLib

        def application():
            for app in pyatspi.Registry.getDesktop(0):
                if app and app.name == "tovalo":
                    return app
            return None

        # Generous: on a loaded machine the accessibility bus and registry start slowly.
        expect(session.bus_ready, "the accessibility bus launcher never answered")
        app = wait(application, 30)
        if not app:
            seen = [a.name for a in pyatspi.Registry.getDesktop(0) if a]
            expect(False, "the program never showed up on the accessibility bus "
                   f"(programs there: {seen}); {session.program_state()}")
            return
        window = app[0]
        expect(window.getRoleName() == "frame" and window.name == "Tovalo",
               f"the window is a frame named Tovalo, not {window.getRoleName()} {window.name!r}")

        def everything():
            found = []

            def walk(node):
                for child in node:
                    if child:
                        found.append(child)
                        walk(child)
            walk(window)
            return found

        def find(role, name):
            for node in everything():
                if node.getRoleName() == role and node.name == name:
                    return node
            return None

        def do(node, action):
            actions = node.queryAction()
            names = [actions.getName(i) for i in range(actions.nActions)]
            expect(action in names, f"{node.name!r} offers {action}, not only {names}")
            if action in names:
                actions.doAction(names.index(action))

        # The collapsed tab: a button that opens the panel.
        tab = wait(lambda: find("push button", "最近计划"))
        expect(tab is not None, "the tab is a button named 最近计划")
        if tab:
            do(tab, "Press")
        expect(wait(lambda: find("check box", "打电话")) is not None,
               "Press on the tab brings out the panel")

        # Names, roles and states, as a table.
        expected = [
            ("text", "新计划"),
            ("push button", "新增"),
            ("push button", "清除已完成"),
            ("push button", "关闭"),
            ("check box", "买牛奶"),
            ("check box", "交周报"),
            ("push button", "删除：交周报"),
            ("label", "打电话"),
            ("scroll bar", "计划列表滚动条"),
            ("label", "2 项待做"),
        ]
        for role, name in expected:
            expect(find(role, name) is not None, f"a {role} named {name!r}")
        pictures = [n for n in everything() if n.name == "小龙虾"]
        expect(len(pictures) == 2, f"both pictures are named 小龙虾 ({len(pictures)} found)")
        close = find("push button", "关闭")
        if close:
            expect(close.description != close.name, "the close button's description repeats its name")
        done = find("check box", "交周报")
        if done:
            expect(done.getState().contains(pyatspi.STATE_CHECKED), "交周报 is checked")
        texts = [n.name for n in everything()
                 if n.getRoleName() == "label" and n.name in {p["text"] for p in PLANS}]
        expect(texts == [p["text"] for p in PLANS], f"the rows in screen order, not {texts}")

        # The Toggle action is saved and counted.
        box = find("check box", "买牛奶")
        if box:
            do(box, "Toggle")
        expect(wait(lambda: session.plans()[0].get("done") is True),
               "Toggle on 买牛奶 is saved")
        expect(wait(lambda: find("label", "1 项待做")) is not None, "the count follows the Toggle")

        # Across a tick with Space, the focus goes straight to the new check box.
        focused = []
        listener = lambda event: focused.append((event.source.getRoleName(), event.source.name)) \
            if event.detail1 else None
        pyatspi.Registry.registerEventListener(listener, "object:state-changed:focused")
        session.xdotool("search", "--onlyvisible", "--name", "^Tovalo$", "windowfocus", "--sync")
        target = find("check box", "打电话")
        if target:
            target.queryComponent().grabFocus()
        context = GLib.MainContext.default()

        def pump(seconds):
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                context.iteration(False)
                time.sleep(0.01)
        pump(0.5)
        focused.clear()
        session.xdotool("key", "space")
        expect(wait(lambda: session.plans()[2].get("done") is True), "Space on 打电话 is saved")
        pump(0.7)
        pyatspi.Registry.deregisterEventListener(listener, "object:state-changed:focused")
        expect(focused == [("check box", "打电话")],
               f"one focus change, to the new check box, not {focused}")

        # F2 on the focused check box edits its plan: the field announces itself
        # by its name; Esc ends the edit and leaves the plan and the panel as they were.
        pyatspi.Registry.registerEventListener(listener, "object:state-changed:focused")
        focused.clear()
        session.xdotool("key", "F2")
        pump(0.7)
        pyatspi.Registry.deregisterEventListener(listener, "object:state-changed:focused")
        expect(("text", "编辑计划") in focused, f"the edit field announces itself, not {focused}")
        session.xdotool("key", "Escape")
        pump(0.3)
        expect(session.plans()[2]["text"] == "打电话", "Esc keeps the plan's text")

        # After 删除 the count line offers 撤销删除, which puts the plan back in its place.
        delete = find("push button", "删除：交周报")
        if delete:
            do(delete, "Press")
        expect(wait(lambda: len(session.plans()) == 2), "删除 is saved")
        undo = wait(lambda: find("push button", "撤销删除"))
        expect(undo is not None, "the count line offers 撤销删除")
        if undo:
            do(undo, "Press")
        expect(wait(lambda: [p["text"] for p in session.plans()] == ["买牛奶", "交周报", "打电话"]),
               "撤销删除 puts the plan back in its place")

        # Qt's own texts are Chinese too: the field's context menu.
        if tab:
            do(tab, "Press")
        entry = find("text", "新计划")
        if entry:
            wait(lambda: entry.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[0] < 700)
            x, y, w, h = entry.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            session.xdotool("mousemove", str(x + w // 2), str(y + h // 2), "click", "1")
            session.xdotool("type", "abc")
            session.xdotool("click", "3")

            # A menu that opens reports its items as the keyboard moves through them.
            pyatspi.Registry.registerEventListener(listener, "object:state-changed:focused")
            focused.clear()
            pump(0.5)
            for _ in range(7):
                session.xdotool("key", "Up")
                pump(0.1)
            pump(0.5)
            pyatspi.Registry.deregisterEventListener(listener, "object:state-changed:focused")
            items = [name for role, name in focused if role == "menu item"]
            # With text in the field and nothing to paste: undo and select all are on,
            # undo in the program's word, 撤销, not Qt's 撤消.
            expect(any("全选" in item for item in items) and any("撤销" in item for item in items)
                   and not any("撤消" in item for item in items),
                   f"the context menu in Chinese, in the program's words, not {focused}")
            expect(not any("Select All" in item or "Undo" in item for item in items),
                   f"no English in the context menu: {items}")
            session.xdotool("key", "Escape")
            pump(0.3)

        # The note's own menu, from the keyboard: the tab takes the focus as an
        # assistive tool gives it, and Shift+F10 opens the menu, whose items the
        # keyboard walks through with their Chinese names. A popup menu is no
        # child of the application: a screen reader meets it through its items.
        if tab:
            actions = tab.queryAction()
            names = [actions.getName(i) for i in range(actions.nActions)]
            expect("ShowMenu" in names, f"the tab's actions open its menu: {names}")
            # The field's menu just closed: the X server's keyboard focus goes
            # back to the window as at the start (without a window manager it may
            # stay with the closed popup's place).
            session.xdotool("search", "--onlyvisible", "--name", "^Tovalo$", "windowfocus",
                            "--sync")
            tab.queryComponent().grabFocus()
            expect(wait(lambda: tab.getState().contains(pyatspi.STATE_FOCUSED)),
                   "the tab takes the keyboard")
            pump(0.3)
            seen = []

            def menu_listener(event):
                if event.detail1:
                    parent = event.source.parent
                    seen.append((event.source.getRoleName(), event.source.name,
                                 parent.getRoleName() if parent else "",
                                 parent.name if parent else ""))
            pyatspi.Registry.registerEventListener(menu_listener, "object:state-changed:focused")
            session.xdotool("key", "shift+F10")
            wanted = {"开机时自动启动", "打开计划所在文件夹", "退出"}
            # Round the menu until every item has been reached, however slowly it opens.
            end = time.monotonic() + 10
            while time.monotonic() < end and not wanted <= {name for _, name, _, _ in seen}:
                pump(0.2)
                session.xdotool("key", "Down")
            pump(0.3)
            pyatspi.Registry.deregisterEventListener(menu_listener,
                                                     "object:state-changed:focused")
            items = [name for role, name, _, _ in seen if "menu item" in role]
            expect(wanted <= set(items), f"the menu's items by their names, not {seen}")
            menus = {(parent_role, parent) for role, _, parent_role, parent in seen
                     if "menu item" in role}
            expect(len(menus) == 1 and next(iter(menus))[1] == "便签菜单"
                   and "menu" in next(iter(menus))[0],
                   f"the items are in a menu named 便签菜单, not {menus}")
            session.xdotool("key", "Escape")
    finally:
        session.close()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(2)
    main(sys.argv[1], sys.argv[2])
    print("ok" if not failures else f"{len(failures)} failed")
    sys.exit(1 if failures else 0)
