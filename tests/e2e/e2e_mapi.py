#!/usr/bin/python3
"""End to end: the built program sends a mailing unattended (--batch -runc)
through the installed mail program, with Debian's msmtp as the submission
command delivering to a real SMTP server on 127.0.0.1; what the server
received is read back with Python's MIME parser. A second run names a
submission command that fails and must end with status 1 and say why."""

import argparse
import os
import subprocess
import sys
import tempfile
import threading
from email import message_from_bytes, policy
from email.header import decode_header, make_header

from aiosmtpd.controller import Controller

from e2etools import fail, free_port


class Recorder:
    def __init__(self):
        self.envelopes = []
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.envelopes.append((envelope.mail_from, list(envelope.rcpt_tos),
                                   envelope.original_content))
        return "250 OK"


def write_ini(path, sendmail):
    with open(path, "w", encoding="utf-8") as f:
        f.write("[Config]\noknem=0\nmapi=1\nsmtp=0\nautover=1\nidentifikace=1\n"
                "[mapi]\nokno=0\npriloha=0\nsendmail=%s\n" % sendmail)


def run(rozsyl, tmp, files):
    env = dict(os.environ)
    env["ROZSYL_INI"] = os.path.join(tmp, "rozsyl.ini")
    env["HOME"] = tmp
    env["XDG_CONFIG_HOME"] = os.path.join(tmp, "config")
    env["XDG_DATA_HOME"] = os.path.join(tmp, "data")
    env["XDG_CACHE_HOME"] = os.path.join(tmp, "cache")
    env["ROZSYL_VERSION_URL"] = "http://127.0.0.1:9/"  # never asked in a -runc run
    cmd = [rozsyl, "--batch", "-runc"] + [os.path.join(tmp, n) for n in files]
    return subprocess.run(cmd, env=env, capture_output=True, timeout=120)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rozsyl", required=True)
    args = parser.parse_args()

    recorder = Recorder()
    port = free_port()
    controller = Controller(recorder, hostname="127.0.0.1", port=port)
    controller.start()
    subject = "Pozvánka na schůzi 🐎 – příliš žluťoučký kůň úpěl ďábelské ódy"
    attachment = os.urandom(70000)
    try:
        with tempfile.TemporaryDirectory() as tmp:
            def path(name):
                return os.path.join(tmp, name)

            conf = path("msmtprc")
            with open(conf, "w", encoding="utf-8") as f:
                f.write("defaults\nsyslog off\nlogfile\n"
                        "account default\nhost 127.0.0.1\nport %d\n"
                        "from odesilatel@example.org\nauth off\ntls off\n" % port)
            os.chmod(conf, 0o600)
            write_ini(path("rozsyl.ini"), '/usr/bin/msmtp -C "%s" -i --' % conf)
            with open(path("seznam.txt"), "wb") as f:
                f.write("jana@example.org;1;Jana Nováková\r\n"
                        "petr@example.org;0;Petr\r\n"
                        " karel@example.net;1;Karel Čapek\r\n".encode("utf-8"))
            with open(path("zprava.txt"), "wb") as f:
                f.write(("%s\r\nDobrý den,\r\nvaše adresa je [%%email%%].\r\n"
                         ".tečka na začátku\r\n" % subject).encode("utf-8"))
            with open(path("program.pdf"), "wb") as f:
                f.write(attachment)

            done = run(args.rozsyl, tmp, ["seznam.txt", "zprava.txt", "program.pdf"])
            sys.stderr.write(done.stderr.decode("utf-8", "replace"))
            if done.returncode != 0:
                fail("exit status %d" % done.returncode)

            # The submission command fails: status 1 and the reason on stderr.
            write_ini(path("rozsyl.ini"), "/bin/sh -c \"echo 'nelze odeslat' >&2; exit 75\" sh")
            failed = run(args.rozsyl, tmp, ["seznam.txt", "zprava.txt"])
            err = failed.stderr.decode("utf-8", "replace")
            if failed.returncode != 1:
                fail("failing submission: exit status %d, stderr %r" % (failed.returncode, err))
            if "nelze odeslat" not in err or "75" not in err:
                fail("failing submission: the reason is missing from stderr: %r" % err)
    finally:
        controller.stop()

    got = {}
    for mail_from, rcpts, content in recorder.envelopes:
        if mail_from != "odesilatel@example.org":
            fail("MAIL FROM %r" % mail_from)
        if len(rcpts) != 1:
            fail("recipients %r" % rcpts)
        got[rcpts[0]] = message_from_bytes(content, policy=policy.default)
    if sorted(got) != ["jana@example.org", "karel@example.net"]:
        fail("messages for %r" % sorted(got))
    for address, msg in got.items():
        if msg["To"] != address:
            fail("To %r for %s" % (msg["To"], address))
        decoded = str(make_header(decode_header(msg["Subject"])))
        if decoded != subject:
            fail("Subject decodes to %r" % decoded)
        for raw in msg.get_all("Subject"):
            if len(str(raw)) > 998:
                fail("subject line too long")
        body = msg.get_body(preferencelist=("plain",))
        if body.get_content_charset() != "utf-8":
            fail("text part charset %r" % body.get_content_charset())
        text = body.get_content().replace("\r\n", "\n")
        item = " karel@example.net" if address.startswith("karel") else address
        if ("vaše adresa je [%s]." % item) not in text:
            fail("%%email%% not replaced for %s: %r" % (address, text))
        if "\n.tečka na začátku\n" not in text:
            fail("a line starting with a dot was changed: %r" % text)
        if "Generated with Rozsyl." not in text:
            fail("footer missing: %r" % text)
        files = {part.get_filename(): part.get_content() for part in msg.iter_attachments()}
        if files != {"program.pdf": attachment}:
            fail("attachments differ for %s: %r" % (address, sorted(files)))
    print("e2e: all checks passed")


if __name__ == "__main__":
    main()
