#!/usr/bin/python3
"""SIGTERM stops an unattended run once the message under way is sent: the
status is 4, the counts line adds up, and every recipient the run counts as
sent was received exactly once."""

import argparse
import asyncio
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading

from aiosmtpd.controller import Controller

TOTAL = 20


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class SlowSink:
    """Takes every message after a pause, and tells when three are in."""

    def __init__(self):
        self.received = []
        self.three = threading.Event()

    async def handle_DATA(self, server, session, envelope):
        await asyncio.sleep(0.2)
        self.received.extend(envelope.rcpt_tos)
        if len(self.received) >= 3:
            self.three.set()
        return "250 OK"


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rozsyl", required=True)
    args = parser.parse_args()
    sink = SlowSink()
    port = free_port()
    controller = Controller(sink, hostname="127.0.0.1", port=port)
    controller.start()
    try:
        with tempfile.TemporaryDirectory() as tmp:
            ini = os.path.join(tmp, "rozsyl.ini")
            with open(ini, "w") as f:
                f.write("[Config]\noknem=0\nsmtp=1\nautover=0\n[smtp]\nserver=127.0.0.1\n"
                        "port=%d\nsender=a@example.org\ntimeout=10\n" % port)
            with open(os.path.join(tmp, "list.txt"), "w") as f:
                for i in range(TOTAL):
                    f.write("r%02d@example.org;1;R\r\n" % i)
            with open(os.path.join(tmp, "message.txt"), "w") as f:
                f.write("Subject\r\nBody\r\n")
            env = dict(os.environ, ROZSYL_INI=ini, XDG_DATA_HOME=os.path.join(tmp, "data"),
                       XDG_STATE_HOME=os.path.join(tmp, "state"))
            env.pop("DISPLAY", None)
            run = subprocess.Popen(
                [args.rozsyl, "--batch", "-runc", os.path.join(tmp, "list.txt"),
                 os.path.join(tmp, "message.txt")],
                env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if not sink.three.wait(60):
                run.kill()
                fail("three messages did not arrive within 60 s")
            run.send_signal(signal.SIGTERM)
            try:
                out, err = run.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                run.kill()
                fail("the run did not end within 60 s of SIGTERM")
    finally:
        controller.stop()

    err = err.decode("utf-8", "replace")
    if run.returncode != 4:
        fail("exit status %d, stderr %r" % (run.returncode, err))
    counts = re.search(r"Rozsyl: (\d+) sent, (\d+) refused, (\d+) not tried of (\d+)", err)
    if not counts:
        fail("no counts line in %r" % err)
    sent, refused, not_tried, total = (int(x) for x in counts.groups())
    if total != TOTAL or refused != 0 or sent + not_tried != TOTAL or not_tried == 0:
        fail("counts %r" % counts.group(0))
    if len(sink.received) != len(set(sink.received)):
        fail("a recipient was sent twice: %r" % sink.received)
    if len(sink.received) != sent:
        fail("%d sent by the count, %d received" % (sent, len(sink.received)))
    print("ok: %s" % counts.group(0))


if __name__ == "__main__":
    main()
