#!/usr/bin/python3
"""Starts the viewer again and again, several at a time, each on an X server of its own: every
start must show its first frame (a red point in its window) and, closed as a desktop closes a
window (WM_DELETE_WINDOW), end with status 0.

    startup_soak.py [--starts N] [--jobs K] [--servers slot|xvfb-run] [--log-dir DIR]
                    COMMAND [ARGUMENT...]

COMMAND is the viewer, or anything that becomes it with exec (`tools/dev.sh view MODEL`); it
runs in a folder of its own for each start, so paths among its arguments are given in full.
--servers slot (the default) gives each of the K jobs one Xvfb for all its starts, which picks
a free display itself (-displayfd); xvfb-run starts each as users do, under `xvfb-run -a`. A
start that fails keeps its folder under LOG_DIR: the standard output and error, the core file
where the system writes one there (core_pattern "core"), and the backtrace gdb reads from it.
Ends with status 1 when any start failed, 2 on a wrong command line.
"""

import argparse
import os
import resource
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from Xlib import X, display, error, protocol

# A start on a machine busy with other builds takes a second or two, and one through
# tools/dev.sh view builds first; one that has not drawn in this long never will.
FIRST_FRAME_LIMIT_S = 120
EXIT_LIMIT_S = 30
SERVER_LIMIT_S = 30
BACKTRACE_LIMIT_S = 120
POLL_S = 0.02
SCREEN = "1024x768x24"


def wants_core():
    resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))


def status_text(returncode):
    if returncode < 0:
        return f"was ended by {signal.Signals(-returncode).name}"
    if returncode > 128:
        # A shell's way of saying its command was ended by a signal.
        try:
            return f"ended with status {returncode} ({signal.Signals(returncode - 128).name})"
        except ValueError:
            pass
    return f"ended with status {returncode}"


class Server:
    """An Xvfb that picks a free display itself, so that servers started at once never race
    for one, as `xvfb-run -a`'s look at the lock files can."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", SCREEN, "-nolisten", "tcp", "-ac"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as told:
            answered = select.select([told], [], [], SERVER_LIMIT_S)[0]
            self.name = ":" + (told.readline().strip() if answered else "")
        if self.name == ":":
            if not answered:
                self.process.kill()
                self.process.wait()
                raise RuntimeError(f"Xvfb named no display within {SERVER_LIMIT_S} s")
            raise RuntimeError(f"Xvfb did not start: {status_text(self.process.wait())}")

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Start:
    """One start: the process to wait for, the viewer's own process id (what exec keeps), the
    connection to its display (None where no display came) and the viewer's executable as last
    seen running."""

    def __init__(self, process, viewer_pid, connection):
        self.process = process
        self.viewer_pid = viewer_pid
        self.connection = connection
        self.executable = None

    def note_executable(self):
        try:
            self.executable = os.readlink(f"/proc/{self.viewer_pid}/exe")
        except OSError:
            pass


def environment(display_name):
    """The caller's, without what would change how the viewer starts or ends."""
    variables = dict(os.environ)
    for name in ("QT_FATAL_WARNINGS", "WAYLAND_DISPLAY", "XAUTHORITY", "DISPLAY"):
        variables.pop(name, None)
    variables["QT_QPA_PLATFORM"] = "xcb"
    if display_name:
        variables["DISPLAY"] = display_name
    return variables


def start_on(server, command, folder, output):
    process = subprocess.Popen(command, cwd=folder, env=environment(server.name), stdout=output,
                               stderr=output, preexec_fn=wants_core)
    return Start(process, process.pid, display.Display(server.name))


def start_under_xvfb_run(command, folder, output):
    """As `xvfb-run -a COMMAND`; the shell it runs writes the display and its own process id,
    which exec hands on to the viewer, into a file, then becomes COMMAND."""
    told = os.path.join(folder, "display.txt")
    process = subprocess.Popen(
        ["xvfb-run", "-a", "-s", f"-screen 0 {SCREEN} -ac", "sh", "-c",
         'echo "$DISPLAY $$" >display.new && mv display.new display.txt && exec "$@"', "sh"]
        + command, cwd=folder, env=environment(None), stdout=output, stderr=output,
        preexec_fn=wants_core)
    began = time.monotonic()
    while not os.path.exists(told):
        if process.poll() is not None or time.monotonic() - began > FIRST_FRAME_LIMIT_S:
            return Start(process, None, None)
        time.sleep(POLL_S)
    with open(told) as file:
        name, pid = file.read().split()
    return Start(process, int(pid), display.Display(name))


def find_window(root, title):
    """The mapped top-level window of that title, or None."""
    for window in root.query_tree().children:
        try:
            if window.get_wm_name() == title and window.get_attributes().map_state == X.IsViewable:
                return window
        except error.XError:
            pass  # gone meanwhile
    return None


def shows_red(window):
    geometry = window.get_geometry()
    data = window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF).data
    # A pixel of a 24-bit screen is four bytes: blue, green, red and a pad byte.
    at = data.find(b"\x00\x00\xff")
    while at >= 0:
        if at % 4 == 0:
            return True
        at = data.find(b"\x00\x00\xff", at + 1)
    return False


def close(connection, window):
    protocols = connection.intern_atom("WM_PROTOCOLS")
    delete = connection.intern_atom("WM_DELETE_WINDOW")
    window.send_event(protocol.event.ClientMessage(
        window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])))
    connection.flush()


class Outcome:
    def __init__(self):
        self.failure = None
        self.first_frame_s = None
        self.exit_s = None


def watch(start, outcome):
    """Waits for the first frame, closes the window and waits for the end."""
    root = start.connection.screen().root
    began = time.monotonic()
    while True:
        start.note_executable()
        if start.process.poll() is not None:
            outcome.failure = status_text(start.process.returncode) + " before its first frame"
            return
        if time.monotonic() - began > FIRST_FRAME_LIMIT_S:
            outcome.failure = f"no first frame within {FIRST_FRAME_LIMIT_S} s"
            return
        try:
            window = find_window(root, "Meshalon")
            if window is not None and shows_red(window):
                break
        except error.XError:
            pass  # the window went or changed size between the calls
        time.sleep(POLL_S)
    outcome.first_frame_s = time.monotonic() - began
    closed = time.monotonic()
    close(start.connection, window)
    try:
        start.process.wait(EXIT_LIMIT_S)
    except subprocess.TimeoutExpired:
        outcome.failure = f"still running {EXIT_LIMIT_S} s after its window was closed"
        return
    outcome.exit_s = time.monotonic() - closed
    if start.process.returncode != 0:
        outcome.failure = status_text(start.process.returncode) + " after its window was closed"


def backtrace(executable, folder):
    core = os.path.join(folder, "core")
    if not os.path.exists(core):
        with open("/proc/sys/kernel/core_pattern") as pattern:
            return f"no core file (core_pattern {pattern.read().strip()})"
    if shutil.which("gdb") is None:
        return f"core file {core}; no gdb to read it"
    # A program relinked since it started shows as "... (deleted)": the one there now is read.
    program = (executable or "").removesuffix(" (deleted)")
    try:
        result = subprocess.run(
            ["gdb", "-batch", "-nx", "-ex", "thread apply all bt", program, core],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            timeout=BACKTRACE_LIMIT_S)
    except subprocess.TimeoutExpired:
        return f"core file {core}; gdb did not read it within {BACKTRACE_LIMIT_S} s"
    with open(os.path.join(folder, "backtrace.txt"), "w") as file:
        file.write(result.stdout)
    return f"backtrace of {program} in {folder}/backtrace.txt"


class Soak:
    def __init__(self, arguments):
        self.arguments = arguments
        self.lock = threading.Lock()
        self.taken = 0
        self.outcomes = []
        self.failures = []
        # Each line the starts wrote, with the number of starts that wrote it: a warning that
        # comes only now and then would end a viewer run with QT_FATAL_WARNINGS set.
        self.lines = {}

    def take_start(self):
        with self.lock:
            if self.taken == self.arguments.starts:
                return None
            self.taken += 1
            return self.taken

    def one_start(self, number, server):
        command = self.arguments.command
        folder = tempfile.mkdtemp(prefix=f"start-{number:05d}-", dir=self.arguments.log_dir)
        outcome = Outcome()
        with open(os.path.join(folder, "output.txt"), "w") as output:
            if server is not None:
                start = start_on(server, command, folder, output)
            else:
                start = start_under_xvfb_run(command, folder, output)
            try:
                if start.connection is None and start.process.poll() is None:
                    outcome.failure = f"xvfb-run started no command within {FIRST_FRAME_LIMIT_S} s"
                elif start.connection is None:
                    outcome.failure = (status_text(start.process.returncode)
                                       + " under xvfb-run before the command started")
                else:
                    watch(start, outcome)
            except error.ConnectionClosedError:
                outcome.failure = "its X server went away"
            finally:
                if start.process.poll() is None:
                    # The core of a viewer that hangs says where.
                    if start.viewer_pid is not None:
                        os.kill(start.viewer_pid, signal.SIGABRT)
                    try:
                        start.process.wait(EXIT_LIMIT_S)
                    except subprocess.TimeoutExpired:
                        start.process.kill()
                        start.process.wait()
                if start.connection is not None:
                    try:
                        start.connection.close()
                    except error.ConnectionClosedError:
                        pass  # xvfb-run ends its server once the viewer has ended
        with open(os.path.join(folder, "output.txt"), errors="replace") as output:
            lines = output.read().replace(folder, "FOLDER").splitlines()
        with self.lock:
            self.outcomes.append(outcome)
            for line in set(lines):
                self.lines[line] = self.lines.get(line, 0) + 1
        if not outcome.failure:
            shutil.rmtree(folder)
            return
        where = backtrace(start.executable, folder)
        said = lines[-3:]
        with self.lock:
            self.failures.append(f"start {number}: {outcome.failure}; {where}; its last lines: "
                                 + " | ".join(said))
            print(self.failures[-1], flush=True)

    def job(self):
        server = None
        try:
            if self.arguments.servers == "slot":
                server = Server()
            while (number := self.take_start()) is not None:
                self.one_start(number, server)
        except Exception as failure:
            # A job that cannot go on fails the run; the other jobs take its starts.
            with self.lock:
                self.failures.append(f"a job stopped: {failure}")
                print(self.failures[-1], flush=True)
        finally:
            if server is not None:
                server.stop()

    def run(self):
        began = time.monotonic()
        jobs = [threading.Thread(target=self.job) for _ in range(self.arguments.jobs)]
        for job in jobs:
            job.start()
        for job in jobs:
            job.join()
        return time.monotonic() - began


def figures(values):
    if not values:
        return "none"
    values = sorted(values)
    return (f"median {statistics.median(values):.2f} s, "
            f"95th percentile {values[int(0.95 * (len(values) - 1))]:.2f} s, max {values[-1]:.2f} s")


def main():
    parser = argparse.ArgumentParser(
        description="Starts the viewer again and again, several at a time, each to its first "
                    "frame and a clean exit.")
    parser.add_argument("--starts", type=int, default=300, help="starts in all (300)")
    parser.add_argument("--jobs", type=int, default=5, help="starts at a time (5)")
    parser.add_argument("--servers", choices=["slot", "xvfb-run"], default="slot",
                        help="an Xvfb for each job (slot), or xvfb-run -a for each start")
    parser.add_argument("--log-dir", help="where failed starts are kept (a new folder in /tmp)")
    parser.add_argument("command", nargs=argparse.REMAINDER,
                        help="the viewer, or what becomes it, with its arguments")
    arguments = parser.parse_args()
    if arguments.starts < 1 or arguments.jobs < 1:
        parser.error("--starts and --jobs take a number of 1 or more")
    arguments.jobs = min(arguments.jobs, arguments.starts)
    if arguments.command[:1] == ["--"]:
        arguments.command = arguments.command[1:]
    if not arguments.command:
        parser.error("the viewer to start is missing")
    program = shutil.which(arguments.command[0])
    if program is None:
        parser.error(f"{arguments.command[0]} is not a program")
    arguments.command[0] = os.path.abspath(program)
    arguments.log_dir = os.path.abspath(arguments.log_dir or
                                        tempfile.mkdtemp(prefix="startup-soak-"))
    os.makedirs(arguments.log_dir, exist_ok=True)

    soak = Soak(arguments)
    took = soak.run()
    print(f"{len(soak.outcomes)} starts of {' '.join(arguments.command)}, {arguments.jobs} at a "
          f"time ({arguments.servers}), in {took:.0f} s: {len(soak.failures)} failed")
    print("  start to first frame: "
          + figures([o.first_frame_s for o in soak.outcomes if o.first_frame_s is not None]))
    print("  close to exit: "
          + figures([o.exit_s for o in soak.outcomes if o.exit_s is not None]))
    print("  lines written, by the number of starts that wrote each:")
    for line, starts in sorted(soak.lines.items(), key=lambda item: -item[1]):
        print(f"    {starts:6d}  {line}")
    if soak.failures:
        print(f"failed starts are kept in {arguments.log_dir}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
