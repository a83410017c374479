"""What the end-to-end tests share: a free port on 127.0.0.1 and failing
with a message."""

import socket
import sys


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def fail(text):
    print("FAIL:", text)
    sys.exit(1)
