#!/usr/bin/python3
"""The exit statuses of unattended runs, as a table of command lines."""

import argparse
import os
import socket
import subprocess
import sys
import tempfile

from aiosmtpd.controller import Controller


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Sink:
    async def handle_DATA(self, server, session, envelope):
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rozsyl", required=True)
    args = parser.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        def path(name):
            return os.path.join(tmp, name)

        with open(path("rozsyl.ini"), "w") as f:
            f.write("[Config]\noknem=0\nsmtp=1\n[smtp]\nserver=127.0.0.1\nport=%d\n"
                    "sender=a@example.org\ntimeout=5\n" % closed_port())
        with open(path("list.txt"), "wb") as f:
            f.write(b"a@example.org;1;A\r\n")
        with open(path("empty.txt"), "wb") as f:
            f.write(b"")
        with open(path("message.txt"), "wb") as f:
            f.write(b"Subject\r\nBody\r\n")
        # A list whose second address carries a control character, sent to a
        # server that is there: the address is refused before RCPT.
        with open(path("refused.txt"), "wb") as f:
            f.write(b"a@example.org;1;A\r\nb@exa\x0bmple.org;1;B\r\n")
        sink_port = closed_port()
        controller = Controller(Sink(), hostname="127.0.0.1", port=sink_port)
        controller.start()
        with open(path("live.ini"), "w") as f:
            f.write("[Config]\noknem=0\nsmtp=1\n[smtp]\nserver=127.0.0.1\nport=%d\n"
                    "sender=a@example.org\ntimeout=5\n" % sink_port)
        env = dict(os.environ, ROZSYL_INI=path("rozsyl.ini"), XDG_DATA_HOME=path("data"))
        env.pop("DISPLAY", None)

        rows = [
            ("help-prints-usage", ["--help"], 0, "Usage"),
            ("version-prints-version", ["--version"], 0, "rozsyl "),
            ("batch-without-run-is-usage", ["--batch"], 2, ""),
            ("batch-with-two-parameters-is-usage", ["--batch", "-run", path("list.txt")], 2, ""),
            ("unknown-option-is-usage", ["--frobnicate"], 2, ""),
            ("missing-list-is-bad-input",
             ["--batch", "-runc", path("none.txt"), path("message.txt")], 3, ""),
            ("missing-message-file-is-bad-input",
             ["--batch", "-runc", path("list.txt"), path("none.txt")], 3, ""),
            ("empty-list-is-bad-input",
             ["--batch", "-runc", path("empty.txt"), path("message.txt")], 3, ""),
            ("server-down-is-send-failure",
             ["--batch", "-run", path("list.txt"), path("message.txt")], 1, ""),
            ("refused-address-is-bad-input",
             ["--batch", "-runc", path("refused.txt"), path("message.txt")], 3,
             "1 of 2 messages sent"),
        ]
        try:
            for name, argv, status, text in rows:
                run_env = dict(env)
                if name.startswith("refused"):
                    run_env["ROZSYL_INI"] = path("live.ini")
                run = subprocess.run([args.rozsyl] + argv, env=run_env, capture_output=True,
                                     timeout=60)
                out = (run.stdout + run.stderr).decode("utf-8", "replace")
                if run.returncode != status or text not in out:
                    failures += 1
                    print("FAIL %s: status %d (expected %d)\n%s" % (name, run.returncode, status, out))
                else:
                    print("ok %s" % name)
        finally:
            controller.stop()
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
