#!/usr/bin/python3
"""The check of the addresses before an unattended send, and the dry run,
with the built program against aiosmtpd on 127.0.0.1."""

import argparse
import email
import email.policy
import os
import socket
import subprocess
import sys
import tempfile

from aiosmtpd.controller import Controller


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Sink:
    """Takes every message and remembers its recipients."""

    def __init__(self):
        self.received = []

    async def handle_DATA(self, server, session, envelope):
        self.received.extend(envelope.rcpt_tos)
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rozsyl", required=True)
    args = parser.parse_args()
    failures = 0

    def check(name, ok, detail=""):
        nonlocal failures
        if ok:
            print("ok %s" % name)
        else:
            failures += 1
            print("FAIL %s\n%s" % (name, detail))

    with tempfile.TemporaryDirectory() as tmp:
        def path(name):
            return os.path.join(tmp, name)

        sink = Sink()
        port = free_port()
        controller = Controller(sink, hostname="127.0.0.1", port=port)
        controller.start()
        try:
            with open(path("rozsyl.ini"), "w") as f:
                f.write("[Config]\noknem=0\nsmtp=1\nautover=0\n[smtp]\nserver=127.0.0.1\n"
                        "port=%d\nsender=rozesilac@example.test\ntimeout=10\n" % port)
            with open(path("bad.txt"), "wb") as f:
                # A duplicate whose domain differs in letter case, and an
                # address without "@", among good ones.
                f.write(b"a@example.org;1;A\r\nb@EXAMPLE.org;1;B\r\nb@example.org;1;B2\r\n"
                        b"c.example.org;1;C\r\nd@example.org;1;D\r\n")
            with open(path("good.txt"), "wb") as f:
                f.write(b"a@example.org;1;A\r\nb@example.org;1;B\r\nx@example.org;0;X\r\n")
            with open(path("message.txt"), "wb") as f:
                f.write("Předmět „zkouška“ €\r\nDobrý den, %email%\r\n.tečka\r\n"
                        .encode("utf-8"))
            env = dict(os.environ, ROZSYL_INI=path("rozsyl.ini"), XDG_DATA_HOME=path("data"))
            env.pop("DISPLAY", None)

            def run(*argv):
                result = subprocess.run([args.rozsyl] + list(argv), env=env,
                                        capture_output=True, timeout=60)
                return result.returncode, result.stderr.decode("utf-8", "replace")

            # Without --force: the problems are printed, nothing is sent.
            status, err = run("--batch", "-runc", path("bad.txt"), path("message.txt"))
            check("bad-addresses-stop-before-sending",
                  status == 3 and sink.received == []
                  and 'bad address on line 3 "b@example.org": the same address as line 2' in err
                  and 'bad address on line 4 "c.example.org": no "@"' in err
                  and "0 sent, 0 refused, 5 not tried of 5" in err,
                  "status %d, received %r\n%s" % (status, sink.received, err))

            # With --force: printed, then sent to every checked address.
            status, err = run("--batch", "--force", "-runc", path("bad.txt"),
                              path("message.txt"))
            check("force-sends-anyway",
                  status == 0 and sink.received == ["a@example.org", "b@EXAMPLE.org",
                                                    "b@example.org", "c.example.org",
                                                    "d@example.org"]
                  and 'bad address on line 4 "c.example.org": no "@"' in err
                  and "5 sent, 0 refused, 0 not tried of 5" in err,
                  "status %d, received %r\n%s" % (status, sink.received, err))
            del sink.received[:]

            # The dry run sends nothing and writes each checked recipient's
            # message; what Python reads back is what was typed. Its server
            # is a port nobody listens on: a connection would fail the run.
            with open(path("closed.ini"), "w") as f:
                f.write("[Config]\noknem=0\nsmtp=1\nautover=0\nidentifikace=0\n[smtp]\nserver=127.0.0.1\n"
                        "port=%d\nsender=rozesilac@example.test\ntimeout=10\n" % free_port())
            env["ROZSYL_INI"] = path("closed.ini")
            out = path("out")
            status, err = run("--batch", "--dry-run", out, "-runc", path("good.txt"),
                              path("message.txt"))
            names = sorted(os.listdir(out)) if os.path.isdir(out) else []
            messages = []
            for name in names:
                with open(os.path.join(out, name), "rb") as f:
                    messages.append(f.read())
            parsed = [email.message_from_bytes(m, policy=email.policy.default)
                      for m in messages]
            check("dry-run-writes-every-checked-message",
                  status == 0 and names == ["0001.eml", "0002.eml"]
                  and sink.received == []
                  and "dry run, nothing sent: 2 of 2 messages written" in err,
                  "status %d, files %r, received %r\n%s" % (status, names, sink.received, err))
            if len(parsed) == 2:
                check("dry-run-messages-read-as-typed",
                      [str(p["To"]) for p in parsed] == ["a@example.org", "b@example.org"]
                      and all(str(p["Subject"]) == "Předmět „zkouška“ €" for p in parsed)
                      and parsed[1].get_content().replace("\r\n", "\n") == "Dobrý den, b@example.org\n.tečka\n"
                      and all(b"\n" not in m.replace(b"\r\n", b"") for m in messages)
                      and all(p["Message-ID"] for p in parsed)
                      and parsed[0]["Message-ID"] != parsed[1]["Message-ID"],
                      repr(messages))

            # A folder that cannot be made: status 3, a clear reason, nothing
            # sent or written.
            with open(path("plain-file"), "w") as f:
                f.write("x")
            status, err = run("--batch", "--dry-run", path("plain-file/out"), "-runc",
                              path("good.txt"), path("message.txt"))
            check("dry-run-folder-not-writable",
                  status == 3 and "--dry-run: the folder" in err and sink.received == [],
                  "status %d\n%s" % (status, err))

            # --dry-run and --force belong to --batch.
            status, err = run("--dry-run", out, "-runc", path("good.txt"), path("message.txt"))
            check("dry-run-without-batch-is-usage", status == 2, err)
            status, err = run("--force", "-runc", path("good.txt"), path("message.txt"))
            check("force-without-batch-is-usage", status == 2, err)

            # The window method builds no message: nothing is written.
            with open(path("oknem.ini"), "w") as f:
                f.write("[Config]\noknem=1\nautover=0\n")
            env["ROZSYL_INI"] = path("oknem.ini")
            status, err = run("--batch", "--dry-run", path("out2"), "-runc", path("good.txt"),
                              path("message.txt"))
            written = os.listdir(path("out2")) if os.path.isdir(path("out2")) else []
            check("dry-run-of-the-window-method-is-bad-input",
                  status == 3 and written == [], "status %d, %r\n%s" % (status, written, err))
        finally:
            controller.stop()
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
