#!/usr/bin/python3
"""The help pages: every page is well-formed and has a title, and every link,
contents entry and index keyword leads to a page (and anchor) that the help
project compiles in. No page links outside the help."""

import html.parser
import os
import re
import sys
import xml.etree.ElementTree as ET

VOID = {"meta", "link", "br", "img", "hr", "input"}


class Page(html.parser.HTMLParser):
    def __init__(self, name, errors):
        super().__init__()
        self.name = name
        self.errors = errors
        self.stack = []
        self.in_title = False
        self.title = ""
        self.anchors = set()
        self.links = []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "a" and "name" in a:
            self.anchors.add(a["name"])
        if "id" in a:
            self.anchors.add(a["id"])
        if tag in ("a", "link") and "href" in a:
            self.links.append(a["href"])
        if tag == "title":
            self.in_title = True
        if tag not in VOID:
            self.stack.append(tag)

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack or self.stack[-1] != tag:
            self.errors.append(f"{self.name}:{self.getpos()[0]}: </{tag}> closes "
                               f"{self.stack[-1] if self.stack else 'nothing'}")
            return
        self.stack.pop()
        if tag == "title":
            self.in_title = False

    def handle_data(self, data):
        if self.in_title:
            self.title += data


def check(folder):
    errors = []
    project = ET.parse(os.path.join(folder, "rozsyl.qhp")).getroot()
    files = [f.text for f in project.iter("file")]
    refs = [s.get("ref") for s in project.iter("section")]
    refs += [k.get("ref") for k in project.iter("keyword")]
    pages = {}
    for name in files:
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            errors.append(f"{name}: listed in the project but missing")
            continue
        if not name.endswith(".htm"):
            continue
        page = Page(name, errors)
        with open(path, encoding="utf-8") as f:
            page.feed(f.read())
        page.close()
        if page.stack:
            errors.append(f"{name}: unclosed {page.stack}")
        if not page.title.strip():
            errors.append(f"{name}: no title")
        pages[name] = page
    for topic in ("mainpage.htm", "menu.htm", "nastaveni.htm", "oknem.htm", "mapi.htm",
                  "smtp.htm"):
        if topic not in pages:
            errors.append(f"{topic}: the topic has no page")

    def resolve(source, href):
        if re.match(r"[a-z]+:", href):
            errors.append(f"{source}: link outside the help: {href}")
            return
        target, _, anchor = href.partition("#")
        target = target or source
        if target not in files:
            errors.append(f"{source}: link to {target}, which is not compiled in")
        elif anchor and anchor not in pages.get(target, Page("", [])).anchors:
            errors.append(f"{source}: link to a missing anchor {href}")

    for ref in refs:
        resolve("rozsyl.qhp", ref)
    for name, page in pages.items():
        for href in page.links:
            resolve(name, href)
    return errors


def main():
    errors = check(sys.argv[1])
    print("\n".join(errors) or "help pages OK")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
