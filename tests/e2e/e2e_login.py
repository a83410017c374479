#!/usr/bin/python3
"""End to end: the built program logs in with AUTH PLAIN to a real SMTP
server on 127.0.0.1 that offers PLAIN and not LOGIN, taking the password
from smtp/heslocmd (a helper script, run without a shell); the password
appears nowhere in the program's output."""

import argparse
import os
import stat
import subprocess
import sys
import tempfile
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

from e2etools import fail, free_port

SECRET = "Heslo-z-klicenky-7"


class Recorder:
    def __init__(self):
        self.received = []
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.received.append((list(envelope.rcpt_tos), session.authenticated))
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (mechanism == "PLAIN" and isinstance(auth_data, LoginPassword)
          and auth_data.login == b"uzivatel" and auth_data.password == SECRET.encode())
    return AuthResult(success=ok, handled=False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rozsyl", required=True)
    args = parser.parse_args()

    recorder = Recorder()
    port = free_port()
    controller = Controller(recorder, hostname="127.0.0.1", port=port,
                            authenticator=authenticator, auth_require_tls=False,
                            auth_exclude_mechanism=["LOGIN"])
    controller.start()
    try:
        with tempfile.TemporaryDirectory() as tmp:
            def path(name):
                return os.path.join(tmp, name)

            helper = path("heslo-helper.sh")
            with open(helper, "w") as f:
                f.write("#!/bin/sh\nprintf '%s\\n' '" + SECRET + "'\n")
            os.chmod(helper, stat.S_IRWXU)
            with open(path("rozsyl.ini"), "w", encoding="utf-8") as f:
                f.write("[Config]\noknem=0\nmapi=0\nsmtp=1\nautover=0\n"
                        "[smtp]\nserver=127.0.0.1\nport=%d\nsender=odesilatel@example.org\n"
                        "overeni=1\nSMTPauth=1\naPOP=0\nlogin=uzivatel\ntimeout=20\n"
                        "heslocmd=%s\n" % (port, helper))
            with open(path("seznam.txt"), "wb") as f:
                f.write(b"jana@example.org;1;Jana\r\nkarel@example.net;1;Karel\r\n")
            with open(path("zprava.txt"), "wb") as f:
                f.write(b"Predmet\r\nText.\r\n")

            env = dict(os.environ)
            env["ROZSYL_INI"] = path("rozsyl.ini")
            env["XDG_DATA_HOME"] = path("data")
            env["ROZSYL_VERSION_URL"] = "http://127.0.0.1:9/"
            cmd = [args.rozsyl, "--batch", "-runc", path("seznam.txt"), path("zprava.txt")]
            run = subprocess.run(cmd, env=env, capture_output=True, timeout=120)
            output = run.stdout + run.stderr
            sys.stderr.write(output.decode("utf-8", "replace"))
            if SECRET.encode() in output:
                fail("the password appears in the output")
            if run.returncode != 0:
                fail("exit status %d" % run.returncode)
    finally:
        controller.stop()

    if sorted(r[0][0] for r in recorder.received) != ["jana@example.org", "karel@example.net"]:
        fail("received %r" % recorder.received)
    if not all(r[1] for r in recorder.received):
        fail("a message went out without logging in")
    print("e2e: all checks passed")


if __name__ == "__main__":
    main()
