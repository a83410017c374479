#!/usr/bin/python3
"""End to end against a real SMTP server on 127.0.0.1 (aiosmtpd): international
addresses (the domain in its ASCII form; a non-ASCII local part with SMTPUTF8,
or refused without it), a message over the server's SIZE limit (refused before
the first recipient), and the one warning line of a login without TLS."""

import argparse
import os
import ssl
import subprocess
import sys
import tempfile
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

from e2etools import fail, free_port

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")


class Recorder:
    def __init__(self):
        self.received = []
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.received.append((envelope.mail_from, list(envelope.rcpt_tos),
                                  envelope.mail_options, envelope.original_content))
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    return AuthResult(success=True, handled=False)


def run_case(rozsyl, name, server_options, ini_extra, recipients, body=b"Text.\r\n"):
    """Runs one --batch send; returns (exit status, stderr text, received)."""
    recorder = Recorder()
    port = free_port()
    controller = Controller(recorder, hostname="127.0.0.1", port=port, **server_options)
    controller.start()
    try:
        with tempfile.TemporaryDirectory() as tmp:
            def path(item):
                return os.path.join(tmp, item)

            with open(path("rozsyl.ini"), "w", encoding="utf-8") as f:
                f.write("[Config]\noknem=0\nmapi=0\nsmtp=1\nautover=0\n"
                        "[smtp]\nserver=127.0.0.1\nport=%d\nsender=odesilatel@háj.example\n"
                        "timeout=20\n%s" % (port, ini_extra))
            with open(path("seznam.txt"), "wb") as f:
                f.write(b"".join(r.encode("utf-8") + b";1;X\r\n" for r in recipients))
            with open(path("zprava.txt"), "wb") as f:
                f.write(b"Predmet\r\n" + body)
            env = dict(os.environ)
            env["ROZSYL_INI"] = path("rozsyl.ini")
            env["XDG_DATA_HOME"] = path("data")
            env["ROZSYL_VERSION_URL"] = "http://127.0.0.1:9/"
            cmd = [rozsyl, "--batch", "-runc", path("seznam.txt"), path("zprava.txt")]
            run = subprocess.run(cmd, env=env, capture_output=True, timeout=120)
    finally:
        controller.stop()
    err = run.stderr.decode("utf-8", "replace")
    sys.stderr.write("--- %s (exit %d)\n%s" % (name, run.returncode, err))
    return run.returncode, err, recorder.received


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rozsyl", required=True)
    args = parser.parse_args()
    rozsyl = args.rozsyl

    # SMTPUTF8 offered: the domains in ASCII form, the local part as it is.
    status, err, received = run_case(
        rozsyl, "smtputf8", {"enable_SMTPUTF8": True}, "",
        ["jiří@háj.example", "jan@bücher.example"])
    if status != 0:
        fail("smtputf8: exit status %d" % status)
    rcpts = [r[1][0] for r in received]
    if rcpts != ["jiří@xn--hj-mia.example", "jan@xn--bcher-kva.example"]:
        fail("smtputf8: received %r" % rcpts)
    if any(r[0] != "odesilatel@xn--hj-mia.example" for r in received):
        fail("smtputf8: sender %r" % [r[0] for r in received])
    if "SMTPUTF8" not in received[0][2] or "SMTPUTF8" in received[1][2]:
        fail("smtputf8: MAIL FROM options %r" % [r[2] for r in received])
    if b"To: jan@xn--bcher-kva.example" not in received[1][3]:
        fail("smtputf8: the To: header keeps the non-ASCII domain")

    # Not offered: the first goes, the second is refused before its message.
    status, err, received = run_case(
        rozsyl, "no-smtputf8", {"enable_SMTPUTF8": False}, "",
        ["jan@bücher.example", "jiří@háj.example", "eva@example.org"])
    if status == 0:
        fail("no-smtputf8: exit status 0")
    if [r[1][0] for r in received] != ["jan@xn--bcher-kva.example"]:
        fail("no-smtputf8: received %r" % [r[1] for r in received])
    if "server does not accept non-ASCII addresses (SMTPUTF8)" not in err:
        fail("no-smtputf8: no reason in the output")
    if "1 sent, 1 refused, 1 not tried of 3" not in err:
        fail("no-smtputf8: counts")

    # A SIZE limit below the message: nothing is sent.
    status, err, received = run_case(
        rozsyl, "size", {"data_size_limit": 400}, "",
        ["jan@example.org", "eva@example.org"], b"x" * 600 + b"\r\n")
    if status == 0 or received:
        fail("size: exit status %d, received %d" % (status, len(received)))
    if "nejvýše 400 bajtů" not in err or "0 sent, 0 refused, 2 not tried of 2" not in err:
        fail("size: the box with both sizes or the counts is missing")

    # A login without TLS: one warning line; naming STARTTLS when offered.
    login = "overeni=1\nSMTPauth=1\nlogin=uzivatel\npasswd=736563726574\ntls=0\n"
    auth = {"authenticator": authenticator, "auth_require_tls": False}
    status, err, received = run_case(rozsyl, "clear", auth, login, ["jan@example.org"])
    if status != 0 or len(received) != 1:
        fail("clear: exit status %d, received %d" % (status, len(received)))
    warnings = [line for line in err.splitlines() if "Varování" in line]
    if len(warnings) != 1 or "STARTTLS" in warnings[0]:
        fail("clear: warning lines %r" % warnings)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(os.path.join(DATA, "tls", "server.pem"),
                            os.path.join(DATA, "tls", "server.key"))
    status, err, received = run_case(rozsyl, "clear-starttls",
                                     dict(auth, tls_context=context), login, ["jan@example.org"])
    if status != 0 or len(received) != 1:
        fail("clear-starttls: exit status %d, received %d" % (status, len(received)))
    warnings = [line for line in err.splitlines() if "Varování" in line]
    if len(warnings) != 1 or "STARTTLS" not in warnings[0]:
        fail("clear-starttls: warning lines %r" % warnings)
    # No login: no warning.
    status, err, received = run_case(rozsyl, "no-login", {}, "tls=0\n", ["jan@example.org"])
    if status != 0 or "Varování" in err:
        fail("no-login: exit status %d or a warning" % status)
    print("e2e: all checks passed")


if __name__ == "__main__":
    main()
