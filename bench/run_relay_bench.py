#!/usr/bin/env python3
"""The whole program, start to exit (rozsyl --batch -runc), against Postfix's
smtp-source: both send 2 KB messages to smtp-sink on 127.0.0.1, in
alternating runs, and the median of the per-pair rate ratios is reported.

Cases (--cases, comma separated; all by default):
  one       20 ms round trip through delay_relay, one connection, 500 messages;
            goal: rozsyl at least 3 times smtp-source's rate
  four      20 ms round trip, 4 connections (smtp/spojeni=4 against
            smtp-source -s 4), 500 messages; goal: at least 3 times
  loopback  no relay, one connection, 10,000 messages; goal: at least 1.0 times
  scale     rozsyl alone at 20 ms with 1, 2, 4 and 8 connections, 500 messages

The round trip comes from bench/delay_relay, which holds every chunk for half
the round trip in each direction (--rtt 20 runs it with 10 ms). A fresh relay
is started for every run; it reports how many connections the client opened
and how many were open at once, so a build that ignores smtp/spojeni shows
as "1 (1)" in the table instead of passing unnoticed.

    bench/run_relay_bench.py [--rozsyl build-bench/bin/rozsyl]
        [--relay build-bench/bench/delay_relay] [--pairs 5] [--cases ...]
        [--rtt 20] [--port 25260]

Only the Python standard library is needed, plus smtp-sink and smtp-source
(Debian's postfix package). As root, smtp-sink runs with -u nobody.
"""
import argparse
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

SIZE = 2048
SBIN = ["/usr/sbin", "/usr/lib/postfix/sbin"]


def tool(name):
    found = shutil.which(name) or shutil.which(name, path=os.pathsep.join(SBIN))
    if not found:
        sys.exit("%s not found (Debian package postfix)" % name)
    return found


def wait_for_port(port, timeout=10):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.05)
    sys.exit("nothing answers on 127.0.0.1:%d" % port)


def ehlo_keywords(port):
    """The EHLO keywords the sink offers (PIPELINING is what the 20 ms cases
    are about)."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        f = s.makefile("rwb")
        f.readline()
        f.write(b"EHLO bench.test\r\n")
        f.flush()
        words = []
        while True:
            line = f.readline()
            words.append(line[4:].strip().split(b" ")[0].decode())
            if line[3:4] != b"-":
                break
        f.write(b"QUIT\r\n")
        f.flush()
        return words[1:]


class Relay:
    """delay_relay for one run: in front of the sink, half the round trip
    each way."""

    def __init__(self, path, port, target, rtt_ms):
        self.process = subprocess.Popen([path, str(port), str(target), str(rtt_ms // 2)],
                                        stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("listening on"):
            sys.exit("delay_relay did not start: %r" % line)

    def stop(self):
        """Returns (connections accepted, most open at once)."""
        self.process.send_signal(signal.SIGTERM)
        out, _ = self.process.communicate(timeout=30)
        fields = dict(f.split("=") for f in out.split())
        return int(fields["connections"]), int(fields["most_at_once"])


class Bench:
    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix="rozsyl-bench-")
        self.sink_port = args.port
        self.relay_port = args.port + 1
        self.source = tool("smtp-source")
        sink = [tool("smtp-sink")]
        if os.geteuid() == 0:
            sink += ["-u", "nobody"]
        self.sink = subprocess.Popen(sink + ["127.0.0.1:%d" % self.sink_port, "1000"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_port(self.sink_port)
        keywords = ehlo_keywords(self.sink_port)
        print("smtp-sink offers: %s" % " ".join(keywords))
        if "PIPELINING" not in keywords:
            print("warning: the sink does not offer PIPELINING; rozsyl will not pipeline")
        self.message = os.path.join(self.work, "message.txt")
        with open(self.message, "wb") as f:
            f.write(b"Zkusebni zprava\r\n")
            # 2 KB of body in lines of 64 characters.
            for j in range(32):
                f.write(b"%062d\r\n" % j)
        self.lists = {}
        self.runs = 0

    def close(self):
        self.sink.terminate()
        self.sink.wait(10)
        shutil.rmtree(self.work, ignore_errors=True)

    def recipients(self, count):
        if count not in self.lists:
            path = os.path.join(self.work, "list-%d.txt" % count)
            with open(path, "wb") as f:
                for i in range(count):
                    f.write(b"prijemce%d@example.org;1;Prijemce %d\r\n" % (i, i))
            self.lists[count] = path
        return self.lists[count]

    def target(self, rtt):
        return self.relay_port if rtt else self.sink_port

    def timed(self, command, env, rtt):
        """Runs one client; returns (seconds, connections, most at once)."""
        relay = Relay(self.args.relay, self.relay_port, self.sink_port, rtt) if rtt else None
        try:
            start = time.perf_counter()
            done = subprocess.run(command, env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
            seconds = time.perf_counter() - start
        finally:
            seen = relay.stop() if relay else (None, None)
        if done.returncode != 0:
            sys.exit("%s failed (%d):\n%s%s" % (command[0], done.returncode, done.stdout,
                                                  done.stderr))
        return seconds, done, seen

    def rozsyl(self, count, connections, rtt):
        self.runs += 1
        run = os.path.join(self.work, "run-%d" % self.runs)
        os.makedirs(run)
        ini = os.path.join(run, "rozsyl.ini")
        with open(ini, "w") as f:
            f.write("[Config]\noknem=0\nmapi=0\nsmtp=1\nautover=0\nidentifikace=0\n"
                    "[smtp]\nserver=127.0.0.1\nport=%d\nsender=bench@example.org\n"
                    % self.target(rtt))
            if connections > 1:
                f.write("spojeni=%d\n" % connections)
        env = dict(os.environ, ROZSYL_INI=ini, XDG_DATA_HOME=os.path.join(run, "data"),
                   XDG_STATE_HOME=os.path.join(run, "state"),
                   XDG_CACHE_HOME=os.path.join(run, "cache"))
        if not env.get("DISPLAY") and not env.get("WAYLAND_DISPLAY"):
            env["QT_QPA_PLATFORM"] = "offscreen"
        seconds, done, seen = self.timed(
            [self.args.rozsyl, "--batch", "-runc", self.recipients(count), self.message], env, rtt)
        counts = [l for l in done.stderr.splitlines() if " sent, " in l]
        expected = "%d sent, 0 refused, 0 not tried of %d" % (count, count)
        if not counts or expected not in counts[-1]:
            sys.exit("rozsyl did not send everything:\n" + done.stderr)
        shutil.rmtree(run, ignore_errors=True)
        return count / seconds, seen

    def smtp_source(self, count, connections, rtt):
        command = [self.source, "-d", "-m", str(count), "-s", str(connections), "-l", str(SIZE),
                   "127.0.0.1:%d" % self.target(rtt)]
        seconds, _, seen = self.timed(command, dict(os.environ), rtt)
        return count / seconds, seen

    def pairs(self, title, count, connections, rtt, goals):
        print("\n%s" % title, flush=True)
        ratios, ours_rates, theirs_rates, seen_ours = [], [], [], set()
        for i in range(1, self.args.pairs + 1):
            # Alternate which goes first, so a drift in the machine's load
            # does not always favour the same side.
            if i % 2:
                ours, seen = self.rozsyl(count, connections, rtt)
                theirs, _ = self.smtp_source(count, connections, rtt)
            else:
                theirs, _ = self.smtp_source(count, connections, rtt)
                ours, seen = self.rozsyl(count, connections, rtt)
            seen_ours.add(seen)
            ratio = ours / theirs
            ratios.append(ratio)
            ours_rates.append(ours)
            theirs_rates.append(theirs)
            print("  pair %d: rozsyl %.1f msg/s, smtp-source %.1f msg/s, ratio %.3f%s"
                  % (i, ours, theirs, ratio,
                     "" if seen[0] is None else ", rozsyl connections %d (%d at once)" % seen),
                  flush=True)
        median = statistics.median(ratios)
        return {"title": title, "ours": statistics.median(ours_rates),
                "theirs": statistics.median(theirs_rates), "ratio": median, "goals": goals,
                "seen": seen_ours}

    def scale(self, rtt, count):
        print("\nrozsyl alone, %d ms round trip, %d messages" % (rtt, count), flush=True)
        rows = []
        for connections in (1, 2, 4, 8):
            rates, seen = [], set()
            for _ in range(self.args.pairs):
                rate, s = self.rozsyl(count, connections, rtt)
                rates.append(rate)
                seen.add(s)
            print("  spojeni=%d: %s msg/s" % (connections, ", ".join("%.1f" % r for r in rates)),
                  flush=True)
            rows.append((connections, statistics.median(rates), seen))
        return rows


def seen_text(seen):
    return ", ".join("%d (%d)" % s for s in sorted(seen) if s[0] is not None) or "-"


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rozsyl", default=os.path.join(root, "build-bench/bin/rozsyl"))
    parser.add_argument("--relay", default=os.path.join(root, "build-bench/bench/delay_relay"))
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--cases", default="one,four,loopback,scale")
    parser.add_argument("--rtt", type=int, default=20, help="round trip in ms (even)")
    parser.add_argument("--port", type=int, default=25260)
    parser.add_argument("--messages", type=int, default=0,
                        help="messages per run instead of 500 and 10,000 (to try the script)")
    args = parser.parse_args()
    cases = args.cases.split(",")
    few, many = (args.messages, args.messages) if args.messages else (500, 10000)
    for path in (args.rozsyl, args.relay):
        if not os.access(path, os.X_OK):
            sys.exit("not built: %s" % path)

    print("load before: %s" % open("/proc/loadavg").read().strip())
    bench = Bench(args)
    results, scale = [], None
    try:
        if "one" in cases:
            results.append(bench.pairs("%d ms round trip, 1 connection, %d messages"
                                       % (args.rtt, few), few, 1, args.rtt, [3.0]))
        if "four" in cases:
            results.append(bench.pairs("%d ms round trip, 4 connections, %d messages"
                                       % (args.rtt, few), few, 4, args.rtt, [3.0]))
        if "loopback" in cases:
            results.append(bench.pairs("loopback, 1 connection, %d messages" % many, many, 1, 0,
                                       [1.0, 0.85]))
        if "scale" in cases:
            scale = bench.scale(args.rtt, few)
    finally:
        bench.close()
    print("load after: %s" % open("/proc/loadavg").read().strip())

    if results:
        print("\n| case | rozsyl msg/s | smtp-source msg/s | median ratio (%d pairs) | goal "
              "| rozsyl connections (at once) |" % args.pairs)
        print("|---|---|---|---|---|---|")
        for r in results:
            goals = ", ".join("%s %.2f: %s" % ("≥", g, "met" if r["ratio"] >= g else "missed")
                              for g in r["goals"])
            print("| %s | %.1f | %.1f | %.3f | %s | %s |" % (
                r["title"], r["ours"], r["theirs"], r["ratio"], goals, seen_text(r["seen"])))
    if scale:
        print("\n| spojeni | rozsyl msg/s (median of %d) | connections (at once) |" % args.pairs)
        print("|---|---|---|")
        for connections, rate, seen in scale:
            print("| %d | %.1f | %s |" % (connections, rate, seen_text(seen)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
