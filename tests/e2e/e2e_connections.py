#!/usr/bin/python3
"""End to end: the built program sends a mailing unattended (--batch -runc)
over several connections at once (smtp/spojeni) to a real SMTP server on
127.0.0.1. With four connections and forty recipients every checked
recipient receives its message exactly once and the server sees four
sessions, each ended with QUIT. With three connections and a recipient the
server refuses, the run stops: nobody receives a message twice, the refused
recipient has its line, and the counts line adds up to what arrived."""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP

from e2etools import fail, free_port


class Recorder:
    def __init__(self, refused=()):
        self.refused = set(refused)
        self.received = []
        self.sessions = 0
        self.quits = 0
        self.lock = threading.Lock()

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        with self.lock:
            self.sessions += 1
        session.host_name = hostname
        # The server reads its input line by line, so it can take commands
        # sent together; it says so.
        return responses[:-1] + ["250-PIPELINING", responses[-1]]

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return "550 5.1.1 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.received.extend(envelope.rcpt_tos)
        return "250 OK"



class QuitCounter(SMTP):
    """Counts each QUIT as it arrives. The program closes the connection
    right after writing QUIT, and the server stops reading a connection at
    its end, so a handler of the command could miss the last line."""

    def data_received(self, data):
        if data == b"QUIT\r\n" or data.endswith(b"\r\nQUIT\r\n"):
            with self.event_handler.lock:
                self.event_handler.quits += 1
        super().data_received(data)


class CountingController(Controller):
    def factory(self):
        return QuitCounter(self.handler, **self.SMTP_kwargs)


def run(rozsyl, recorder, connections, recipients):
    """Sends to `recipients` (plus one unchecked row); returns the finished
    process."""
    port = free_port()
    controller = CountingController(recorder, hostname="127.0.0.1", port=port)
    controller.start()
    try:
        with tempfile.TemporaryDirectory() as tmp:
            def path(name):
                return os.path.join(tmp, name)

            with open(path("rozsyl.ini"), "w", encoding="utf-8") as f:
                f.write("[Config]\noknem=0\nmapi=0\nsmtp=1\nautover=0\n"
                        "[smtp]\nserver=127.0.0.1\nport=%d\nsender=odesilatel@example.org\n"
                        "timeout=20\nspojeni=%d\n" % (port, connections))
            with open(path("seznam.txt"), "wb") as f:
                for i, address in enumerate(recipients):
                    f.write(("%s;1;Adresát %d\r\n" % (address, i)).encode("utf-8"))
                f.write(b"vynechany@example.org;0;Nechci\r\n")
            with open(path("zprava.txt"), "wb") as f:
                f.write("Zkouška\r\nDobrý den, %email%.\r\n".encode("utf-8"))

            env = dict(os.environ)
            env["ROZSYL_INI"] = path("rozsyl.ini")
            env["XDG_DATA_HOME"] = path("data")
            env["ROZSYL_VERSION_URL"] = "http://127.0.0.1:9/"
            cmd = [rozsyl, "--batch", "-runc", path("seznam.txt"), path("zprava.txt")]
            done = subprocess.run(cmd, env=env, capture_output=True, timeout=120)
            sys.stderr.write(done.stderr.decode("utf-8", "replace"))
            # The program ends right after writing QUIT, without its reply:
            # the server may still be reading the last ones (at most 5 s).
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                with recorder.lock:
                    if recorder.quits >= recorder.sessions:
                        break
                time.sleep(0.05)
            return done
    finally:
        controller.stop()


def every_recipient_once(rozsyl):
    recipients = ["adresat%02d@example.org" % i for i in range(40)]
    recorder = Recorder()
    done = run(rozsyl, recorder, 4, recipients)
    err = done.stderr.decode("utf-8", "replace")
    if done.returncode != 0:
        fail("four connections: exit status %d" % done.returncode)
    if recorder.sessions != 4:
        fail("four connections: the server saw %d sessions" % recorder.sessions)
    if recorder.quits != 4:
        fail("four connections: %d sessions ended with QUIT" % recorder.quits)
    if sorted(recorder.received) != recipients:
        fail("four connections: received for %r" % sorted(recorder.received))
    if "Rozsyl: 40 sent, 0 refused, 0 not tried of 40" not in err:
        fail("four connections: no counts line in %r" % err)


def refusal_stops_the_run(rozsyl):
    recipients = ["adresat%02d@example.org" % i for i in range(30)]
    refused = "adresat10@example.org"
    recorder = Recorder([refused])
    done = run(rozsyl, recorder, 3, recipients)
    err = done.stderr.decode("utf-8", "replace")
    if done.returncode != 1:
        fail("refusal: exit status %d (expected 1)" % done.returncode)
    if recorder.sessions != 3 or recorder.quits != 3:
        fail("refusal: %d sessions, %d QUITs" % (recorder.sessions, recorder.quits))
    if len(set(recorder.received)) != len(recorder.received):
        fail("refusal: a recipient received twice: %r" % sorted(recorder.received))
    if refused in recorder.received:
        fail("refusal: the refused recipient received a message")
    if "Rozsyl: refused %s: 550 5.1.1 no such user" % refused not in err:
        fail("refusal: no line for the refused recipient in %r" % err)
    # No recipient in doubt: the line would then say ", N unknown".
    counts = re.search(r"Rozsyl: (\d+) sent, (\d+) refused, (\d+) not tried of (\d+)\n", err)
    if not counts:
        fail("refusal: no counts line in %r" % err)
    sent, refusals, untried, total = (int(n) for n in counts.groups())
    if sent != len(recorder.received) or refusals != 1 or total != 30:
        fail("refusal: counts %r, %d received" % (counts.groups(), len(recorder.received)))
    if sent + refusals + untried != total or untried == 0:
        fail("refusal: the run did not stop: %r" % (counts.groups(),))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rozsyl", required=True)
    args = parser.parse_args()
    every_recipient_once(args.rozsyl)
    refusal_stops_the_run(args.rozsyl)
    print("e2e: all checks passed")


if __name__ == "__main__":
    main()
