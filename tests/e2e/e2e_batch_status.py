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
    """Takes every message but refuses the recipient b@example.org, and
    counts what it took."""

    def __init__(self):
        self.received = []

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address == "b@example.org":
            return "550 5.1.1 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.received.extend(envelope.rcpt_tos)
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
        with open(path("three.txt"), "wb") as f:
            f.write(b"a@example.org;1;A\r\nb@example.org;1;B\r\nc@example.org;1;C\r\n")
        sink_port = closed_port()
        sink = Sink()
        controller = Controller(sink, hostname="127.0.0.1", port=sink_port)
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
            # A single-dash option the program lacks is no mailing file.
            ("dash-h-is-usage", ["-h"], 2, "Usage"),
            ("other-case-run-is-usage",
             ["--batch", "-RUN", path("list.txt"), path("message.txt")], 2, "Usage"),
            ("folder-as-list-is-bad-input",
             ["--batch", "-runc", tmp, path("message.txt")], 3, "neexistuje"),
            ("missing-list-is-bad-input",
             ["--batch", "-runc", path("none.txt"), path("message.txt")], 3, ""),
            ("missing-message-file-is-bad-input",
             ["--batch", "-runc", path("list.txt"), path("none.txt")], 3, ""),
            ("empty-list-is-bad-input",
             ["--batch", "-runc", path("empty.txt"), path("message.txt")], 3, ""),
            ("server-down-is-send-failure",
             ["--batch", "-run", path("list.txt"), path("message.txt")], 1, ""),
            # With --force the address passes the check before the send and
            # the delivery refuses it.
            ("refused-address-is-bad-input",
             ["--batch", "--force", "-runc", path("refused.txt"), path("message.txt")], 3,
             "1 sent, 1 refused, 0 not tried of 2"),
            # Without it, the check stops the run before anything is sent.
            ("refused-address-checked-sends-nothing",
             ["--batch", "-runc", path("refused.txt"), path("message.txt")], 3,
             "0 sent, 0 refused, 2 not tried of 2"),
            # The counts are those of recipients actually accepted, in every
            # case.
            ("server-down-counts-every-recipient-not-tried",
             ["--batch", "-runc", path("three.txt"), path("message.txt")], 1,
             "0 sent, 0 refused, 3 not tried of 3"),
            ("refused-recipient-stops-the-run",
             ["--batch", "-runc", path("three.txt"), path("message.txt")], 1,
             "1 sent, 1 refused, 1 not tried of 3"),
            # A message file, list or attachment that cannot be read sends
            # nothing at all, not the built-in texts.
            ("missing-message-file-sends-nothing",
             ["--batch", "-runc", path("three.txt"), path("none.txt")], 3,
             "0 sent, 0 refused, 3 not tried of 3"),
            ("missing-attachment-sends-nothing",
             ["--batch", "-runc", path("three.txt"), path("message.txt"), path("none.pdf")], 3,
             "0 sent, 0 refused, 3 not tried of 3"),
        ]
        try:
            for name, argv, status, text in rows:
                run_env = dict(env)
                if name.startswith("refused") or name.startswith("missing-"):
                    run_env["ROZSYL_INI"] = path("live.ini")
                before = len(sink.received)
                run = subprocess.run([args.rozsyl] + argv, env=run_env, capture_output=True,
                                     timeout=60)
                out = (run.stdout + run.stderr).decode("utf-8", "replace")
                sent = sink.received[before:]
                if (name.startswith("missing-") or name.endswith("sends-nothing")) and sent:
                    failures += 1
                    print("FAIL %s: the server received %r" % (name, sent))
                elif name == "refused-recipient-stops-the-run" and sent != ["a@example.org"]:
                    failures += 1
                    print("FAIL %s: the server received %r" % (name, sent))
                elif run.returncode != status or text not in out:
                    failures += 1
                    print("FAIL %s: status %d (expected %d)\n%s" % (name, run.returncode, status, out))
                else:
                    print("ok %s" % name)
            failures += settings_cases(args.rozsyl, tmp, env)
            run_env = dict(env, ROZSYL_INI=path("live.ini"))
            failures += report_case(args.rozsyl, tmp, run_env)
        finally:
            controller.stop()
    sys.exit(1 if failures else 0)


def report_case(rozsyl, tmp, env):
    """--report writes every checked recipient's outcome as CSV, and each
    refused recipient has its line on standard error."""
    report = os.path.join(tmp, "report.csv")
    argv = [rozsyl, "--batch", "--report", report, "-runc", os.path.join(tmp, "three.txt"),
            os.path.join(tmp, "message.txt")]
    run = subprocess.run(argv, env=env, capture_output=True, timeout=60)
    err = run.stderr.decode("utf-8", "replace")
    problems = []
    if run.returncode != 1:
        problems.append("status %d (expected 1)" % run.returncode)
    if "Rozsyl: refused b@example.org: 550 5.1.1 no such user" not in err:
        problems.append("no line for the refused recipient")
    try:
        with open(report, "rb") as f:
            data = f.read()
    except OSError as e:
        data = b""
        problems.append("no report: %s" % e)
    if data:
        lines = data.decode("utf-8-sig").split("\r\n")
        rows = [line.split(",")[:5] for line in lines[1:] if line]
        expected = [["a@example.org", "A", "sent", "", ""],
                    ["b@example.org", "B", "refused", "550", "5.1.1 no such user"],
                    ["c@example.org", "C", "not tried", "", ""]]
        if lines[0] != "E-mail,Name,Outcome,Code,Reply,Time" or rows != expected:
            problems.append("report %r" % lines)
    if problems:
        print("FAIL report-lists-every-recipient: %s\n%s" % ("; ".join(problems), err))
        return 1
    print("ok report-lists-every-recipient")
    return 0


def settings_cases(rozsyl, tmp, env):
    """Settings that cannot be written at the close, or a signature that
    cannot be read at start: reported, and the run still ends, within a time
    bound."""
    def path(name):
        return os.path.join(tmp, name)

    folder_ini = path("ini-folder")
    os.mkdir(folder_ini)
    if os.geteuid() == 0:
        # Root writes in any folder; /proc takes no new file from anyone.
        read_only_ini = "/proc/rozsyl-e2e.ini"
    else:
        os.mkdir(path("ro"))
        read_only_ini = path("ro/rozsyl.ini")
        os.chmod(path("ro"), 0o555)
    broken_list = path("em\npty.txt")
    with open(broken_list, "wb"):
        pass
    with open(path("posledni.ini"), "w") as f:
        f.write("[Config]\nposledni=1\n")
    if os.geteuid() == 0:
        signature = "/proc/sys/vm/compact_memory"
    else:
        signature = path("podpis.txt")
        with open(signature, "w") as f:
            f.write("Jan\n")
        os.chmod(signature, 0)
    with open(path("sig.ini"), "w") as f:
        f.write("[Config]\nSig=%s\n" % signature)

    settings_error = "Nastavení se nepodařilo uložit"
    rows = [
        ("settings-in-read-only-folder", read_only_ini, broken_list, settings_error),
        ("settings-path-is-a-folder", folder_ini, path("empty.txt"), settings_error),
        ("list-path-with-a-line-break", path("posledni.ini"), broken_list, settings_error),
        ("unreadable-signature", path("sig.ini"), path("empty.txt"),
         "Soubor %s se nepodařilo načíst" % signature),
    ]
    failures = 0
    for name, ini, mailing, text in rows:
        run_env = dict(env, ROZSYL_INI=ini)
        argv = [rozsyl, "--batch", "-runc", mailing, path("message.txt")]
        try:
            run = subprocess.run(argv, env=run_env, capture_output=True, timeout=60)
        except subprocess.TimeoutExpired:
            failures += 1
            print("FAIL %s: still running after 60 s" % name)
            continue
        out = (run.stdout + run.stderr).decode("utf-8", "replace")
        # An empty list: the send warns of no recipients, which is status 3.
        if run.returncode != 3 or text not in out:
            failures += 1
            print("FAIL %s: status %d (expected 3)\n%s" % (name, run.returncode, out))
        else:
            print("ok %s" % name)
    if os.geteuid() != 0:
        os.chmod(path("ro"), 0o755)
    return failures


if __name__ == "__main__":
    main()
