#!/usr/bin/python3
"""End to end: the built program sends a mailing unattended (--batch -runc)
over SMTP with AUTH LOGIN to a real SMTP server on 127.0.0.1, and what the
server received is read back with Python's MIME parser."""

import argparse
import os
import subprocess
import sys
import tempfile
import threading
from email import message_from_bytes, policy
from email.header import decode_header, make_header

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

from e2etools import fail, free_port


class Recorder:
    def __init__(self):
        self.envelopes = []
        self.sessions = 0
        self.lock = threading.Lock()

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        with self.lock:
            self.sessions += 1
        session.host_name = hostname
        return responses

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.envelopes.append((envelope.mail_from, list(envelope.rcpt_tos),
                                   envelope.original_content, session.authenticated))
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (mechanism == "LOGIN" and isinstance(auth_data, LoginPassword)
          and auth_data.login == b"uzivatel" and auth_data.password == "tajné heslo".encode("utf-8"))
    return AuthResult(success=ok, handled=False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rozsyl", required=True)
    args = parser.parse_args()

    recorder = Recorder()
    port = free_port()
    controller = Controller(recorder, hostname="127.0.0.1", port=port,
                            authenticator=authenticator, auth_require_tls=False,
                            auth_exclude_mechanism=["PLAIN"])
    controller.start()
    try:
        with tempfile.TemporaryDirectory() as tmp:
            def path(name):
                return os.path.join(tmp, name)

            # The password is stored in the legacy hex form of its
            # Windows-1250 bytes: "tajné heslo".
            password_hex = "tajné heslo".encode("cp1250").hex().upper()
            with open(path("rozsyl.ini"), "w", encoding="utf-8") as f:
                f.write("[Config]\noknem=0\nmapi=0\nsmtp=1\nautover=1\nidentifikace=1\n"
                        "[smtp]\nserver=127.0.0.1\nport=%d\nsender=odesilatel@example.org\n"
                        "overeni=1\nSMTPauth=1\naPOP=0\nlogin=uzivatel\npasswd=%s\ntimeout=20\n"
                        % (port, password_hex))
            with open(path("seznam.txt"), "wb") as f:
                f.write("jana@example.org;1;Jana Nováková\r\n"
                        "petr@example.org;0;Petr\r\n"
                        "karel@example.net;1;Karel Čapek\r\n".encode("utf-8"))
            subject = "Pozvánka na schůzi"
            with open(path("zprava.txt"), "wb") as f:
                f.write(("%s\r\nDobrý den,\r\nvaše adresa je %%email%%.\r\n"
                         ".tečka na začátku\r\n" % subject).encode("utf-8"))
            attachments = {"program.pdf": os.urandom(70000), "poznamky.txt": b"a\r\nb\r\n"}
            for name, data in attachments.items():
                with open(path(name), "wb") as f:
                    f.write(data)

            env = dict(os.environ)
            env["ROZSYL_INI"] = path("rozsyl.ini")
            env["XDG_DATA_HOME"] = path("data")
            env["ROZSYL_VERSION_URL"] = "http://127.0.0.1:9/"  # never asked in a -runc run
            cmd = [args.rozsyl, "--batch", "-runc", path("seznam.txt"), path("zprava.txt")] + \
                  [path(n) for n in attachments]
            run = subprocess.run(cmd, env=env, capture_output=True, timeout=120)
            sys.stderr.write(run.stderr.decode("utf-8", "replace"))
            if run.returncode != 0:
                fail("exit status %d" % run.returncode)
    finally:
        controller.stop()

    if recorder.sessions != 1:
        fail("%d connections, expected one" % recorder.sessions)
    got = {}
    for mail_from, rcpts, content, authenticated in recorder.envelopes:
        if not authenticated:
            fail("a message went out without AUTH LOGIN")
        if mail_from != "odesilatel@example.org":
            fail("MAIL FROM %r" % mail_from)
        if len(rcpts) != 1:
            fail("recipients %r" % rcpts)
        got[rcpts[0]] = message_from_bytes(content, policy=policy.compat32)
    if sorted(got) != ["jana@example.org", "karel@example.net"]:
        fail("messages for %r" % sorted(got))
    for address, msg in got.items():
        to = str(make_header(decode_header(msg["To"])))
        if address not in to:
            fail("To %r for %s" % (to, address))
        decoded = str(make_header(decode_header(msg["Subject"])))
        if decoded != subject:
            fail("Subject decodes to %r" % decoded)
        text = None
        files = {}
        for part in msg.walk():
            if part.is_multipart():
                continue
            name = part.get_filename()
            if name:
                files[name] = part.get_payload(decode=True)
            elif text is None:
                payload = part.get_payload(decode=True)
                text = payload.decode(part.get_content_charset() or "iso-8859-2")
        if text is None or ("vaše adresa je %s." % address) not in text:
            fail("%%email%% not replaced for %s: %r" % (address, text))
        if ".tečka na začátku" not in text:
            fail("a line starting with a dot was changed: %r" % text)
        if files != attachments:
            fail("attachments differ for %s: %r" % (address, sorted(files)))
    print("e2e: all checks passed")


if __name__ == "__main__":
    main()
