#!/usr/bin/python3
"""End to end: an unattended run to 2,000 recipients is killed with SIGKILL
part way, against an SMTP server on 127.0.0.1 that answers each message
after a short pause; a second run with --resume sends to the rest. Every
recipient gets the message once, except that the one message the server
had taken when the kill came, before the program could read the reply, may
arrive twice: that one must be the recipient after the journal's last
record, and nobody the journal recorded may arrive twice."""

import argparse
import asyncio
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

from aiosmtpd.controller import Controller

from e2etools import fail, free_port

RECIPIENTS = 2000
KILL_AFTER = 400


class SlowSink:
    def __init__(self):
        self.received = []
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.received.extend(envelope.rcpt_tos)
        # The reply comes a little later: a kill then often falls between
        # the message taken and its reply read.
        await asyncio.sleep(0.002)
        return "250 OK"

    def count(self):
        with self.lock:
            return len(self.received)


def journal_records(folder):
    """The "sent" and "unknown" addresses of the one journal in `folder`,
    whole lines only."""
    files = [f for f in os.listdir(folder) if f.endswith(".journal")]
    if len(files) != 1:
        fail("journals %r" % files)
    path = os.path.join(folder, files[0])
    with open(path, "rb") as f:
        data = f.read()
    sent, unknown, finished = [], [], False
    for line in data.split(b"\n")[:-1]:
        fields = line.decode("utf-8").split("\t")
        if fields[0] == "sent":
            sent.append(fields[2])
        elif fields[0] == "unknown":
            unknown.append(fields[2])
        elif fields[0] == "finished":
            finished = True
        elif fields[0] in ("start", "resume"):
            finished = False
    return path, sent, unknown, finished


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rozsyl", required=True)
    args = parser.parse_args()
    started = time.monotonic()

    sink = SlowSink()
    port = free_port()
    controller = Controller(sink, hostname="127.0.0.1", port=port)
    controller.start()
    try:
        with tempfile.TemporaryDirectory() as tmp:
            def path(name):
                return os.path.join(tmp, name)

            with open(path("rozsyl.ini"), "w", encoding="utf-8") as f:
                f.write("[Config]\noknem=0\nmapi=0\nsmtp=1\nautover=0\nidentifikace=0\n"
                        "[smtp]\nserver=127.0.0.1\nport=%d\nsender=odesilatel@example.org\n"
                        "overeni=0\ntimeout=20\n" % port)
            addresses = ["r%04d@example.org" % i for i in range(RECIPIENTS)]
            with open(path("seznam.txt"), "wb") as f:
                f.write("".join("%s;1;R %d\r\n" % (a, i)
                                for i, a in enumerate(addresses)).encode("utf-8"))
            with open(path("zprava.txt"), "wb") as f:
                f.write("Zpráva\r\nDobrý den.\r\n".encode("utf-8"))
            state = path("state")
            env = dict(os.environ)
            env["ROZSYL_INI"] = path("rozsyl.ini")
            env["XDG_STATE_HOME"] = state
            env["XDG_DATA_HOME"] = path("data")
            cmd = [args.rozsyl, "--batch", "-runc", path("seznam.txt"), path("zprava.txt")]

            # The first run, killed part way.
            first = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 40
            while sink.count() < KILL_AFTER and first.poll() is None:
                if time.monotonic() > deadline:
                    first.kill()
                    fail("only %d messages in 40 s" % sink.count())
                time.sleep(0.005)
            first.send_signal(signal.SIGKILL)
            first.wait(timeout=10)
            if first.returncode != -signal.SIGKILL:
                fail("the first run ended by itself (%r) before the kill" % first.returncode)
            time.sleep(0.2)  # a message already on its way lands
            received_first = sink.count()
            journal, sent, unknown, finished = journal_records(path("state/rozsyl"))
            if finished:
                fail("a killed run is marked finished")
            if unknown:
                fail("a kill recorded unknown recipients %r" % unknown)
            if len(set(sent)) != len(sent) or sent != addresses[:len(sent)]:
                fail("the journal records %d recipients out of order" % len(sent))
            # Every record is for a message the server took; at most the one
            # message whose reply the kill cut off is missing from it.
            if not 0 <= received_first - len(sent) <= 1:
                fail("server took %d, journal records %d" % (received_first, len(sent)))

            # Without --resume the run would send to everybody: here against
            # a port where nobody listens, it warns naming the journal, and
            # its failure keeps the records.
            dead = path("dead.ini")
            with open(dead, "w", encoding="utf-8") as f:
                f.write("[Config]\noknem=0\nmapi=0\nsmtp=1\nautover=0\n"
                        "[smtp]\nserver=127.0.0.1\nport=%d\nsender=o@example.org\n"
                        "timeout=5\n" % free_port())
            warned = subprocess.run(cmd, env=dict(env, ROZSYL_INI=dead), capture_output=True,
                                    timeout=60)
            werr = warned.stderr.decode("utf-8", "replace")
            if "Rozsyl: warning: the journal %s records %d of %d" % (
                    journal, len(sent), RECIPIENTS) not in werr:
                sys.stderr.write(werr)
                fail("no warning naming the journal")
            if warned.returncode != 1:
                fail("the run to a closed port exited %d" % warned.returncode)

            # With --resume: the rest.
            resumed = subprocess.run(cmd[:1] + ["--resume"] + cmd[1:], env=env,
                                     capture_output=True, timeout=60)
            err = resumed.stderr.decode("utf-8", "replace")
            if resumed.returncode != 0:
                sys.stderr.write(err)
                fail("the resumed run exited %d" % resumed.returncode)
            left = RECIPIENTS - len(sent)
            counts = "Rozsyl: %d sent, 0 refused, 0 not tried of %d" % (left, left)
            if counts not in err:
                sys.stderr.write(err)
                fail("no line %r" % counts)
            _, sent_after, _, finished_after = journal_records(path("state/rozsyl"))
            if not finished_after or len(set(sent_after)) != RECIPIENTS:
                fail("the journal is not finished with every recipient")

    finally:
        controller.stop()

    with sink.lock:
        received = list(sink.received)
    got = {}
    for a in received:
        got[a] = got.get(a, 0) + 1
    missing = [a for a in addresses if got.get(a, 0) < 1]
    if missing:
        fail("%d recipients never got the message, first %s" % (len(missing), missing[0]))
    twice = [a for a in addresses if got[a] > 1]
    if any(a not in addresses for a in got):
        fail("messages for unknown recipients")
    if len(twice) > 1:
        fail("%d recipients got the message twice: %r" % (len(twice), twice[:5]))
    if twice and twice != [addresses[len(sent)]]:
        fail("%s got it twice, but the journal ended before %s"
             % (twice[0], addresses[len(sent)]))
    print("killed after %d messages, journal %d records, %d twice (%s), %.1f s"
          % (received_first, len(sent), len(twice), ", ".join(twice) or "none",
             time.monotonic() - started))


if __name__ == "__main__":
    main()
