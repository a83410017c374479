#!/usr/bin/python3
"""End to end: a table of subjects and bodies (Czech, typographic quotes,
the euro sign, emoji, 200-character texts, lines starting with a dot) goes
out with the built program (--batch -runc), with an attachment whose name
holds "ř", over three paths: SMTP to a server that offers 8BITMIME, SMTP to
a server that offers PIPELINING but not 8BITMIME, and the submission program
(Debian's msmtp). Every message the server on 127.0.0.1 received is read back
with Python's e-mail parser (policy.default): the decoded subject and body
equal what was typed, character for character, the attachment's name and
bytes equal the file's, and no two messages share a Message-ID."""

import argparse
import os
import subprocess
import sys
import tempfile
import threading
from email import message_from_bytes, policy

from aiosmtpd.controller import Controller

from e2etools import fail, free_port

LONG_WORDS = ("Příliš žluťoučký kůň úpěl ďábelské ódy „na louce“ – za 5 € – 🐎 ")
LONG_200 = (LONG_WORDS * 4)[:200].rstrip() + "."
LONG_200_NO_BLANKS = ("Žluťoučký„kůň“–€" * 13)[:200]

# (name, subject, body lines)
ROWS = [
    ("czech", "Pozvánka na schůzi výboru",
     ["Dobrý den,", "příliš žluťoučký kůň úpěl ďábelské ódy.", "", "S pozdravem", "Jana Nováková"]),
    ("quotes_dash_euro", "„Uvozovky“ – cena 120 €",
     ["Cena je 120 € – „akční“ do pátku.", "Čeština, ‚jednoduché‘ uvozovky a…"]),
    ("only_the_body_beyond_iso_8859_2", "Cena v eurech",
     ["Stojí to 5 € za kus."]),
    ("emoji", "Výlet 🐎 a úsměv 😀",
     ["Koník 🐎 a úsměv 😀", "😀 na začátku řádku"]),
    ("two_hundred_characters", LONG_200, [LONG_200, "Krátký řádek."]),
    ("two_hundred_characters_without_blanks", LONG_200_NO_BLANKS,
     [LONG_200_NO_BLANKS]),
    # Fits ISO-8859-2 but is longer than a line may be: quoted-printable.
    ("line_over_998_bytes", "Dlouhý řádek", [("Řádek bez konce, " * 70).strip()]),
    ("blanks_at_line_ends", "Mezery na konci",
     ["mezera na konci ", "tabulátor\tuvnitř a na konci\t", "€ a dvě mezery  "]),
    ("lines_starting_with_a_dot", "Tečka na začátku řádku",
     [".tečka na začátku", ".", "..dvě tečky", ". a mezera", "konec."]),
]

ATTACHMENT_NAME = "Přehled řádků.pdf"
ATTACHMENT = os.urandom(5000) + b"\r\n.\r\n" + bytes(range(256))

# What the mailing file holds: the second item has blanks around it.
RECIPIENTS = [("jana@example.org", "jana@example.org;1;Jana Nováková"),
              ("karel@example.net", " karel@example.net ;1;Karel Čapek")]


class Recorder:
    def __init__(self, offer_8bitmime, offer_pipelining):
        self.offer_8bitmime = offer_8bitmime
        self.offer_pipelining = offer_pipelining
        self.received = []
        self.lock = threading.Lock()

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        lines = [r for r in responses if self.offer_8bitmime or "8BITMIME" not in r]
        if self.offer_pipelining:
            lines.insert(1, "250-PIPELINING")
        # The last line of a reply has a blank after its code.
        lines = [line.replace("250 ", "250-", 1) for line in lines]
        lines[-1] = lines[-1].replace("250-", "250 ", 1)
        return lines

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.received.append((envelope.mail_from, list(envelope.rcpt_tos),
                                  list(envelope.mail_options), envelope.original_content))
        return "250 OK"

    def take(self):
        with self.lock:
            received, self.received = self.received, []
        return received


def smtp_ini(port):
    return ("[Config]\noknem=0\nmapi=0\nsmtp=1\nautover=0\nidentifikace=0\n"
            "[smtp]\nserver=127.0.0.1\nport=%d\nsender=odesilatel@example.org\ntimeout=20\n"
            % port)


def submission_ini(msmtprc):
    return ("[Config]\noknem=0\nmapi=1\nsmtp=0\nautover=0\nidentifikace=0\n"
            "[mapi]\nokno=0\npriloha=0\nsendmail=/usr/bin/msmtp -C \"%s\" -i --\n" % msmtprc)


def run_rozsyl(rozsyl, tmp, subject, lines):
    def path(name):
        return os.path.join(tmp, name)

    with open(path("zprava.txt"), "wb") as f:
        f.write(("\r\n".join([subject] + lines) + "\r\n").encode("utf-8"))
    env = dict(os.environ)
    env["ROZSYL_INI"] = path("rozsyl.ini")
    env["HOME"] = tmp
    env["XDG_CONFIG_HOME"] = path("config")
    env["XDG_DATA_HOME"] = path("data")
    env["XDG_CACHE_HOME"] = path("cache")
    env["ROZSYL_VERSION_URL"] = "http://127.0.0.1:9/"  # never asked in a -runc run
    cmd = [rozsyl, "--batch", "-runc", path("seznam.txt"), path("zprava.txt"),
           path(ATTACHMENT_NAME)]
    return subprocess.run(cmd, env=env, capture_output=True, timeout=120)


def check_message(where, content, address, subject, lines):
    for raw_line in content.split(b"\r\n"):
        if len(raw_line) > 998:
            fail("%s: a line of %d bytes" % (where, len(raw_line)))
    msg = message_from_bytes(content, policy=policy.default)
    if msg.defects:
        fail("%s: the parser found defects %r" % (where, msg.defects))
    if str(msg["Subject"]) != subject:
        fail("%s: subject %r, typed %r" % (where, str(msg["Subject"]), subject))
    if msg["To"].addresses[0].addr_spec != address:
        fail("%s: To %r" % (where, str(msg["To"])))
    body = msg.get_body(preferencelist=("plain",))
    if body is None:
        fail("%s: no text part" % where)
    text = body.get_content().replace("\r\n", "\n")
    typed = "\n".join(lines) + "\n"
    if text != typed:
        fail("%s: body %r, typed %r" % (where, text, typed))
    files = [(part.get_filename(), part.get_content()) for part in msg.iter_attachments()]
    if len(files) != 1 or files[0][0] != ATTACHMENT_NAME:
        fail("%s: attachments %r" % (where, [name for name, _ in files]))
    if files[0][1] != ATTACHMENT:
        fail("%s: the attachment's bytes differ" % where)
    message_id = msg["Message-ID"]
    if not message_id or not str(message_id).startswith("<") or "@" not in str(message_id):
        fail("%s: Message-ID %r" % (where, message_id))
    return str(message_id)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rozsyl", required=True)
    args = parser.parse_args()

    message_ids = {}
    checked = 0
    paths = [("smtp_8bitmime", True, False, False),
             ("smtp_pipelining_7bit", False, True, False),
             ("submission_msmtp", True, False, True)]
    for path_name, offer_8bitmime, offer_pipelining, submission in paths:
        recorder = Recorder(offer_8bitmime, offer_pipelining)
        port = free_port()
        controller = Controller(recorder, hostname="127.0.0.1", port=port)
        controller.start()
        try:
            with tempfile.TemporaryDirectory() as tmp:
                def path(name):
                    return os.path.join(tmp, name)

                msmtprc = path("msmtprc")
                with open(msmtprc, "w", encoding="utf-8") as f:
                    f.write("defaults\nsyslog off\nlogfile\n"
                            "account default\nhost 127.0.0.1\nport %d\n"
                            "from odesilatel@example.org\nauth off\ntls off\n" % port)
                os.chmod(msmtprc, 0o600)
                with open(path("rozsyl.ini"), "w", encoding="utf-8") as f:
                    f.write(submission_ini(msmtprc) if submission else smtp_ini(port))
                with open(path("seznam.txt"), "wb") as f:
                    f.write("".join(item + "\r\n" for _, item in RECIPIENTS).encode("utf-8"))
                with open(path(ATTACHMENT_NAME), "wb") as f:
                    f.write(ATTACHMENT)

                for row_name, subject, lines in ROWS:
                    where = "%s/%s" % (path_name, row_name)
                    done = run_rozsyl(args.rozsyl, tmp, subject, lines)
                    if done.returncode != 0:
                        sys.stderr.write(done.stderr.decode("utf-8", "replace"))
                        fail("%s: exit status %d" % (where, done.returncode))
                    received = recorder.take()
                    addresses = sorted(rcpts[0] for _, rcpts, _, _ in received)
                    if addresses != sorted(a for a, _ in RECIPIENTS) or \
                            any(len(rcpts) != 1 for _, rcpts, _, _ in received):
                        fail("%s: received for %r" % (where, [r[1] for r in received]))
                    for mail_from, rcpts, options, content in received:
                        if mail_from != "odesilatel@example.org":
                            fail("%s: MAIL FROM %r" % (where, mail_from))
                        # A text that fits ISO-8859-2 goes out in its 8-bit
                        # bytes as it always has; UTF-8 goes in
                        # quoted-printable unless the server takes 8BITMIME.
                        if not offer_8bitmime and b"charset=\"UTF-8\"" in content and \
                                any(b > 127 for b in content):
                            fail("%s: 8-bit UTF-8 to a server without 8BITMIME" % where)
                        if offer_8bitmime and any(b > 127 for b in content) and not submission and \
                                "BODY=8BITMIME" not in options:
                            fail("%s: 8-bit message without BODY=8BITMIME" % where)
                        message_id = check_message("%s -> %s" % (where, rcpts[0]), content,
                                                   rcpts[0], subject, lines)
                        if message_id in message_ids:
                            fail("%s: Message-ID %s also in %s" %
                                 (where, message_id, message_ids[message_id]))
                        message_ids[message_id] = where
                        checked += 1
        finally:
            controller.stop()
    print("e2e: %d messages checked, all checks passed" % checked)


if __name__ == "__main__":
    main()
