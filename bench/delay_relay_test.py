#!/usr/bin/env python3
"""Checks bench/delay_relay: bytes pass unchanged and in order in both
directions over many connections at once, an end of stream is passed on after
the bytes before it, a target that refuses ends the client's connection, and
the relay keeps accepting afterwards. No timing is checked: the delay only
has to be there for the benchmarks.

    delay_relay_test.py path/to/delay_relay
"""
import random
import socket
import subprocess
import sys
import threading

TIMEOUT = 30
CONNECTIONS = 24


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def pattern(seed, size):
    return random.Random(seed).randbytes(size)


def receive_all(sock):
    parts = []
    while True:
        part = sock.recv(65536)
        if not part:
            return b"".join(parts)
        parts.append(part)


def send_in_pieces(sock, data, seed):
    rng = random.Random(seed)
    at = 0
    while at < len(data):
        n = rng.choice([1, 7, 100, 1500, 65536])
        sock.sendall(data[at:at + n])
        at += n


class Target:
    """Records what each connection sends until its end of stream; meanwhile
    sends the connection's own pattern back, then closes."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.listener.settimeout(TIMEOUT)
        self.port = self.listener.getsockname()[1]
        self.received = {}
        self.lock = threading.Lock()
        self.threads = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            t = threading.Thread(target=self.serve, args=(conn,), daemon=True)
            t.start()
            self.threads.append(t)

    def serve(self, conn):
        conn.settimeout(TIMEOUT)
        with conn:
            # The first 4 bytes name the connection; the reply depends on it.
            head = b""
            while len(head) < 4:
                part = conn.recv(4 - len(head))
                if not part:
                    return
                head += part
            number = int.from_bytes(head, "big")
            sender = threading.Thread(
                target=send_in_pieces,
                args=(conn, pattern(1000 + number, 200000 + number), number))
            sender.start()
            data = receive_all(conn)
            sender.join()
            with self.lock:
                self.received[number] = head + data


def client(port, number, results):
    data = number.to_bytes(4, "big") + pattern(number, 150000 + 977 * number)
    with socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT) as s:
        send_in_pieces(s, data, number + 50)
        s.shutdown(socket.SHUT_WR)
        results[number] = (data, receive_all(s))


def main():
    relay_path = sys.argv[1]
    failures = []
    target = Target()
    relay = subprocess.Popen([relay_path, "0", str(target.port), "5"],
                             stdout=subprocess.PIPE, text=True)
    try:
        line = relay.stdout.readline()
        if not line.startswith("listening on 127.0.0.1:"):
            print("relay did not start: %r" % line)
            return 1
        port = int(line.rsplit(":", 1)[1])

        # Many connections at once, both directions busy.
        results = {}
        threads = [threading.Thread(target=client, args=(port, n, results))
                   for n in range(CONNECTIONS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(TIMEOUT)
        for t in target.threads:
            t.join(TIMEOUT)
        for n in range(CONNECTIONS):
            if n not in results:
                failures.append("connection %d did not finish" % n)
                continue
            sent, answer = results[n]
            if target.received.get(n) != sent:
                failures.append("connection %d: target got other bytes than were sent" % n)
            if answer != pattern(1000 + n, 200000 + n):
                failures.append("connection %d: client got other bytes than the target sent" % n)

        # Nothing sent: both ends just see the end of stream.
        with socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT) as s:
            s.shutdown(socket.SHUT_WR)
            if receive_all(s) != b"":
                failures.append("empty connection: bytes from nowhere")

        # A target that refuses: the client's connection ends instead of hanging.
        target.listener.close()
        refused = subprocess.Popen([relay_path, "0", str(free_port()), "5"],
                                   stdout=subprocess.PIPE, text=True)
        try:
            rport = int(refused.stdout.readline().rsplit(":", 1)[1])
            with socket.create_connection(("127.0.0.1", rport), timeout=TIMEOUT) as s:
                try:
                    if receive_all(s) != b"":
                        failures.append("refused target: bytes from nowhere")
                except ConnectionResetError:
                    pass
                except socket.timeout:
                    failures.append("refused target: client connection left open")
        finally:
            refused.terminate()
            refused.wait(TIMEOUT)

        if relay.poll() is not None:
            failures.append("relay exited with %s" % relay.returncode)
    finally:
        relay.terminate()
        relay.wait(TIMEOUT)

    for f in failures:
        print("FAIL:", f)
    print("ok" if not failures else "%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
