"""A private desktop for driving the real Phonodex program from outside.

A Session starts, inside one temporary folder of its own, an X server (Xvfb on a free display,
with its own authorization cookie), the openbox window manager, a D-Bus session bus and the
accessibility bus, and then the phonodex executable in a fresh current directory. Tests drive
the program only as a user does, through the X server and the window manager (xdotool, wmctrl,
xwininfo, import), and read what it shows through AT-SPI, as a screen reader would.
A WaylandSession does the same on a Wayland compositor, through AT-SPI alone.

The desktop around them (the `desktop` argument of both classes; by default the environment
variable PHONODEX_E2E_DESKTOP, else "bare"):

- "bare": no desktop named. Session: Xvfb with openbox; WaylandSession: a headless weston.
- "gnome": GNOME as Debian 12 installs it: a headless mutter 43 (its Wayland socket and
  XWayland in the session's runtime folder, a 1024x768 virtual monitor), XDG_CURRENT_DESKTOP
  =GNOME and XDG_SESSION_TYPE=wayland, so that Qt loads its GTK 3 platform theme.
  WaylandSession runs the program natively on Wayland there; Session runs it through
  XWayland (QT_QPA_PLATFORM=xcb, mutter's DISPLAY and cookie; WAYLAND_DISPLAY set too, as
  on the desktop) and drives it through XWayland with the same X tools, mutter being the
  window manager.
- "gnome-x11": Session on Xvfb with openbox as "bare", with XDG_CURRENT_DESKTOP=GNOME and
  XDG_SESSION_TYPE=x11 (GNOME's name on a plain X server); WaylandSession as "gnome".

Where mutter or XWayland is missing, or mutter cannot start on the machine, start() raises
unittest.SkipTest with the reason. Any test runs under GNOME unchanged:
PHONODEX_E2E_DESKTOP=gnome /usr/bin/python3 tests/e2e/test_keyboard.py --phonodex ... (or
the environment of ctest), or with `desktop = "gnome"` on its SessionTest class.
On the GNOME desktop key(), key_held() and type() go through mutter's own keyboard (its
remote desktop interface), so that mutter's keys (Alt+F4) act and a WaylandSession takes keys
too; clicks stay with the X server. Session.uses_gtk_theme() tells whether the program has
loaded Qt's GTK theme, which a test under GNOME should check; kill_x_server() (XWayland on
GNOME) and kill_compositor() (mutter or weston) take the display away.

Every wait is bounded and polls its condition; nothing waits for a fixed time. When the session
ends, every process it started is ended by its own process id, files made immutable are made
mutable again, and the folder is removed unless the test failed.
"""

import ctypes
import glob
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

CATALOGUE = "liste_cd.txt"
_OWNER = "owner.pid"  # in a session folder: the test process that made it
_IMMUTABLE = "immutable.list"  # in a session folder: the files it made immutable
DEFAULT_TIMEOUT = 20.0
# The program's first window after a launch: a cold start beside many other sessions on a
# loaded machine (libraries read from the disk, the accessibility bus answering late) has
# been seen to need more than DEFAULT_TIMEOUT.
STARTUP_TIMEOUT = 60.0
POLL = 0.05
_SIGNAL_AT_PARENT_DEATH = 1  # prctl(PR_SET_PDEATHSIG)

DESKTOP_VARIABLE = "PHONODEX_E2E_DESKTOP"
BARE = "bare"
GNOME = "gnome"
GNOME_X11 = "gnome-x11"
DESKTOPS = (BARE, GNOME, GNOME_X11)
MUTTER_SCREEN = "1024x768"
_MUTTER_SOCKET = "wayland-phonodex"
# mutter's line once XWayland runs: "Using public X11 display :4, (using :5 for managed ...)"
_MUTTER_X_DISPLAYS = re.compile(r"Using public X11 display (:\d+), \(using (:\d+)")


class SessionError(AssertionError):
    """A condition that the session waited for did not come, or a tool failed."""


def desktop_from_environment():
    """The desktop that PHONODEX_E2E_DESKTOP names, "bare" when it is unset or empty.
    Raises SessionError for a name not in DESKTOPS."""
    desktop = os.environ.get(DESKTOP_VARIABLE) or BARE
    if desktop not in DESKTOPS:
        raise SessionError(f"{DESKTOP_VARIABLE}={desktop!r}: not one of {', '.join(DESKTOPS)}")
    return desktop


def wait_until(condition, what, timeout=DEFAULT_TIMEOUT):
    """Polls condition() until it returns a true value and returns that value.

    Raises SessionError naming `what` when `timeout` seconds pass first."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise SessionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(POLL)


def entry_line(artist, album, year, code):
    """The catalogue line of one album, as the program writes it: artist in 20 characters,
    album in 30, the year and the media code, separated by semicolons. Returns bytes."""
    text = f"{artist[:20]:<20};{album[:30]:<30};{year};{code}"
    return text.encode("cp1252")


def file_bytes(*lines):
    """The bytes of a catalogue file holding `lines`, each followed by CR LF."""
    return b"".join(line + b"\r\n" for line in lines)


def _release_abandoned_files(work_root):
    # A test process killed from outside leaves immutable files behind, which nothing could
    # delete; the next session makes them mutable again.
    for name in os.listdir(work_root):
        folder = os.path.join(work_root, name)
        try:
            with open(os.path.join(folder, _OWNER)) as f:
                owner = int(f.read())
            with open(os.path.join(folder, _IMMUTABLE)) as f:
                paths = f.read().split("\n")
        except (OSError, ValueError):
            continue
        if not _is_gone(owner):
            continue
        for path in filter(None, paths):
            subprocess.run(["chattr", "-i", path], capture_output=True, check=False)
        os.remove(os.path.join(folder, _IMMUTABLE))


def _die_with_parent():
    # Children end with the test process even when it is killed without a chance to clean up.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(_SIGNAL_AT_PARENT_DEATH, signal.SIGTERM)


class Window:
    """A top-level window as the window manager lists it."""

    def __init__(self, fields):
        self.id = int(fields[0], 16)
        self.pid = int(fields[2])
        self.x, self.y, self.width, self.height = (int(v) for v in fields[3:7])
        self.title = fields[8] if len(fields) > 8 else ""

    @property
    def hex_id(self):
        return f"0x{self.id:08x}"

    def __repr__(self):
        return f"Window({self.hex_id}, {self.title!r})"


class Session:
    """One private desktop and at most one run of the program in it."""

    def __init__(self, phonodex, work_root, screenshot_dir, name, desktop=None):
        self.desktop = desktop or desktop_from_environment()
        if self.desktop not in DESKTOPS:
            raise SessionError(f"no desktop {self.desktop!r}: one of {', '.join(DESKTOPS)}")
        self.phonodex = os.path.abspath(phonodex)
        self.screenshot_dir = screenshot_dir
        self.name = name
        os.makedirs(work_root, exist_ok=True)
        os.makedirs(screenshot_dir, exist_ok=True)
        _release_abandoned_files(work_root)
        self.root = tempfile.mkdtemp(prefix=name + ".", dir=os.path.abspath(work_root))
        with open(os.path.join(self.root, _OWNER), "w") as f:
            f.write(str(os.getpid()))
        self.cwd = os.path.join(self.root, "cwd")
        self.catalogue = os.path.join(self.cwd, CATALOGUE)
        self.home = os.path.join(self.root, "home")
        # The buses put their sockets in the runtime folder, whose path must stay within the
        # 108 bytes of a socket address wherever the build tree lies: a short folder of its
        # own in the system's temporary folder (mkdtemp makes it 0700).
        self.runtime = tempfile.mkdtemp(prefix="phonodex-e2e-")
        for folder in (self.cwd, self.home):
            os.makedirs(folder)
        self._processes = []  # (name, Popen), in start order
        self._first_window_seen = False
        self._immutable = []
        self._a11y_bus = None
        self.program = None
        self.program_name = "phonodex"
        self.env = None
        # What the program's environment gets beyond the session's (launch()).
        self.program_env = {}
        self._mutter = None  # the Popen of mutter, on the GNOME desktop
        self._xwayland_pid = None
        self._mutter_displays = ()
        self._keyboard = None  # mutter's remote keyboard, once a key was pressed
        self._atspi = None

    # ----- the desktop ------------------------------------------------------------------

    def start(self):
        """Starts the desktop: the X server and the window manager (Xvfb with openbox, or
        mutter with its XWayland on the GNOME desktop), the session bus and the
        accessibility bus. Raises SessionError when one of them does not come up, and
        unittest.SkipTest when mutter cannot run on this machine."""
        if self.desktop == GNOME:
            self._start_gnome()
            # The program runs on X through XWayland, as a user who chose X does on GNOME.
            self.program_env["QT_QPA_PLATFORM"] = "xcb"
            self._enter_buses(("DISPLAY", "XAUTHORITY"))
            return self
        self._start_x_server()
        if self.desktop == GNOME_X11:
            self.env.update(XDG_CURRENT_DESKTOP="GNOME", XDG_SESSION_TYPE="x11")
        self._start("openbox", ["openbox", "--sm-disable"])
        wait_until(lambda: self._run(["wmctrl", "-m"], check=False).returncode == 0,
                   "the window manager")
        self._start_buses(("DISPLAY", "XAUTHORITY"))
        return self

    def _start_buses(self, display_keys):
        # The session bus and the accessibility bus; the accessibility library of this
        # process reads the display's variables and the session bus when it first connects.
        self._start_session_bus()
        self._start_a11y_bus()
        self._enter_buses(display_keys)

    def _start_a11y_bus(self):
        self._start("at-spi-bus-launcher",
                    ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        self._a11y_bus = wait_until(self._query_a11y_bus, "the accessibility bus")

    def _enter_buses(self, display_keys):
        for key in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"):
            os.environ.pop(key, None)
        for key in display_keys + ("DBUS_SESSION_BUS_ADDRESS",):
            os.environ[key] = self.env[key]
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        if self._mutter is not None:
            # mutter's XWayland gets the bus's address on its root window only later.
            os.environ["AT_SPI_BUS_ADDRESS"] = self._a11y_bus

    def _start_gnome(self):
        # The buses first: mutter asks the session bus for the accessibility bus when its
        # XWayland starts, and would otherwise have the bus start a second one.
        for tool in ("mutter", "Xwayland"):
            if not shutil.which(tool):
                raise unittest.SkipTest(f"no GNOME desktop here: {tool} is not installed "
                                        "(scripts/setup.sh test installs it)")
        self.env = self._base_env()
        self.env.update(XDG_CURRENT_DESKTOP="GNOME", XDG_SESSION_TYPE="wayland")
        self._start_session_bus()
        self._start_a11y_bus()
        self._mutter = self._start("mutter", [
            "mutter", "--headless", "--wayland", "--sm-disable",
            "--virtual-monitor", MUTTER_SCREEN, "--wayland-display=" + _MUTTER_SOCKET])
        log = os.path.join(self.root, "mutter.err")

        def ready():
            if self._mutter.poll() is not None:
                with open(log, errors="replace") as f:
                    said = " / ".join(f.read().strip().splitlines()[-3:])
                raise unittest.SkipTest(f"mutter cannot start here (exit code "
                                        f"{self._mutter.returncode}): {said}")
            with open(log, errors="replace") as f:
                found = _MUTTER_X_DISPLAYS.search(f.read())
            socket = os.path.join(self.runtime, _MUTTER_SOCKET)
            return found if found and os.path.exists(socket) else None
        found = wait_until(ready, "mutter's Wayland socket and XWayland", STARTUP_TIMEOUT)
        self._mutter_displays = found.groups()
        cookies = glob.glob(os.path.join(self.runtime, ".mutter-Xwaylandauth.*"))
        if len(cookies) != 1:
            raise SessionError(f"mutter's XWayland cookie: found {cookies}")
        self.env.update(WAYLAND_DISPLAY=_MUTTER_SOCKET, DISPLAY=self._mutter_displays[0],
                        XAUTHORITY=cookies[0])
        self._xwayland_pid = wait_until(
            lambda: next((pid for pid in self._children(self._mutter.pid)
                          if _command_name(pid) == "Xwayland"), None), "mutter's XWayland")
        wait_until(lambda: self._run(["xprop", "-root", "-len", "0", "_NET_SUPPORTED"],
                                     check=False).returncode == 0, "XWayland to answer")
        # mutter drops the first key of a new remote keyboard: that one is a Shift, long
        # before the program starts.
        self._mutter_keyboard().chord("shift")

    def uses_gtk_theme(self):
        """True when the running program has loaded Qt's GTK 3 platform theme (and so
        GDK), as Qt does where XDG_CURRENT_DESKTOP names GNOME."""
        with open(f"/proc/{self.program.pid}/maps") as f:
            return "libqgtk3" in f.read()

    def kill_compositor(self):
        """Kills mutter, the GNOME desktop's compositor and window manager (its XWayland
        goes with it), as when the compositor dies under the program."""
        if self._mutter is None:
            raise SessionError("no compositor on this desktop")
        _kill_and_wait(self._mutter.pid)

    def _base_env(self):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
            "XDG_RUNTIME_DIR": self.runtime,
            "LANG": "C.UTF-8",
            "TMPDIR": self.root,
        }
        # A desktop named by the test (XDG_CURRENT_DESKTOP=GNOME loads Qt's GTK 3 theme).
        for key in ("XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORMTHEME"):
            if os.environ.get(key):
                env[key] = os.environ[key]
        return env

    def _start_x_server(self):
        cookie = os.urandom(16).hex()
        server_auth = os.path.join(self.root, "xauth.server")
        client_auth = os.path.join(self.root, "xauth")
        self.env = self._base_env()
        # The server takes every cookie of its file, whatever display the entry names.
        self._run(["xauth", "-q", "-f", server_auth, "add", ":0", ".", cookie])
        read_end, write_end = os.pipe()
        try:
            self._start("Xvfb", ["Xvfb", "-displayfd", str(write_end), "-auth", server_auth,
                                 "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
                                 "-noreset"], pass_fds=(write_end,))
            os.close(write_end)
            write_end = -1
            number = b""
            end = time.monotonic() + DEFAULT_TIMEOUT
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], max(0.0, end - time.monotonic()))
                if not ready:
                    raise SessionError("Xvfb did not report its display")
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise SessionError("Xvfb ended before reporting its display")
                number += chunk
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)
        self.display = ":" + number.decode().strip()
        self._run(["xauth", "-q", "-f", client_auth, "add", self.display, ".", cookie])
        self.env["DISPLAY"] = self.display
        self.env["XAUTHORITY"] = client_auth

    def _start_session_bus(self):
        if "DBUS_SESSION_BUS_ADDRESS" in self.env:
            return
        bus = self._start("dbus-daemon",
                          ["dbus-daemon", "--session", "--nofork", "--nosyslog",
                           "--address=unix:path=" + os.path.join(self.runtime, "bus"),
                           "--print-address=1"], stdout=subprocess.PIPE)
        ready, _, _ = select.select([bus.stdout], [], [], DEFAULT_TIMEOUT)
        if not ready:
            raise SessionError("the session bus did not report its address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()

    def a11y_bus_address(self):
        """The address of the session's accessibility bus."""
        return self._a11y_bus

    def _query_a11y_bus(self):
        result = self._run(["dbus-send", "--session", "--print-reply=literal",
                            "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                           check=False)
        return result.stdout.strip() if result.returncode == 0 else None

    def _start(self, name, command, stdout=None, **kwargs):
        # Output goes to <name>.out and <name>.err in the session folder.
        with open(os.path.join(self.root, name + ".out"), "wb") as out, \
                open(os.path.join(self.root, name + ".err"), "wb") as err:
            process = subprocess.Popen(command, env=kwargs.pop("env", self.env),
                                       cwd=kwargs.pop("cwd", self.root),
                                       stdin=subprocess.DEVNULL, stdout=stdout or out,
                                       stderr=err, preexec_fn=_die_with_parent, **kwargs)
        self._processes.append((name, process))
        return process

    def _run(self, command, check=True, timeout=10):
        result = subprocess.run(command, env=self.env, capture_output=True, encoding="utf-8",
                                errors="replace", timeout=timeout)
        if check and result.returncode != 0:
            raise SessionError(f"{command[0]} failed ({result.returncode}): {result.stderr}")
        return result

    # ----- the program ------------------------------------------------------------------

    def launch(self, catalogue=None, name="phonodex"):
        """Writes liste_cd.txt with the bytes `catalogue` (none when None) into the fresh
        current directory and starts the program there with accessibility on. `name` names
        its output files; a second copy of the program needs a name of its own. From then on
        the session's program is this one."""
        if catalogue is not None:
            with open(self.catalogue, "wb") as f:
                f.write(catalogue)
        env = dict(self.env)
        # Qt finds the accessibility bus through the session bus; with AT_SPI_BUS_ADDRESS set
        # it stays invisible to screen readers.
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env.update(self.program_env)
        self.program = self._start(name, [self.phonodex], env=env, cwd=self.cwd)
        self.program_name = name
        self._first_window_seen = False
        return self.program

    def kill_x_server(self):
        """Kills the session's X server (XWayland on the GNOME desktop, after which mutter
        ends too), as when the display goes away under the program."""
        if self._xwayland_pid is not None:
            _kill_and_wait(self._xwayland_pid)
            return
        for name, process in self._processes:
            if name == "Xvfb" and process.poll() is None:
                process.kill()
                process.wait(5)

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the program to end and returns its exit code."""
        try:
            return self.program.wait(timeout)
        except subprocess.TimeoutExpired:
            raise SessionError(f"the program did not end within {timeout:.0f} s") from None

    def terminate(self):
        """Sends SIGTERM to the program."""
        self.program.send_signal(signal.SIGTERM)

    def program_output(self):
        """What the program wrote to its standard output and error, as text."""
        texts = []
        for suffix in ("out", "err"):
            with open(os.path.join(self.root, self.program_name + "." + suffix), "rb") as f:
                texts.append(f.read().decode("utf-8", "replace"))
        return "".join(texts)

    def read_catalogue(self):
        """The bytes of liste_cd.txt, or None when there is no such file."""
        try:
            with open(self.catalogue, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def make_read_only(self, path):
        """Makes a file that the program may not write: immutable (chattr +i) until the
        session ends when the tests run as root, whom plain modes do not stop; read-only by
        its mode otherwise."""
        if os.geteuid() != 0:
            os.chmod(path, 0o444)
            return
        # Noted first, so that a later session can release it if this one is killed.
        with open(os.path.join(self.root, _IMMUTABLE), "a") as f:
            f.write(path + "\n")
        self._immutable.append(path)
        result = self._run(["chattr", "+i", path], check=False)
        if result.returncode != 0:
            raise SessionError(f"chattr +i failed: {result.stderr.strip()}; the build tree "
                               "must lie on a file system with immutable files (ext4, xfs)")

    # ----- windows, through the window manager --------------------------------------------

    def windows(self):
        """The program's top-level windows that the window manager manages now."""
        if self.program is None:
            return []
        result = self._run(["wmctrl", "-l", "-p", "-G"], check=False)
        found = []
        for line in result.stdout.splitlines():
            fields = line.split(None, 8)
            if len(fields) >= 8 and fields[2] == str(self.program.pid):
                found.append(Window(fields))
        return found

    def window(self, title):
        """The program's managed window with this title, or None."""
        for window in self.windows():
            if window.title == title:
                return window
        return None

    def wait_window(self, title, timeout=None):
        """Waits for a managed, viewable window with this title and returns it; the first
        window after a launch is given STARTUP_TIMEOUT, any other DEFAULT_TIMEOUT."""
        if timeout is None:
            timeout = DEFAULT_TIMEOUT if self._first_window_seen else STARTUP_TIMEOUT

        def shown():
            window = self.window(title)
            return window if window and self.is_viewable(window) else None
        window = wait_until(shown, f"the window {title!r} (have {self.windows()})", timeout)
        self._first_window_seen = True
        return window

    def program_state(self):
        """What the program is doing, for a failure report: its exit code, or its process
        state and the kernel function it waits in, with the stacks of its threads when gdb
        is at hand."""
        if self.program is None:
            return "not started"
        code = self.program.poll()
        if code is not None:
            return f"ended with exit code {code}"
        lines = []
        for name in ("status", "wchan"):
            try:
                with open(f"/proc/{self.program.pid}/{name}") as f:
                    text = f.read()
            except OSError:
                continue
            if name == "status":
                text = "".join(line for line in text.splitlines(True)
                               if line.startswith(("State:", "Threads:")))
            lines.append(f"{name}: {text.strip()}")
        if shutil.which("gdb"):
            try:
                result = subprocess.run(["gdb", "-batch", "-p", str(self.program.pid),
                                         "-ex", "thread apply all bt 25"],
                                        capture_output=True, text=True, timeout=30)
                lines.append(result.stdout.strip())
            except subprocess.TimeoutExpired:
                lines.append("gdb took too long")
        return "\n".join(lines)

    def wait_gone(self, window, timeout=DEFAULT_TIMEOUT):
        """Waits until the window manager no longer lists the window."""
        wait_until(lambda: all(w.id != window.id for w in self.windows()),
                   f"{window} to disappear", timeout)

    def _xwininfo(self, window):
        result = self._run(["xwininfo", "-id", str(window.id)], check=False)
        info = {}
        for line in result.stdout.splitlines():
            key, sep, value = line.strip().partition(":")
            if sep:
                info[key.strip()] = value.strip()
        return info

    def screen_size(self):
        """The width and height of the X screen, in pixels."""
        result = self._run(["xwininfo", "-root"])
        sizes = dict(re.findall(r"^\s*(Width|Height): (\d+)$", result.stdout, re.M))
        return int(sizes["Width"]), int(sizes["Height"])

    def is_viewable(self, window):
        return self._xwininfo(window).get("Map State") == "IsViewable"

    def client_geometry(self, window):
        """The client area of the window on the screen: (left, top, width, height)."""
        info = self._xwininfo(window)
        return tuple(int(info[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                            "Width", "Height"))

    def title_bar_functions(self, window):
        """What the program asks the window manager to offer for the window (Motif hints):
        a subset of {"minimize", "maximize", "close"}."""
        result = self._run(["xprop", "-id", window.hex_id, "_MOTIF_WM_HINTS"], check=False)
        _, _, values = result.stdout.partition("=")
        words = [int(v, 16) for v in values.replace(",", " ").split()]
        bits = {"minimize": 0x8, "maximize": 0x10, "close": 0x20}
        if len(words) < 2 or not words[0] & 0x1:
            return set(bits)  # no functions given: the window manager offers them all
        functions = words[1]
        if functions & 0x1:  # "all functions but the ones named"
            return {name for name, bit in bits.items() if not functions & bit}
        return {name for name, bit in bits.items() if functions & bit}

    def transient_for(self, window):
        """The id of the window that `window` belongs to (WM_TRANSIENT_FOR), or None."""
        result = self._run(["xprop", "-id", window.hex_id, "WM_TRANSIENT_FOR"], check=False)
        _, _, value = result.stdout.partition("#")
        try:
            return int(value.strip(), 16)
        except ValueError:
            return None

    def size_limits(self, window):
        """The window's smallest and largest client sizes as its size hints give them:
        ((width, height), (width, height)), None where a limit is not given."""
        result = self._run(["xprop", "-id", window.hex_id, "WM_NORMAL_HINTS"], check=False)
        limits = {}
        for line in result.stdout.splitlines():
            key, _, value = line.strip().partition(":")
            if key.endswith(("minimum size", "maximum size")):
                width, _, height = value.strip().partition(" by ")
                limits[key.split()[-2]] = (int(width), int(height))
        return limits.get("minimum"), limits.get("maximum")

    def window_properties(self, window, *names):
        """The window's X properties of these names, as xprop prints them:
        {"NAME(TYPE)": "value"}; a property that is not set is left out."""
        result = self._run(["xprop", "-id", window.hex_id, *names], check=False)
        return dict(line.split(" = ", 1) for line in result.stdout.splitlines() if " = " in line)

    def active_window_id(self):
        result = self._run(["xdotool", "getactivewindow"], check=False)
        return int(result.stdout) if result.returncode == 0 and result.stdout.strip() else None

    def activate(self, window):
        """Asks the window manager to make the window active and waits until it is."""
        def active():
            if self.active_window_id() == window.id:
                return True
            self._run(["wmctrl", "-i", "-a", window.hex_id], check=False)
            return False
        wait_until(active, f"{window} to become active")

    def close(self, window):
        """Closes the window as a user does: a close request through the window manager."""
        self._run(["wmctrl", "-i", "-c", window.hex_id])

    def screenshot(self, window, name, frame=False):
        """Saves a PNG of the window's client area, or of the whole window with the frame
        that the window manager draws around it, as <name>.png in the screenshot folder;
        returns its path."""
        path = os.path.join(self.screenshot_dir, name + ".png")
        self._run(["import"] + (["-frame"] if frame else []) + ["-window", window.hex_id, path],
                  timeout=30)
        with open(path, "rb") as f:
            if f.read(8) != b"\x89PNG\r\n\x1a\n":
                raise SessionError(f"{path} is not a PNG file")
        return path

    def screenshot_screen(self, path):
        """Saves a PNG of the whole screen at `path`."""
        self._run(["import", "-window", "root", path], timeout=30)

    # ----- input, through the X server -----------------------------------------------------

    def key(self, *keys):
        """Presses keys (xdotool names: Return, Escape, ctrl+a) on the focused window. On the
        GNOME desktop they go through mutter's keyboard, as a user's do, so that mutter's
        own keys (Alt+F4) act too; elsewhere through the X server (XTEST)."""
        if self._mutter is not None:
            for chord in keys:
                self._mutter_keyboard().chord(chord)
            return
        self._run(["xdotool", "key", "--clearmodifiers", *keys])

    def key_held(self, chord, seconds=0.3):
        """Presses the keys of `chord` ("ctrl+Left") one after the other, holds them
        `seconds` and releases them in reverse order, as a hand does: a screen reader that
        reads the program's reaction to the key then still sees the modifiers down."""
        if self._mutter is not None:
            self._mutter_keyboard().chord(chord, seconds)
            return
        keys = chord.split("+")
        command = ["xdotool"]
        for key in keys:
            command += ["keydown", key]
        command += ["sleep", str(seconds)]
        for key in reversed(keys):
            command += ["keyup", key]
        self._run(command)

    def type(self, text):
        """Types ASCII text into the focused control."""
        if not text.isascii():
            raise ValueError("type ASCII only: xdotool may drop repeated accented letters")
        if self._mutter is not None:
            keyboard = self._mutter_keyboard()
            for character in text:
                keyboard.press(ord(character), True)  # a printable ASCII keysym is its code
                keyboard.press(ord(character), False)
            return
        self._run(["xdotool", "type", "--clearmodifiers", "--delay", "15", "--", text])

    def _mutter_keyboard(self):
        if self._keyboard is None:
            self._keyboard = _MutterKeyboard(self.env["DBUS_SESSION_BUS_ADDRESS"])
        return self._keyboard

    def click(self, x, y):
        """A click of the primary button at a screen position."""
        self._run(["xdotool", "mousemove", "--sync", str(int(x)), str(int(y)), "click", "1"])

    # ----- reading, through the accessibility bus -----------------------------------------

    @property
    def atspi(self):
        if self._atspi is None:
            import pyatspi  # only once the session's buses are in the environment
            from gi.repository import Atspi
            self._atspi = pyatspi
            self._cache_none = Atspi.Cache.NONE
        return self._atspi

    def application(self, timeout=DEFAULT_TIMEOUT):
        """The program's accessible application object: Qt's. Under Qt's GTK theme, GTK's
        accessibility bridge puts a second, empty one of the same process on the bus."""
        def find():
            desktop = self.atspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if (app is not None and app.get_process_id() == self.program.pid
                            and app.get_toolkit_name() == "Qt"):
                        # Every read goes to the program: nothing here listens to the change
                        # events that would keep a cache up to date.
                        app.set_cache_mask(self._cache_none)
                        return app
                except Exception:
                    continue
            return None
        return wait_until(find, "the program on the accessibility bus", timeout)

    def accessible_window(self, title, timeout=DEFAULT_TIMEOUT):
        """The accessible frame or dialog of a shown top-level window with this title."""
        def find():
            app = self.application()
            for i in range(app.childCount):
                child = app.getChildAtIndex(i)
                try:
                    if child is not None and child.name == title and self.showing(child):
                        return child
                except Exception:
                    continue
            return None
        return wait_until(find, f"the accessible window {title!r}", timeout)

    def showing(self, accessible):
        return accessible.getState().contains(self.atspi.STATE_SHOWING)

    def descendants(self, root):
        """Every accessible below root, depth first, in the order of their controls."""
        stack = [root]
        while stack:
            node = stack.pop()
            try:
                children = [node.getChildAtIndex(i) for i in range(node.childCount)]
            except Exception:
                children = []
            for child in reversed(children):
                if child is not None:
                    stack.append(child)
            if node is not root:
                yield node

    def find(self, root, role=None, name=None, description=None, showing=True):
        """The accessibles below root that have the role name ("push button"), name and
        description (the hint) given; None matches anything."""
        found = []
        for node in self.descendants(root):
            try:
                if role is not None and node.getRoleName() != role:
                    continue
                if name is not None and node.name != name:
                    continue
                if description is not None and node.description != description:
                    continue
                if showing and not self.showing(node):
                    continue
            except Exception:
                continue
            found.append(node)
        return found

    def find_one(self, root, timeout=DEFAULT_TIMEOUT, **criteria):
        """The one accessible below root that meets the criteria of find(); waits for it."""
        def single():
            found = self.find(root, **criteria)
            return found[0] if len(found) == 1 else None
        return wait_until(single, f"one accessible with {criteria}", timeout)

    def text(self, accessible):
        """The text a screen reader reads in the control: its editable or shown text, or
        its name."""
        try:
            text = accessible.queryText()
            return text.getText(0, text.characterCount)
        except NotImplementedError:
            return accessible.name

    def texts(self, root, role):
        """The texts of every shown control of that role below root, in order."""
        return [self.text(node) for node in self.find(root, role=role)]

    def centre(self, accessible):
        """The screen position of the middle of the control."""
        box = accessible.queryComponent().getExtents(self.atspi.DESKTOP_COORDS)
        return box.x + box.width // 2, box.y + box.height // 2

    def extents(self, accessible):
        box = accessible.queryComponent().getExtents(self.atspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    def click_on(self, accessible):
        """Clicks the middle of the control with the mouse."""
        self.click(*self.centre(accessible))

    def wait_text(self, accessible, expected, timeout=DEFAULT_TIMEOUT):
        """Waits until the control's text is `expected`."""
        wait_until(lambda: self.text(accessible) == expected,
                   f"the text {expected!r} (have {self.text(accessible)!r})", timeout)

    # ----- the end ----------------------------------------------------------------------

    def stop(self, keep=False):
        """Ends every process of the session by its own id, newest first, makes immutable
        files mutable again and removes the folder unless `keep`."""
        if self._keyboard is not None:
            self._keyboard.close()
            self._keyboard = None
        registry = self._registry_pid()
        if registry:
            self._end_pid(registry)
        if self._xwayland_pid is not None:
            # No longer mutter's child once mutter has gone.
            self._end_pid(self._xwayland_pid)
        for _, process in reversed(self._processes):
            for child in self._children(process.pid):
                self._end_pid(child)
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(5)
            for stream in (process.stdout, process.stderr):
                if stream:
                    stream.close()
        self._processes.clear()
        self._release_mutter_displays()
        for path in self._immutable:
            subprocess.run(["chattr", "-i", path], capture_output=True, check=False)
        self._immutable.clear()
        try:
            os.remove(os.path.join(self.root, _IMMUTABLE))
        except FileNotFoundError:
            pass
        shutil.rmtree(self.runtime, ignore_errors=True)
        if not keep:
            shutil.rmtree(self.root, ignore_errors=True)

    def _release_mutter_displays(self):
        # A killed mutter leaves the lock files and sockets of its X displays behind.
        for display in self._mutter_displays:
            number = display.lstrip(":")
            lock = f"/tmp/.X{number}-lock"
            try:
                with open(lock) as f:
                    owner = int(f.read().strip() or 0)
            except (OSError, ValueError):
                continue
            if owner == self._mutter.pid and _is_gone(owner):
                for path in (lock, f"/tmp/.X11-unix/X{number}"):
                    try:
                        os.remove(path)
                    except OSError:
                        pass
        self._mutter_displays = ()

    def _registry_pid(self):
        # The registry daemon is started by the accessibility bus, not by the session.
        if not self._a11y_bus:
            return None
        result = subprocess.run(
            ["dbus-send", "--bus=" + self._a11y_bus, "--print-reply=literal",
             "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.GetConnectionUnixProcessID",
             "string:org.a11y.atspi.Registry"],
            capture_output=True, text=True, timeout=10, check=False)
        words = result.stdout.split()
        return int(words[-1]) if result.returncode == 0 and words else None

    @staticmethod
    def _children(pid):
        children = []
        try:
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/children") as f:
                    children += [int(c) for c in f.read().split()]
        except OSError:
            pass
        return children

    @staticmethod
    def _end_pid(pid):
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            return
        end = time.monotonic() + 5
        while time.monotonic() < end:
            if _is_gone(pid):
                return
            time.sleep(POLL)
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


class _MutterKeyboard:
    """Key presses put into mutter as its own input, through its remote desktop interface
    (org.gnome.Mutter.RemoteDesktop, which a remote desktop server uses): mutter hands them
    to the focused window, Wayland or X, and acts on its own keys. The session lives as long
    as this process's connection to the session bus."""

    _SERVICE = "org.gnome.Mutter.RemoteDesktop"
    _ALIASES = {"ctrl": "Control_L", "alt": "Alt_L", "shift": "Shift_L", "super": "Super_L",
                "meta": "Meta_L"}

    def __init__(self, bus_address):
        from gi.repository import Gio, GLib
        self._variant = GLib.Variant
        self._bus = Gio.DBusConnection.new_for_address_sync(
            bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self._call_flags = Gio.DBusCallFlags.NONE
        self._path = self._call("/org/gnome/Mutter/RemoteDesktop", "", "CreateSession").unpack()[0]
        self._call(self._path, ".Session", "Start")
        xkb = ctypes.CDLL("libxkbcommon.so.0")
        self._keysym_from_name = xkb.xkb_keysym_from_name
        self._keysym_from_name.restype = ctypes.c_uint32
        self._keysym_from_name.argtypes = [ctypes.c_char_p, ctypes.c_int]

    def _call(self, path, interface, method, arguments=None):
        try:
            return self._bus.call_sync(self._SERVICE, path, self._SERVICE + interface, method,
                                       arguments, None, self._call_flags, 10000, None)
        except Exception as error:
            raise SessionError(f"mutter's remote keyboard: {method} failed: {error}") from None

    def keysym(self, name):
        """The X keysym of an xdotool key name ("Return", "ctrl", "a"). Raises SessionError
        for a name that names no key."""
        keysym = self._keysym_from_name(self._ALIASES.get(name, name).encode(), 0)
        if keysym == 0:
            raise SessionError(f"no key named {name!r}")
        return keysym

    def press(self, keysym, down):
        self._call(self._path, ".Session", "NotifyKeyboardKeysym",
                   self._variant("(ub)", (keysym, down)))

    def chord(self, chord, seconds=0.0):
        """Presses the keys of `chord` ("alt+F4") in order, holds them `seconds` and
        releases them in reverse order."""
        keysyms = [self.keysym(name) for name in chord.split("+")]
        for keysym in keysyms:
            self.press(keysym, True)
        if seconds:
            time.sleep(seconds)
        for keysym in reversed(keysyms):
            self.press(keysym, False)

    def close(self):
        try:
            self._call(self._path, ".Session", "Stop")
        except SessionError:
            pass  # mutter has gone: so has the session
        self._bus.close_sync(None)


def _command_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return None


def _kill_and_wait(pid, timeout=5):
    """Sends SIGKILL to the process and waits until it has gone."""
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        return
    wait_until(lambda: _is_gone(pid), f"process {pid} to end", timeout)


def _is_gone(pid):
    # A process that has ended but is not reaped yet (a zombie) counts as gone.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


class WaylandSession(Session):
    """A private Wayland desktop: a headless weston compositor in the session's own runtime
    folder, the session bus and the accessibility bus, and the program started there on
    Wayland (no DISPLAY: it picks Wayland through WAYLAND_DISPLAY). On the GNOME desktops,
    mutter instead, with DISPLAY set to its XWayland as on GNOME: the program still picks
    Wayland.

    Wayland lets no client list, read or drive another's windows, so everything goes
    through the accessibility bus: windows are the program's accessible frames and dialogs,
    text is set through their editable text and buttons are pressed through their action,
    as a screen reader or a switch device does."""

    SOCKET = "wayland-phonodex"

    def start(self):
        """Starts weston (headless; mutter on the GNOME desktops), the session bus and the
        accessibility bus. Raises SessionError when one of them does not come up, and
        unittest.SkipTest when mutter cannot run on this machine."""
        if self.desktop != BARE:
            self._start_gnome()
            self._enter_buses(("WAYLAND_DISPLAY",))
            return self
        self.env = self._base_env()
        self._start("weston", ["weston", "--backend=headless-backend.so", "--no-config",
                               "--socket=" + self.SOCKET, "--idle-time=0",
                               "--width=1280", "--height=1024"])
        socket = os.path.join(self.runtime, self.SOCKET)
        wait_until(lambda: os.path.exists(socket + ".lock") and os.path.exists(socket),
                   "the compositor's socket")
        self.env["WAYLAND_DISPLAY"] = self.SOCKET
        self._start_buses(("WAYLAND_DISPLAY",))
        # Without an X display, this process finds the accessibility bus through this.
        os.environ["AT_SPI_BUS_ADDRESS"] = self._a11y_bus
        return self

    def kill_compositor(self):
        """Kills weston (mutter on the GNOME desktops), as when the compositor dies under
        the program."""
        if self._mutter is not None:
            Session.kill_compositor(self)
            return
        for name, process in self._processes:
            if name == "weston" and process.poll() is None:
                process.kill()
                process.wait(5)

    # ----- windows, through the accessibility bus -------------------------------------------

    def windows(self):
        """The titles of the program's shown top-level windows."""
        if self.program is None or self.program.poll() is not None:
            return []
        try:
            app = self.application(timeout=STARTUP_TIMEOUT)
            titles = []
            for i in range(app.childCount):
                child = app.getChildAtIndex(i)
                if child is not None and self.showing(child):
                    titles.append(child.name)
            return titles
        except Exception:
            return []

    def wait_window(self, title, timeout=None):
        """Waits for the shown top-level window with this title and returns its accessible;
        the first window after a launch is given STARTUP_TIMEOUT."""
        if timeout is None:
            timeout = DEFAULT_TIMEOUT if self._first_window_seen else STARTUP_TIMEOUT
        window = self.accessible_window(title, timeout)
        self._first_window_seen = True
        return window

    def wait_gone(self, title, timeout=DEFAULT_TIMEOUT):
        """Waits until no shown top-level window has this title."""
        wait_until(lambda: title not in self.windows(), f"{title!r} to disappear", timeout)

    # ----- acting, through the accessibility bus --------------------------------------------

    def set_text(self, accessible, text):
        """Puts `text` in an edit through its editable text and waits until it shows it."""
        accessible.queryEditableText().setTextContents(text)
        self.wait_text(accessible, text)

    def press(self, accessible):
        """Runs the first action of a control (a button's press)."""
        action = accessible.queryAction()
        if action.nActions < 1 or not action.doAction(0):
            raise SessionError(f"{accessible.name!r} could not be pressed")

    def screenshot_screen(self, path):
        """No picture: a Wayland client cannot take one of the screen."""
