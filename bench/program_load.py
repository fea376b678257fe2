#!/usr/bin/python3
"""Whole-program benchmark: the built application against the local-service simulator.

  program_load.py rest    [--seconds 60] [--loglevel LEVEL] PROGRAM [PROGRAM...]
  program_load.py updates [--seconds 30] [--loglevel LEVEL] PROGRAM [PROGRAM...]
  program_load.py start   [--computers 1000] [--devices 20] [--starts 10] PROGRAM [PROGRAM...]

rest: the demo account (tests/sim/demo_account.json) at rest. After the program has settled it
counts the voluntary and involuntary context switches of every thread of the program over the
window (/proc/<pid>/task/*/status) and prints wake-ups per second: all threads, the main
thread, and all threads without those of the link's keep-alive. The keep-alive's threads are
told by their names (the kernel keeps 15 characters of each): the keep-alive's loop "ka:...",
the transport's receive and send loops "recv:..." and "send:...". Every thread's rate goes to
stderr.

updates: an account of 100 computers with 20 USB devices each; once the program lists them, one
computer's record changes every 100 ms (half of its devices alternate between shared and not).
It prints the program's CPU time (all threads, /proc/<pid>/stat utime+stime and the
nanosecond sum of /proc/<pid>/task/*/schedstat) per update, and the main thread's.

start: an account of --computers computers with --devices USB devices each (1,000 x 20 when
not given); each program is started against it --starts times (10 when not given). For each start
it prints how long after the service's status (the library's log line of its receipt) the first
"status_changed" with the server connected reached the application (its log line of the event),
the error pages shown before the devices page and the main thread's CPU time until the program
has settled; then the figures over all starts.

With several programs (say the build before and after a change) the runs are interleaved,
--repeat times each, and each figure is given as minimum / median. --loglevel sets the user
default "loglevel" of the program's fresh home ("info" when not given, as the program ships).
"""

import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SIM = os.path.join(HERE, "..", "tests", "sim", "local_service.py")
DEMO = os.path.join(HERE, "..", "tests", "sim", "demo_account.json")
COMPUTERS = 100
DEVICES = 20
# The threads that the link's keep-alive wakes, by the start of their names.
KEEP_ALIVE_THREADS = ("ka:", "recv:", "send:")


def device(computer, index, version):
    shared = (index + version) % 2 == 1
    record = {"st": "shr" if shared else "onl",
              "info": {"name": "device %d" % index, "nick": "desk %d (%d)" % (index, version), "kind": "usb",
                       "usb": {"loc": "1-%d" % index, "cls": [8, 6, 80], "vid": 2385, "pid": 5734, "rev": 256}},
              "invites": []}
    return record


def computer(number, version):
    return {"nid": "pc-%d" % number, "name": "pc %d" % number, "st": "onl", "eip": True,
            "devs": {"pc-%d-%d" % (number, d): device(number, d, version) for d in range(DEVICES)}}


def computer_of(number, devices):
    return {"nid": "pc-%d" % number, "name": "pc %d" % number, "st": "onl", "eip": True,
            "devs": {"pc-%d-%d" % (number, d): device(number, d, 0) for d in range(devices)}}


def big_account(path, computers=COMPUTERS, devices=DEVICES):
    """The demo account with `computers` other computers of `devices` devices each in place of its own."""
    demo = json.load(open(DEMO))
    demo["others"] = [computer_of(n, devices) for n in range(computers)]
    json.dump(demo, open(path, "w"))


class Simulator:
    def __init__(self, account, work):
        self.process = subprocess.Popen(["/usr/bin/python3", SIM, "--demo", account], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=open(os.path.join(work, "sim.err"), "w"),
                                        text=True, bufsize=1)
        ready = json.loads(self.process.stdout.readline())
        self.port = ready["port"]

    def op(self, **request):
        self.process.stdin.write(json.dumps(request) + "\n")
        return json.loads(self.process.stdout.readline())

    def stop(self):
        self.process.terminate()
        self.process.wait()


def threads(pid):
    """{tid: (name, switches, cpu_ns)} of every thread of the process."""
    result = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        base = "/proc/%d/task/%s/" % (pid, tid)
        try:
            name = open(base + "comm").read().strip()
            switches = 0
            for line in open(base + "status"):
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    switches += int(line.split()[1])
            cpu = int(open(base + "schedstat").read().split()[0])
        except OSError:
            continue
        result[int(tid)] = (name, switches, cpu)
    return result


def process_ticks(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def start_program(program, port, work, loglevel):
    home = os.path.join(work, "home")
    prefs = os.path.join(work, "preferences")
    os.makedirs(home, exist_ok=True)
    os.makedirs(prefs, exist_ok=True)
    if loglevel:
        os.makedirs(os.path.join(home, ".config"), exist_ok=True)
        with open(os.path.join(home, ".config", "com.norwyn.corvanti.ini"), "w") as f:
            f.write("[General]\nloglevel=%s\n" % loglevel)
    with open(os.path.join(prefs, "com.norwyn.corvanti.global.json"), "w") as f:
        json.dump({"gui_host": "127.0.0.1", "gui_port": str(port)}, f)
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home, CORVANTI_PREFERENCES_DIR=prefs)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    return subprocess.Popen([program, "--no-setup"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wait_quiet(pid, settle):
    """Waits until the program has used no CPU worth speaking of for `settle` seconds."""
    deadline = time.time() + 60
    last = process_ticks(pid)
    quiet_since = time.time()
    while time.time() < deadline:
        time.sleep(0.5)
        now = process_ticks(pid)
        if now - last > 1:
            quiet_since = time.time()
        last = now
        if time.time() - quiet_since >= settle:
            return


def run_rest(program, seconds, loglevel):
    with tempfile.TemporaryDirectory() as work:
        sim = Simulator(DEMO, work)
        app = start_program(program, sim.port, work, loglevel)
        try:
            wait_quiet(app.pid, 3)
            before = threads(app.pid)
            time.sleep(seconds)
            after = threads(app.pid)
        finally:
            app.send_signal(signal.SIGTERM)
            app.wait()
            sim.stop()
    total = main = link = 0
    for tid, (name, switches, _) in after.items():
        delta = switches - before.get(tid, (name, 0, 0))[1]
        total += delta
        if tid == app.pid:
            main += delta
        if name.startswith(KEEP_ALIVE_THREADS):
            link += delta
        if delta:
            print("  %s %-16s %.2f/s" % (os.path.basename(program), name, delta / seconds), file=sys.stderr)
    return {"all/s": total / seconds, "main/s": main / seconds, "without keep-alive/s": (total - link) / seconds}


def run_updates(program, seconds, loglevel):
    with tempfile.TemporaryDirectory() as work:
        account = os.path.join(work, "account.json")
        big_account(account)
        sim = Simulator(account, work)
        app = start_program(program, sim.port, work, loglevel)
        try:
            wait_quiet(app.pid, 3)
            ticks = process_ticks(app.pid)
            before = threads(app.pid)
            updates = 0
            start = time.time()
            while time.time() - start < seconds:
                number = updates % COMPUTERS
                version = (updates // COMPUTERS + 1) % 2
                reply = sim.op(op="send_command", cmd="notify_list_devs", fields=computer(number, version))
                if not reply.get("ok"):
                    raise RuntimeError("simulator: %s" % reply)
                updates += 1
                time.sleep(max(0.0, start + updates * 0.1 - time.time()))
            time.sleep(1)  # the last update's handling
            after = threads(app.pid)
            ticks = process_ticks(app.pid) - ticks
        finally:
            app.send_signal(signal.SIGTERM)
            app.wait()
            sim.stop()
    cpu = sum(c for tid, (_, _, c) in after.items()) - sum(before.get(tid, (0, 0, 0))[2] for tid in after)
    main = after[app.pid][2] - before[app.pid][2]
    hz = os.sysconf("SC_CLK_TCK")
    return {"cpu ms/update": cpu / 1e6 / updates, "stat ms/update": ticks * 1000.0 / hz / updates,
            "main ms/update": main / 1e6 / updates}


def log_time(line):
    """The time of a line of the program's log, "[2026-12-18 10:59:01.123] ...", in seconds."""
    stamp = line[1:24]
    return time.mktime(time.strptime(stamp[:19], "%Y-%m-%d %H:%M:%S")) + int(stamp[20:23]) / 1000.0


def core_log_time(line):
    """The time of a line of the library's log, "20261218.105201.907 ...", in seconds."""
    return time.mktime(time.strptime(line[:15], "%Y%m%d.%H%M%S")) + int(line[16:19]) / 1000.0


def find_log(work, name):
    for folder, _, files in os.walk(work):
        if name in files:
            return os.path.join(folder, name)
    return None


def logged_lines(path, timed):
    """The dated lines of a log and of its rotated files (named like it), oldest first."""
    folder, name = os.path.split(path)
    stem = name.rsplit(".", 1)[0]
    lines = []
    for other in os.listdir(folder):
        if other.startswith(stem):
            for line in open(os.path.join(folder, other), errors="replace"):
                try:
                    lines.append((timed(line), line))
                except ValueError:
                    pass  # a continuation line
    lines.sort(key=lambda entry: entry[0])
    return [line for _, line in lines]


def run_start(program, account, work, deadline_s=120):
    sim = Simulator(account, work)
    app = start_program(program, sim.port, work, None)
    listed = False
    try:
        started = time.time()
        while time.time() - started < deadline_s and not listed:
            time.sleep(0.2)
            path = find_log(work, "corvanti.log")
            listed = bool(path) and "=> Devices" in open(path, errors="replace").read()
        if listed:
            wait_quiet(app.pid, 2)
            main_cpu = threads(app.pid)[app.pid][2] / 1e9
    finally:
        app.send_signal(signal.SIGTERM)
        app.wait()
        sim.stop()
    if not listed:
        raise RuntimeError("the program never showed the devices page")
    # The service's status: the library's line of its receipt, on the link's reading thread (in
    # whichever of its rotated files).
    status_at = next(core_log_time(line) for line in logged_lines(find_log(work, "com.norwyn.corvanti.ctrl.log"), core_log_time)
                     if "JSON:[service_status]" in line)
    first_status = None
    errors = []
    listed = False
    for line in logged_lines(find_log(work, "corvanti.log"), log_time):
        if first_status is None and '"event":"status_changed"' in line and '"server":"connected"' in line:
            first_status = log_time(line)
        if "Page switch:" in line and not listed:
            listed = "=> Devices" in line
            errors += [page for page in ("ServerError", "DaemonError", "Upgrade") if "=> " + page in line]
    return {"first status s": first_status - status_at, "error pages": errors, "main cpu s": main_cpu}


def run_starts(program, computers, devices, starts):
    results = []
    with tempfile.TemporaryDirectory() as shared:
        account = os.path.join(shared, "account.json")
        big_account(account, computers, devices)
        for n in range(starts):
            with tempfile.TemporaryDirectory() as work:
                result = run_start(program, account, work)
            print("  %s start %d: first status %.3f s after the service's, error pages: %s, main thread CPU %.2f s" %
                  (program, n + 1, result["first status s"], ", ".join(result["error pages"]) or "none",
                   result["main cpu s"]), file=sys.stderr)
            results.append(result)
    delays = sorted(r["first status s"] for r in results)
    return ("first status s (min / median / max) %.3f / %.3f / %.3f, starts with an error page %d of %d, "
            "main thread CPU until settled (median) %.2f s") % (
        delays[0], statistics.median(delays), delays[-1], sum(1 for r in results if r["error pages"]), len(results),
        statistics.median(r["main cpu s"] for r in results))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=("rest", "updates", "start"))
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--seconds", type=float, default=None)
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--loglevel", default=None)
    parser.add_argument("--computers", type=int, default=1000)
    parser.add_argument("--devices", type=int, default=20)
    parser.add_argument("--starts", type=int, default=10)
    args = parser.parse_args()
    if args.mode == "start":
        for program in args.programs:
            print("%s (%d x %d, %d starts): %s" % (program, args.computers, args.devices, args.starts,
                                                   run_starts(program, args.computers, args.devices, args.starts)))
        return
    run = run_rest if args.mode == "rest" else run_updates
    seconds = args.seconds or (60 if args.mode == "rest" else 30)
    results = {program: [] for program in args.programs}
    for _ in range(args.repeat):
        for program in args.programs:
            results[program].append(run(program, seconds, args.loglevel))
    for program, runs in results.items():
        figures = ", ".join("%s %.2f / %.2f" % (key, min(r[key] for r in runs), statistics.median(r[key] for r in runs))
                            for key in runs[0])
        print("%s (min / median of %d): %s" % (program, len(runs), figures))


if __name__ == "__main__":
    main()
