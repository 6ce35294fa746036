#!/usr/bin/env python3
"""Connection flood against the reference service on loopback.

One address (127.0.0.1) opens many sockets and sends nothing; meanwhile
another address (127.0.0.2) probes the service with a fresh connection every
100 ms, and, with --downloads, clients on 127.0.0.3 download a release file
over and over. Every address in 127.0.0.0/8 is this machine on Linux, so each
plays a client of its own.

Prints how many of the idle sockets the service kept, the probes' answer
times, the downloads' statuses and whether the service's access log records
the statuses that were sent. Exits 1 when a probe took 1 s or more (or got
no answer), when a file that exists was answered 404, or when the log and the
replies disagree.

  service/bench/connection-flood.py [--service BIN] [--idle N] [--seconds N]
                                    [--downloads N] [--open-files N] [--share N]

--open-files runs the service under that open-file limit (soft and hard, with
prlimit). --share sets the service's --max-connections-per-client: a share
near the limit lets the idle sockets fill it, so that the downloads meet it. Not part of scripts/test.sh: it takes a while.
"""

import argparse
import os
import resource
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from collections import Counter
from pathlib import Path

HERE = Path(__file__).resolve().parent
FILE_NAME = "flood.bin"
FILE_SIZE = 8 << 20
FILE_PATH = "/api/updates/files/" + FILE_NAME


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def connect(port, source, timeout=5.0):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


def read_reply(s, head_only=False):
    """Reads one Content-Length framed reply; returns (status, body length)."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(65536)
        if not chunk:
            raise ConnectionError("closed before a reply")
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    length = 0
    for line in lines[1:]:
        name, _, value = line.partition(":")
        if name.strip().lower() == "content-length":
            length = int(value.strip())
    if head_only:
        return status, 0
    got = len(rest)
    while got < length:
        chunk = s.recv(1 << 20)
        if not chunk:
            raise ConnectionError("closed mid-body")
        got += len(chunk)
    return status, got


def request(path):
    return f"GET {path} HTTP/1.1\r\nHost: flood\r\n\r\n".encode()


def still_open(s):
    """True when the service has not closed the socket."""
    try:
        return s.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) != b""
    except BlockingIOError:
        return True
    except OSError:
        return False


class Downloads:
    """Clients downloading the release file, each on one kept-alive connection."""

    def __init__(self, port, count):
        self.port = port
        self.count = count
        self.statuses = Counter()
        self.failures = Counter()
        self.lock = threading.Lock()
        self.stop = threading.Event()
        self.threads = [threading.Thread(target=self.run, daemon=True) for _ in range(count)]

    def start(self):
        for t in self.threads:
            t.start()

    def run(self):
        while not self.stop.is_set():
            try:
                with connect(self.port, "127.0.0.3", timeout=10) as s:
                    while not self.stop.is_set():
                        s.sendall(request(FILE_PATH))
                        status, length = read_reply(s)
                        with self.lock:
                            self.statuses[status] += 1
                            if status == 200 and length != FILE_SIZE:
                                self.failures["short file"] += 1
                        if status != 200:
                            time.sleep(0.05)
            except OSError as error:
                with self.lock:
                    self.failures[type(error).__name__] += 1
                time.sleep(0.05)

    def finish(self):
        self.stop.set()
        for t in self.threads:
            t.join(timeout=15)


def probe(port):
    """One fresh connection from another address; the time to a whole reply."""
    started = time.monotonic()
    try:
        with connect(port, "127.0.0.2", timeout=5) as s:
            s.sendall(request("/api/v1/roles"))
            status, _ = read_reply(s)
    except OSError as error:
        return None, type(error).__name__
    return time.monotonic() - started, status


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--service", default=str(HERE / "../../build/service/tallyhold-service"))
    parser.add_argument("--idle", type=int, default=1000, help="idle sockets from one address")
    parser.add_argument("--seconds", type=int, default=10, help="how long to probe")
    parser.add_argument("--downloads", type=int, default=0, help="clients downloading at once")
    parser.add_argument("--open-files", type=int, help="the service's open-file limit")
    parser.add_argument("--share", type=int, help="the service's --max-connections-per-client")
    args = parser.parse_args()

    service = Path(args.service)
    if not os.access(service, os.X_OK):
        sys.exit(f"no service binary at {service} (build it first)")
    if args.open_files and not shutil.which("prlimit"):
        sys.exit("prlimit is needed for --open-files (Debian package util-linux)")
    # This script holds every idle socket itself.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = args.idle + args.downloads + 256
    if hard != resource.RLIM_INFINITY and hard < wanted:
        sys.exit(f"this shell allows {hard} open files; {wanted} are needed")
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, wanted), hard))

    work = Path(tempfile.mkdtemp(prefix="tallyhold-flood-"))
    releases = work / "releases"
    releases.mkdir()
    (releases / FILE_NAME).write_bytes(os.urandom(1 << 20) * (FILE_SIZE >> 20))
    port = free_port()
    command = [str(service), "--listen", f"127.0.0.1:{port}", "--db", str(work / "flood.sqlite"),
               "--releases", str(releases)]
    if args.share:
        command += ["--max-connections-per-client", str(args.share)]
    if args.open_files:
        n = args.open_files
        command = ["prlimit", f"--nofile={n}:{n}", "--"] + command
    log_path = work / "service.log"
    with open(log_path, "wb") as log:
        service_process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=log)
    idle = []
    downloads = None
    try:
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                if service_process.poll() is not None:
                    sys.exit("the service stopped:\n" + log_path.read_text())
                time.sleep(0.1)
        limit = f"open-file limit {args.open_files}" if args.open_files else "the shell's open-file limit"
        share = f"share per client {args.share}" if args.share else "default share per client"
        print(f"service on port {port}, {limit}, {share}; {os.cpu_count()} cores, "
              f"load average {os.getloadavg()[0]:.2f}")

        if args.downloads:
            downloads = Downloads(port, args.downloads)
            downloads.start()
        refused_at_connect = 0
        for _ in range(args.idle):
            try:
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                s.bind(("127.0.0.1", 0))
                s.setblocking(False)
                s.connect_ex(("127.0.0.1", port))
                idle.append(s)
            except OSError:
                refused_at_connect += 1
        time.sleep(1.0)
        kept = sum(1 for s in idle if still_open(s))
        print(f"idle sockets from 127.0.0.1: {len(idle)} opened, {kept} kept open by the service, "
              f"{len(idle) - kept} closed by it, {refused_at_connect} not even opened")

        times, failures = [], Counter()
        deadline = time.monotonic() + args.seconds
        while time.monotonic() < deadline:
            took, outcome = probe(port)
            if took is None or outcome != 401:
                failures[str(outcome)] += 1
            else:
                times.append(took)
            time.sleep(0.1)
        if downloads:
            downloads.finish()
        probes = len(times) + sum(failures.values())
        ok = not failures and times and max(times) < 1.0
        if times:
            print(f"probes from 127.0.0.2: {len(times)} of {probes} answered; "
                  f"median {statistics.median(times) * 1000:.1f} ms, "
                  f"slowest {max(times) * 1000:.1f} ms")
        else:
            print(f"probes from 127.0.0.2: none of {probes} answered")
        if failures:
            print(f"probes without an answer: {dict(failures)}")

        sent = Counter()
        if downloads:
            sent = downloads.statuses
            print(f"downloads from 127.0.0.3 ({args.downloads} at once): statuses {dict(sent)}"
                  + (f", failures {dict(downloads.failures)}" if downloads.failures else ""))
            if sent.get(404) or downloads.failures.get("short file"):
                ok = False
    finally:
        for s in idle:
            s.close()
        service_process.terminate()
        service_process.wait(timeout=30)

    logged = Counter()
    for line in log_path.read_text(errors="replace").splitlines():
        parts = line.split(" ")
        if len(parts) == 3 and parts[1] == FILE_PATH:
            logged[int(parts[2])] += 1
    if downloads:
        # A reply cut off when the downloads stopped is logged but never read.
        agree = all(logged[s] >= n for s, n in sent.items()) and \
            sum(logged.values()) - sum(sent.values()) <= args.downloads
        print(f"access log for the file: {dict(logged)} -> "
              f"{'matches' if agree else 'DIFFERS FROM'} what was sent")
        ok = ok and agree
    errors = [line for line in log_path.read_text(errors="replace").splitlines()
              if line.startswith("error:")]
    if errors:
        print(f"{len(errors)} error lines in the service log, first: {errors[0]}")
    shutil.rmtree(work, ignore_errors=True)
    print("PASS" if ok else "FAIL")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
