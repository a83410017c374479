#!/usr/bin/python3
"""End to end: the built program sends a mailing unattended (--batch -runc)
to a real SMTP server on 127.0.0.1 (aiosmtpd) that refuses chosen
recipients, ends a session with 421 after a number of messages, and counts
its sessions and when each message arrived. Cases:
- a refused recipient with smtp/pokracovat off: the run stops there, later
  recipients are not tried;
- the same with pokracovat on: everybody else receives the message, the exit
  status is 1 and the report lists the refused recipient;
- a server that ends every session with 421 after 5 messages: the program
  connects again after its pause and every recipient receives the message
  once (this case waits the real 30 s pause once);
- smtp/maxzprav=3 over 10 recipients: the server sees 4 sessions;
- smtp/zaminutu=120: the messages arrive spread out, about half a second
  apart (only a lower bound on the spacing is checked)."""

import argparse
import asyncio
import csv
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

from aiosmtpd.controller import Controller

from e2etools import fail, free_port


class Server:
    def __init__(self, refused=(), end_after=0):
        self.refused = set(refused)
        self.end_after = end_after
        self.received = []
        self.arrivals = []
        self.sessions = 0
        self.lock = threading.Lock()

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        with self.lock:
            self.sessions += 1
        session.host_name = hostname
        session.messages = 0
        return responses[:-1] + ["250-PIPELINING", responses[-1]]

    def ended(self, server, session):
        """After `end_after` messages every command gets 421 and the
        connection closes once the reply is out."""
        if not self.end_after or getattr(session, "messages", 0) < self.end_after:
            return False
        asyncio.get_running_loop().call_soon(server.transport.close)
        return True

    async def handle_RSET(self, server, session, envelope):
        if self.ended(server, session):
            return "421 4.7.0 Too many messages in this session, come back later"
        return "250 OK"

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if self.ended(server, session):
            return "421 4.7.0 Too many messages in this session, come back later"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.ended(server, session):
            return "421 4.7.0 Too many messages in this session, come back later"
        if address in self.refused:
            return "550 5.1.1 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.received.extend(envelope.rcpt_tos)
            self.arrivals.append(time.monotonic())
        session.messages = getattr(session, "messages", 0) + 1
        return "250 OK"


def run(rozsyl, server, recipients, settings, timeout=120):
    """Sends to `recipients` with the [smtp] lines `settings`; returns the
    finished process and the report's rows."""
    port = free_port()
    controller = Controller(server, hostname="127.0.0.1", port=port)
    controller.start()
    try:
        with tempfile.TemporaryDirectory() as tmp:
            def path(name):
                return os.path.join(tmp, name)

            with open(path("rozsyl.ini"), "w", encoding="utf-8") as f:
                f.write("[Config]\noknem=0\nmapi=0\nsmtp=1\nautover=0\n"
                        "[smtp]\nserver=127.0.0.1\nport=%d\nsender=odesilatel@example.org\n"
                        "timeout=20\n%s" % (port, settings))
            with open(path("seznam.txt"), "wb") as f:
                for i, address in enumerate(recipients):
                    f.write(("%s;1;Adresát %d\r\n" % (address, i)).encode("utf-8"))
            with open(path("zprava.txt"), "wb") as f:
                f.write("Zkouška\r\nDobrý den, %email%.\r\n".encode("utf-8"))

            env = dict(os.environ)
            env["ROZSYL_INI"] = path("rozsyl.ini")
            env["XDG_DATA_HOME"] = path("data")
            env["XDG_STATE_HOME"] = path("state")
            env["ROZSYL_VERSION_URL"] = "http://127.0.0.1:9/"
            cmd = [rozsyl, "--batch", "--report", path("report.csv"), "-runc",
                   path("seznam.txt"), path("zprava.txt")]
            done = subprocess.run(cmd, env=env, capture_output=True, timeout=timeout)
            sys.stderr.write(done.stderr.decode("utf-8", "replace"))
            rows = []
            if os.path.exists(path("report.csv")):
                with open(path("report.csv"), encoding="utf-8-sig", newline="") as f:
                    rows = list(csv.DictReader(f))
            return done, rows
    finally:
        controller.stop()


def addresses(n):
    return ["adresat%02d@example.org" % i for i in range(n)]


def counts(err):
    found = re.search(r"Rozsyl: (\d+) sent, (\d+) refused, (\d+) not tried of (\d+)\n", err)
    return tuple(int(n) for n in found.groups()) if found else None


def refusal(rozsyl, go_on):
    name = "refusal, pokracovat=%d" % go_on
    recipients = addresses(5)
    refused = recipients[2]
    server = Server(refused=[refused])
    done, report = run(rozsyl, server, recipients, "pokracovat=%d\n" % go_on)
    err = done.stderr.decode("utf-8", "replace")
    if done.returncode != 1:
        fail("%s: exit status %d (expected 1)" % (name, done.returncode))
    expected = [r for r in recipients if r != refused] if go_on else recipients[:2]
    if sorted(server.received) != expected:
        fail("%s: received for %r" % (name, sorted(server.received)))
    if "Rozsyl: refused %s: 550 5.1.1 no such user" % refused not in err:
        fail("%s: no line for the refused recipient in %r" % (name, err))
    want = (4, 1, 0, 5) if go_on else (2, 1, 2, 5)
    if counts(err) != want:
        fail("%s: counts %r, expected %r" % (name, counts(err), want))
    outcomes = {row["E-mail"]: (row["Outcome"], row["Code"]) for row in report}
    if outcomes.get(refused) != ("refused", "550"):
        fail("%s: the report says %r of the refused recipient" % (name, outcomes.get(refused)))
    untried = [a for a, o in outcomes.items() if o[0] == "not tried"]
    if untried != ([] if go_on else recipients[3:]):
        fail("%s: not tried in the report: %r" % (name, untried))


def session_ended_by_server(rozsyl):
    recipients = addresses(8)
    server = Server(end_after=5)
    started = time.monotonic()
    done, _ = run(rozsyl, server, recipients, "", timeout=150)
    err = done.stderr.decode("utf-8", "replace")
    if done.returncode != 0:
        fail("421: exit status %d" % done.returncode)
    if sorted(server.received) != recipients:
        fail("421: received for %r" % sorted(server.received))
    if server.sessions != 2:
        fail("421: the server saw %d sessions" % server.sessions)
    if counts(err) != (8, 0, 0, 8):
        fail("421: counts %r" % (counts(err),))
    # The program waited before it came back.
    if time.monotonic() - started < 25:
        fail("421: connected again without its pause")


def per_connection(rozsyl):
    recipients = addresses(10)
    server = Server()
    done, _ = run(rozsyl, server, recipients, "maxzprav=3\n")
    if done.returncode != 0:
        fail("maxzprav: exit status %d" % done.returncode)
    if sorted(server.received) != recipients:
        fail("maxzprav: received for %r" % sorted(server.received))
    if server.sessions != 4:
        fail("maxzprav: the server saw %d sessions, expected 4" % server.sessions)


def per_minute(rozsyl):
    recipients = addresses(5)
    server = Server()
    done, _ = run(rozsyl, server, recipients, "zaminutu=120\n")
    if done.returncode != 0:
        fail("zaminutu: exit status %d" % done.returncode)
    if sorted(server.received) != recipients:
        fail("zaminutu: received for %r" % sorted(server.received))
    # 120 a minute: a message every half second, never in a burst.
    gaps = [b - a for a, b in zip(server.arrivals, server.arrivals[1:])]
    if len(gaps) != 4 or min(gaps) < 0.4:
        fail("zaminutu: arrivals %r apart" % gaps)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rozsyl", required=True)
    args = parser.parse_args()
    refusal(args.rozsyl, 0)
    refusal(args.rozsyl, 1)
    per_connection(args.rozsyl)
    per_minute(args.rozsyl)
    session_ended_by_server(args.rozsyl)
    print("e2e: all checks passed")


if __name__ == "__main__":
    main()
