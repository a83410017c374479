#!/usr/bin/python3
"""`rozsyl --import` end to end: the built program turns real-shaped CSV and
vCard files into mailing files without a window, or says why it cannot."""

import argparse
import os
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rozsyl", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--english", required=True)
    args = parser.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        def path(name):
            return os.path.join(tmp, name)

        def fixture(name):
            return os.path.join(args.data, "import", name)

        czech_ini = path("cs.ini")
        with open(czech_ini, "w") as f:
            f.write("[Config]\n")
        english_ini = path("en.ini")
        with open(english_ini, "w") as f:
            f.write("[Config]\nTrans=%s\n" % args.english)
        with open(path("old.txt"), "wb") as f:
            f.write(b"old@example.org;1;Old\r\n")

        # name, arguments, settings, status, output bytes (None: not written),
        # a text standard error must hold
        rows = [
            ("libreoffice-cp1250",
             ["--import", fixture("libreoffice-semicolon-cp1250.csv"), "--output", path("a.txt")],
             czech_ini, 0, path("a.txt"),
             "jiri.stastny@example.cz;1;Jiří Šťastný\r\n"
             "zofie.dvorakova@example.cz;1;Žofie Dvořáková\r\n"
             "PETR.CERNY@example.cz;1;Petr Černý\r\n"
             "ondrej@hulka.example;1;Ondřej Hůlka\r\n".encode(),
             "Přidáno: 4. Přeskočeno: 2 (už v seznamu: 0, dvakrát v souboru: 1, bez „@“: 1)."),
            ("vcard-replaces-an-existing-file",
             ["--import", fixture("thunderbird-3.0.vcf"), "--output", path("old.txt")],
             czech_ini, 0, path("old.txt"),
             "marie@example.cz;1;Marie Horáková\r\n"
             "marie.horakova@work.example;1;Marie Horáková\r\n"
             "antonin@example.cz;1;Ing. Antonín Dvořák\r\n"
             "svobodovi@example.cz;1;Svoboda, Jiří a Eva\r\n".encode(),
             "Přidáno: 4."),
            ("chosen-column-in-english",
             ["--import", fixture("two-addresses-in-cell.csv"), "--import-column", "2",
              "--output", path("b.txt")],
             english_ini, 0, path("b.txt"),
             "petr@svoboda.example;1;Svobodovi\r\n"
             "eva@svoboda.example;1;Svobodovi\r\n"
             "hana@example.cz;1;Hana Kučerová\r\n"
             "jan@dvorak.example;1;Dvořákovi\r\n"
             "marie@dvorak.example;1;Marie Dvořáková\r\n".encode(),
             "Added: 5. Skipped: 1"),
            ("column-without-addresses",
             ["--import", fixture("libreoffice-semicolon-cp1250.csv"), "--import-column", "4",
              "--output", path("c.txt")],
             czech_ini, 3, None, None, "Ve sloupci „Telefon“ není žádná e-mailová adresa."),
            ("nul-leaves-the-old-list",
             ["--import", fixture("bad-nul.csv"), "--output", path("old.txt")],
             czech_ini, 3, None, None, "obsahuje znak NUL (řádek 3)"),
            ("spreadsheet-in-english",
             ["--import", fixture("bad-spreadsheet.csv"), "--output", path("d.txt")],
             english_ini, 3, None, None, "is neither CSV nor vCard"),
            ("missing-file",
             ["--import", path("nothing.csv"), "--output", path("e.txt")],
             czech_ini, 3, None, None, "se nepodařilo načíst"),
            ("output-folder-missing",
             ["--import", fixture("outlook.csv"), "--output", path("no/dir/f.txt")],
             czech_ini, 3, None, None, "se nepodařilo uložit"),
            ("no-output-is-a-usage-error",
             ["--import", fixture("outlook.csv")], czech_ini, 2, None, None, "--output"),
            ("column-zero-is-a-usage-error",
             ["--import", fixture("outlook.csv"), "--import-column", "0", "--output",
              path("f.txt")], czech_ini, 2, None, None, "--import-column"),
        ]
        before = open(path("old.txt"), "rb").read()
        for name, argv, ini, status, out, expected, err_text in rows:
            env = dict(os.environ, ROZSYL_INI=ini, QT_QPA_PLATFORM="offscreen")
            env.pop("DISPLAY", None)
            if name == "nul-leaves-the-old-list":
                before = open(path("old.txt"), "rb").read()
            run = subprocess.run([args.rozsyl] + argv, env=env, capture_output=True, timeout=60)
            stderr = run.stderr.decode("utf-8", "replace")
            problems = []
            if run.returncode != status:
                problems.append("status %d, expected %d" % (run.returncode, status))
            if err_text and err_text not in stderr:
                problems.append("standard error lacks %r" % err_text)
            if out is not None:
                got = open(out, "rb").read() if os.path.exists(out) else None
                if got != expected:
                    problems.append("wrote %r, expected %r" % (got, expected))
            if name == "nul-leaves-the-old-list" and open(path("old.txt"), "rb").read() != before:
                problems.append("the old list was changed")
            if status != 0 and out is None:
                for arg_i, arg in enumerate(argv):
                    if arg == "--output" and name != "nul-leaves-the-old-list" \
                            and os.path.exists(argv[arg_i + 1]):
                        problems.append("wrote %s" % argv[arg_i + 1])
            if problems:
                failures += 1
                print("FAIL %s: %s\n  stderr: %s" % (name, "; ".join(problems), stderr))
            else:
                print("ok   %s" % name)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
