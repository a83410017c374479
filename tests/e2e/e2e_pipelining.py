#!/usr/bin/python3
"""End to end: the built program sends a mailing unattended (--batch -runc)
to a real SMTP server on 127.0.0.1 that offers PIPELINING, once with the
setting on (the default) and once with smtp/pipelining=0; every checked
recipient must receive its message exactly once, over one connection."""

import argparse
import os
import subprocess
import sys
import tempfile
import threading

from aiosmtpd.controller import Controller

from e2etools import fail, free_port

RECIPIENTS = ["adresat%02d@example.org" % i for i in range(25)]


class Recorder:
    def __init__(self):
        self.received = []
        self.sessions = 0
        self.lock = threading.Lock()

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        with self.lock:
            self.sessions += 1
        session.host_name = hostname
        # The server reads its input line by line, so it can take commands
        # sent together; it says so.
        return responses[:-1] + ["250-PIPELINING", responses[-1]]

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.received.extend(envelope.rcpt_tos)
        return "250 OK"


def run(rozsyl, pipelining):
    recorder = Recorder()
    port = free_port()
    controller = Controller(recorder, hostname="127.0.0.1", port=port)
    controller.start()
    try:
        with tempfile.TemporaryDirectory() as tmp:
            def path(name):
                return os.path.join(tmp, name)

            with open(path("rozsyl.ini"), "w", encoding="utf-8") as f:
                f.write("[Config]\noknem=0\nmapi=0\nsmtp=1\nautover=0\n"
                        "[smtp]\nserver=127.0.0.1\nport=%d\nsender=odesilatel@example.org\n"
                        "timeout=20\n%s" % (port, "" if pipelining else "pipelining=0\n"))
            with open(path("seznam.txt"), "wb") as f:
                for i, address in enumerate(RECIPIENTS):
                    f.write(("%s;1;Adresát %d\r\n" % (address, i)).encode("utf-8"))
                f.write(b"vynechany@example.org;0;Nechci\r\n")
            with open(path("zprava.txt"), "wb") as f:
                f.write("Zkouška\r\nDobrý den, %email%.\r\n.tečka\r\n".encode("utf-8"))

            env = dict(os.environ)
            env["ROZSYL_INI"] = path("rozsyl.ini")
            env["XDG_DATA_HOME"] = path("data")
            env["ROZSYL_VERSION_URL"] = "http://127.0.0.1:9/"
            cmd = [rozsyl, "--batch", "-runc", path("seznam.txt"), path("zprava.txt")]
            done = subprocess.run(cmd, env=env, capture_output=True, timeout=120)
            sys.stderr.write(done.stderr.decode("utf-8", "replace"))
            if done.returncode != 0:
                fail("pipelining=%d: exit status %d" % (pipelining, done.returncode))
    finally:
        controller.stop()

    if recorder.sessions != 1:
        fail("pipelining=%d: %d connections, expected one" % (pipelining, recorder.sessions))
    if sorted(recorder.received) != RECIPIENTS:
        fail("pipelining=%d: received for %r" % (pipelining, recorder.received))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rozsyl", required=True)
    args = parser.parse_args()
    run(args.rozsyl, True)
    run(args.rozsyl, False)
    print("e2e: all checks passed")


if __name__ == "__main__":
    main()
