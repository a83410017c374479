#!/usr/bin/python3
"""End to end: the built program logs in to a real SMTP server on 127.0.0.1
with the secret printed by the command in smtp/heslocmd (a helper script,
run without a shell): AUTH PLAIN with a password when the server offers
PLAIN and not LOGIN, XOAUTH2 with an access token when smtp/auth=oauth2
(the server's handler checks the token), and refused or failing logins. The
password and the token appear nowhere in the program's output, neither as
they are nor in the base64 form they travel in."""

import argparse
import base64
import json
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
TOKEN = "ya29.Tajny-pristupovy-token_1234567890abcdef"
USER = "uzivatel@example.org"


class Recorder:
    """Records what arrives; its auth_XOAUTH2 method adds the mechanism to
    the server, and like a real provider it answers a bad token with a 334
    error report first."""

    def __init__(self):
        self.received = []
        self.mechanisms = []
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.received.append((list(envelope.rcpt_tos), session.authenticated))
        return "250 OK"

    async def auth_XOAUTH2(self, server, args):
        if len(args) != 2:
            await server.push("501 5.5.2 An initial response is required")
            return AuthResult(success=False, handled=True)
        try:
            fields = base64.b64decode(args[1], validate=True).split(b"\x01")
        except ValueError:
            await server.push("501 5.5.2 Can't decode base64")
            return AuthResult(success=False, handled=True)
        with self.lock:
            self.mechanisms.append("XOAUTH2")
        if fields == [b"user=" + USER.encode(), b"auth=Bearer " + TOKEN.encode(), b"", b""]:
            return AuthResult(success=True, auth_data=USER)
        report = json.dumps({"status": "401", "schemes": "bearer", "scope": "smtp"})
        await server.challenge_auth(report)
        # Not handled: the server answers 535 itself.
        return AuthResult(success=False, handled=False)


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (mechanism == "PLAIN" and isinstance(auth_data, LoginPassword)
          and auth_data.login == USER.encode() and auth_data.password == SECRET.encode())
    return AuthResult(success=ok, handled=False)


def forms_of(secret):
    """The secret as it is and as it travels in AUTH PLAIN and XOAUTH2."""
    plain = b"\0" + USER.encode() + b"\0" + secret.encode()
    xoauth2 = b"user=" + USER.encode() + b"\x01auth=Bearer " + secret.encode() + b"\x01\x01"
    return [secret.encode(), base64.b64encode(secret.encode()), base64.b64encode(plain),
            base64.b64encode(xoauth2)]


# The helper's path holds a blank, so it is quoted; the command runs without
# a shell. The settings file drops one pair of quotes around a whole value,
# so a path standing alone is written in two.
WITH_ARGUMENTS = '"%s" --account smtp'
ALONE = '""%s""'

# (name, helper's output, helper's status, smtp/auth, expected status, what
# the output must say, the secret that must not show, heslocmd)
CASES = [
    ("password_by_plain", SECRET, 0, "", 0, "2 sent", SECRET, WITH_ARGUMENTS),
    ("token_by_xoauth2", TOKEN, 0, "oauth2", 0, "2 sent", TOKEN, WITH_ARGUMENTS),
    ("token_helper_path_alone", TOKEN, 0, "oauth2", 0, "2 sent", TOKEN, ALONE),
    ("wrong_token_refused", TOKEN[:-1] + "X", 0, "oauth2", 1, "535 5.7.8", TOKEN[:-1] + "X",
     WITH_ARGUMENTS),
    ("wrong_password_refused", SECRET + "X", 0, "", 1, "535 5.7.8", SECRET + "X",
     WITH_ARGUMENTS),
    ("helper_fails", "", 2, "oauth2", 1, "keyring is locked", TOKEN, WITH_ARGUMENTS),
]


def run_case(rozsyl, port, case):
    name, printed, status, auth, _, _, _, command = case
    with tempfile.TemporaryDirectory() as tmp:
        def path(file_name):
            return os.path.join(tmp, file_name)

        helper = path("token helper.sh")
        with open(helper, "w") as f:
            f.write("#!/bin/sh\n")
            if printed:
                f.write("printf '%s\\n' '" + printed + "'\n")
            if status:
                f.write("echo 'keyring is locked' >&2\nexit %d\n" % status)
        os.chmod(helper, stat.S_IRWXU)
        with open(path("rozsyl.ini"), "w", encoding="utf-8") as f:
            f.write("[Config]\noknem=0\nmapi=0\nsmtp=1\nautover=0\n"
                    "[smtp]\nserver=127.0.0.1\nport=%d\nsender=odesilatel@example.org\n"
                    "overeni=1\nSMTPauth=1\naPOP=0\nlogin=%s\ntimeout=20\n"
                    "heslocmd=%s\n%s"
                    % (port, USER, command % helper, ("auth=%s\n" % auth) if auth else ""))
        with open(path("seznam.txt"), "wb") as f:
            f.write(b"jana@example.org;1;Jana\r\nkarel@example.net;1;Karel\r\n")
        with open(path("zprava.txt"), "wb") as f:
            f.write(b"Predmet\r\nText.\r\n")

        env = dict(os.environ)
        env["ROZSYL_INI"] = path("rozsyl.ini")
        env["HOME"] = tmp
        env["XDG_CONFIG_HOME"] = path("config")
        env["XDG_DATA_HOME"] = path("data")
        env["ROZSYL_VERSION_URL"] = "http://127.0.0.1:9/"
        cmd = [rozsyl, "--batch", "-runc", path("seznam.txt"), path("zprava.txt")]
        return subprocess.run(cmd, env=env, capture_output=True, timeout=120)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rozsyl", required=True)
    args = parser.parse_args()

    failures = 0
    for case in CASES:
        name, _, _, auth, status, says, secret, _ = case
        recorder = Recorder()
        port = free_port()
        controller = Controller(recorder, hostname="127.0.0.1", port=port,
                                authenticator=authenticator, auth_require_tls=False,
                                auth_exclude_mechanism=["LOGIN"])
        controller.start()
        try:
            run = run_case(args.rozsyl, port, case)
        finally:
            controller.stop()
        output = run.stdout + run.stderr
        problems = []
        for form in forms_of(secret):
            if form in output:
                problems.append("the secret appears in the output (%r)" % form[:12])
        if run.returncode != status:
            problems.append("exit status %d (expected %d)" % (run.returncode, status))
        if says.encode() not in output:
            problems.append("the output does not say %r" % says)
        received = sorted(r[0][0] for r in recorder.received)
        if status == 0:
            if received != ["jana@example.org", "karel@example.net"]:
                problems.append("received %r" % recorder.received)
            if not all(r[1] for r in recorder.received):
                problems.append("a message went out without logging in")
        elif received:
            problems.append("messages went out after a failed login: %r" % received)
        if auth == "oauth2" and not case[2] and recorder.mechanisms != ["XOAUTH2"]:
            problems.append("mechanisms used %r" % recorder.mechanisms)
        if problems:
            failures += 1
            print("FAIL %s: %s\n%s" % (name, "; ".join(problems),
                                       output.decode("utf-8", "replace")))
        else:
            print("ok %s" % name)
    if failures:
        sys.exit(1)
    print("e2e: all checks passed")


if __name__ == "__main__":
    main()
