"""The Orca screen reader inside a Session, and what it speaks.

ScreenReader.start() starts, in the session and ended with it by process id, a speech
dispatcher whose audio goes to libao's null driver (nothing is played) and Orca with its
settings in the session's private home, French messages and speech on, and its debug log in
the session folder. What Orca speaks is read back from that log, where every utterance
stands as a line "SPEECH OUTPUT: '...'".
"""

import json
import os
import re
import subprocess
import time

from desktop_session import DEFAULT_TIMEOUT, SessionError, wait_until

# The utterance, then the voice it is spoken with (a dictionary, or a list of them for an
# echo of typed text); an utterance of several lines goes on over indented lines of the log.
_SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: voice=\w+)? ?\[?\{'", re.DOTALL)
# Orca's first start in a fresh desktop reads every application on the bus.
ORCA_STARTUP_TIMEOUT = 60.0
# A line that Qt writes, not the program: Qt's accessibility bridge reports on the standard
# error, as "Class::function ..." (with "WARNING " before it at times), the key events that
# the screen reader was too busy to answer at once and the queries it does not expect
# ("QSpiApplication::keyEventError ...", "QSpiApplication::notifyKeyboardListenerCallback
# with no queued key called", "WARNING QAccessibleTable::indexOfChild Fix my children...");
# Qt's logging categories write "qt.<category>: ...". The program's own lines are French
# sentences.
_QT_LINE = re.compile(r"^(?:WARNING )?(?:Q|AtSpi)\w*::\w+|^qt(?:\.\w+)+: ")


def program_lines(output):
    """The lines of the program's standard error that are its own: neither empty nor Qt's."""
    return [line for line in output.splitlines() if line and not _QT_LINE.match(line)]


class ScreenReader:
    """Orca running in `session`; `spoken()` is what it has said since the last mark()."""

    def __init__(self, session):
        self.session = session
        self.log_path = os.path.abspath(os.path.join(session.root, "orca-debug.log"))
        self._mark = 0
        # Called at every poll of a wait; a watchdog's check() ends the wait at once when
        # the program was found stuck.
        self.guard = lambda: None

    def start(self):
        s = self.session
        root = os.path.abspath(s.root)
        config = os.path.join(root, "speech-dispatcher")
        os.makedirs(os.path.join(config, "modules"), exist_ok=True)
        with open(os.path.join(config, "speechd.conf"), "w") as f:
            f.write('AudioOutputMethod "libao"\n'
                    'DefaultModule espeak-ng\n'
                    'DefaultLanguage "fr"\n'
                    'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n')
        with open(os.path.join(s.home, ".libao"), "w") as f:
            f.write("default_driver=null\n")
        socket = os.path.join(os.path.abspath(s.runtime), "speech-dispatcher", "speechd.sock")
        os.makedirs(os.path.dirname(socket), exist_ok=True)
        env = dict(s.env)
        env["SPEECHD_ADDRESS"] = "unix_socket:" + socket
        s._start("speech-dispatcher",
                 ["speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", config,
                  "--communication-method", "unix_socket", "--socket-path", socket,
                  "--log-dir", root],
                 env=env)
        wait_until(lambda: os.path.exists(socket), "the speech dispatcher's socket")

        prefs = os.path.join(os.path.abspath(s.home), "orca")
        os.makedirs(prefs, exist_ok=True)
        with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
            json.dump(_settings(), f)
        # Orca loads this from its settings folder at start: its debug log is written line
        # by line from then on, so that it can be read while Orca runs.
        with open(os.path.join(prefs, "orca-customizations.py"), "w") as f:
            f.write("import orca.debug\n"
                    "if orca.debug.debugFile:\n"
                    "    orca.debug.debugFile.reconfigure(line_buffering=True)\n")
        env["LANGUAGE"] = "fr"
        env["GSETTINGS_BACKEND"] = "memory"
        env["GTK_A11Y"] = "none"  # Orca's own windows stay off the bus
        # Orca refuses to start beside another Orca of the same user, in any session: the
        # tests that start it run one at a time.
        orca = s._start("orca", ["orca", "--user-prefs", prefs, "--debug-file", self.log_path],
                        env=env)

        # Once its registry is read, Orca greets the user: from then on it hears events.
        def started():
            # An Orca that ended (beside another one) is reaped at once: left a zombie, it
            # would count as running for every other session's Orca of the same user.
            if orca.poll() is not None:
                with open(os.path.join(root, "orca.out"), errors="replace") as f:
                    said = " ".join(f.read().split())
                raise SessionError(f"Orca ended at its start ({orca.returncode}): {said}")
            return "ATSPI registry initialized" in self._log() and self.utterances()
        wait_until(started, "Orca to start", ORCA_STARTUP_TIMEOUT)
        return self

    def _log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def utterances(self):
        """Every utterance of the log, in order."""
        return [" ".join(m.group(1).split()) for m in _SPOKEN.finditer(self._log())]

    def mark(self):
        """Forgets what was spoken so far: spoken() starts afresh."""
        self._mark = len(self.utterances())

    def spoken(self):
        """What Orca has spoken since the last mark(), one utterance a list item."""
        return self.utterances()[self._mark:]

    def wait_spoken(self, *parts, timeout=DEFAULT_TIMEOUT):
        """Waits until Orca has spoken, since the last mark(), every text of `parts` (each
        within one utterance or across the utterances joined by blanks); returns all that
        it spoke. Raises SessionError with what it did speak."""
        def heard():
            self.guard()
            text = " ".join(self.spoken())
            return text if all(p in text for p in parts) else None
        try:
            return wait_until(heard, f"Orca to speak {parts!r}", timeout)
        except SessionError as error:
            self.guard()
            raise SessionError(f"{error}; Orca spoke {self.spoken()!r}") from None


def _settings():
    # Orca's own defaults, but French voices and speech on, and no start-up greeting to wait
    # through; the keyboard layout is the desktop's (Insert is the Orca key).
    voice = {"established": False, "family": {"name": "fr", "lang": "fr", "dialect": "",
                                               "variant": None}}
    general = {
        "enableSpeech": True,
        "speechServerFactory": "orca.speechdispatcherfactory",
        "speechServerInfo": ["Default Synthesizer", "default"],
        "messagesAreDetailed": True,
        "enableTutorialMessages": False,
        "enableMnemonicSpeaking": False,
        "enableEchoByWord": False,
        "enableKeyEcho": False,
        "presentToolTips": False,
        "onlySpeakDisplayedText": False,
        "voices": {"default": voice, "uppercase": voice, "hyperlink": voice, "system": voice},
        "activeProfile": ["Default", "default"],
        "startingProfile": ["Default", "default"],
        "firstStart": False,
    }
    return {"general": general, "keybindings": {}, "pronunciations": {},
            "profiles": {"default": {"profile": ["Default", "default"]}}}


class Watchdog:
    """Asks the program over the accessibility bus, every second from a thread of its own,
    for its name; a program that gives no answer within `limit` seconds (its event loop
    stuck) is killed by its process id, and `failure` says so. The test checks it at each
    step (check())."""

    def __init__(self, session, limit=10.0):
        import threading
        self.session = session
        self.limit = limit
        self.failure = None
        self._stop = threading.Event()
        session.application()  # the program is on the bus
        self._address = session.a11y_bus_address()
        self._bus_name = self._program_bus_name()
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def _bus(self, method, *args):
        result = subprocess.run(
            ["dbus-send", "--bus=" + self._address, "--print-reply=literal",
             "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus." + method, *args],
            capture_output=True, text=True, timeout=10, check=False)
        return result.stdout.split() if result.returncode == 0 else []

    def _program_bus_name(self):
        # The program's own connection to the accessibility bus, found by its process id.
        for name in self._bus("ListNames"):
            if name.startswith(":"):
                words = self._bus("GetConnectionUnixProcessID", "string:" + name)
                if words and int(words[-1]) == self.session.program.pid:
                    return name
        raise SessionError("the program has no connection to the accessibility bus")

    def _answers(self):
        # An error that comes at once (the program leaving the bus as it ends) is an
        # answer too; only silence for the whole limit is not.
        start = time.monotonic()
        result = subprocess.run(
            ["dbus-send", "--bus=" + self._address, "--print-reply",
             f"--reply-timeout={int(self.limit * 1000)}", "--dest=" + self._bus_name,
             "/org/a11y/atspi/accessible/root", "org.freedesktop.DBus.Properties.Get",
             "string:org.a11y.atspi.Accessible", "string:Name"],
            capture_output=True, timeout=self.limit + 5, check=False)
        return result.returncode == 0 or time.monotonic() - start < self.limit * 0.9

    def _watch(self):
        program = self.session.program
        while not self._stop.wait(1.0):
            if program.poll() is not None:
                return
            try:
                answered = self._answers()
            except subprocess.TimeoutExpired:
                answered = False
            if not answered and program.poll() is None and not self._stop.is_set():
                self.failure = f"the program gave no answer for {self.limit:.0f} s: killed"
                program.kill()
                return

    def check(self):
        """Raises SessionError when the watchdog had to kill the program."""
        if self.failure:
            raise SessionError(self.failure)

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=self.limit + 10)
