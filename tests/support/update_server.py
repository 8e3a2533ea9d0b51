#!/usr/bin/python3
"""A stand-in for the maker's update server, for tests on loopback.

Serves the files of --root by GET (query strings ignored), over TLS when --cert and --key
are given. What it does wrong on purpose is read from ROOT/control.txt at every request,
"key=value" lines for the paths under files/:
  chunk=N delay_ms=M   send N bytes, then wait M ms, until the file is sent
  stall_after=N        send N bytes, then nothing more while the connection lasts
  status=CODE          answer every request (any path) with this status and an error page
The port it bound is written to --port-file once it listens.
"""
import argparse
import http.server
import os
import ssl
import sys
import time
import urllib.parse


def control(root):
    values = {}
    try:
        with open(os.path.join(root, "control.txt")) as f:
            for line in f:
                key, sep, value = line.strip().partition("=")
                if sep:
                    values[key] = int(value)
    except FileNotFoundError:
        pass
    return values


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        sys.stderr.write("%s\n" % (fmt % args))

    def do_GET(self):
        root = self.server.root
        c = control(root)
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path).lstrip("/")
        if "status" in c:
            return self.send_error(c["status"])
        full = os.path.realpath(os.path.join(root, path))
        if not full.startswith(os.path.realpath(root) + os.sep) or not os.path.isfile(full):
            return self.send_error(404)
        with open(full, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Content-Type", "application/octet-stream")
        self.end_headers()
        slow = path.startswith("files/")
        chunk = c.get("chunk", 0) if slow else 0
        stall = c.get("stall_after", -1) if slow else -1
        try:
            if stall >= 0:
                self.wfile.write(body[:stall])
                self.wfile.flush()
                time.sleep(3600)
            elif chunk > 0:
                for i in range(0, len(body), chunk):
                    self.wfile.write(body[i:i + chunk])
                    self.wfile.flush()
                    time.sleep(c.get("delay_ms", 0) / 1000.0)
            else:
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--port-file", required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    a = p.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = a.root
    if a.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(a.cert, a.key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    tmp = a.port_file + ".part"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, a.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
