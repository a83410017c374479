#!/usr/bin/python3
"""End to end: --batch needs no display. The built program runs with no
QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY in its environment and still
sends the mailing to a real SMTP server on 127.0.0.1, with the exit status
and the counts line of a run that had a display."""

import argparse
import os
import subprocess
import sys
import tempfile
import threading

from aiosmtpd.controller import Controller

from e2etools import fail, free_port


class Recorder:
    def __init__(self):
        self.rcpts = []
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.rcpts.extend(envelope.rcpt_tos)
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rozsyl", required=True)
    args = parser.parse_args()

    recorder = Recorder()
    port = free_port()
    controller = Controller(recorder, hostname="127.0.0.1", port=port)
    controller.start()
    try:
        with tempfile.TemporaryDirectory() as tmp:
            def path(name):
                return os.path.join(tmp, name)

            with open(path("rozsyl.ini"), "w", encoding="utf-8") as f:
                f.write("[Config]\noknem=0\nmapi=0\nsmtp=1\n"
                        "[smtp]\nserver=127.0.0.1\nport=%d\nsender=odesilatel@example.org\n"
                        "timeout=20\n" % port)
            with open(path("seznam.txt"), "wb") as f:
                f.write(b"a@example.org;1;A\r\nb@example.org;1;B\r\nc@example.org;0;C\r\n")
            with open(path("zprava.txt"), "wb") as f:
                f.write("Předmět\r\nDobrý den.\r\n".encode("utf-8"))

            env = {k: v for k, v in os.environ.items()
                   if k not in ("QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY")}
            env["ROZSYL_INI"] = path("rozsyl.ini")
            env["XDG_STATE_HOME"] = path("state")
            cmd = [args.rozsyl, "--batch", "-run", path("seznam.txt"), path("zprava.txt")]
            run = subprocess.run(cmd, env=env, capture_output=True, timeout=120)
            err = run.stderr.decode("utf-8", "replace")
            sys.stderr.write(err)
            if run.returncode != 0:
                fail("exit status %d" % run.returncode)
            if "Rozsyl: 2 sent, 0 refused, 0 not tried of 2" not in err:
                fail("no counts line")
    finally:
        controller.stop()

    if sorted(recorder.rcpts) != ["a@example.org", "b@example.org"]:
        fail("the server got %r" % sorted(recorder.rcpts))
    print("e2e: all checks passed")


if __name__ == "__main__":
    main()
