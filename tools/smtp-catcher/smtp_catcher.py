#!/usr/bin/python3
"""A small SMTP server that keeps every mail it accepts, for tests and the sample set-up.

Usage:
    /usr/bin/python3 smtp_catcher.py --port N --maildir DIR
        [--host 127.0.0.1] [--auth USER:PASSWORD] [--ready-file FILE]

Every accepted mail is stored in DIR as two files, numbered in the order of arrival from 1
(or, on a restart, after the highest number already there):
    DIR/<n>.json  the envelope: {"mail_from": "...", "rcpt_tos": ["...", ...]}
    DIR/<n>.eml   the message exactly as received (after the SMTP dot-unstuffing)
The .json is written first and both are renamed into place, so once <n>.eml exists the
pair is complete. One line per mail goes to stdout.

Without --auth no authentication is offered and mail is taken from anyone. With --auth the
server offers AUTH LOGIN and PLAIN over the plain connection (TLS, when wanted, is
terminated in front of it, e.g. by stunnel), requires it before MAIL and accepts only
that user and password.

FILE (--ready-file) is written once the server listens; it holds the port. SIGTERM or
SIGINT stop the server and end the program with status 0.

Needs Debian's python3-aiosmtpd; run it with /usr/bin/python3.
"""

import argparse
import json
import logging
import os
import signal
import sys
import threading
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class StoringHandler:
    def __init__(self, maildir):
        self.maildir = maildir
        # A restart goes on after the mails already there instead of overwriting them.
        names = [f[:-4] for f in os.listdir(maildir) if f.endswith(".eml")]
        numbers = [int(n) for n in names if n.isdigit()]
        self.count = max(numbers, default=0)
        self.lock = threading.Lock()

    def _write(self, name, data):
        tmp = os.path.join(self.maildir, "." + name + ".tmp")
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, os.path.join(self.maildir, name))

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.count += 1
            n = self.count
        envelope_info = {"mail_from": envelope.mail_from, "rcpt_tos": list(envelope.rcpt_tos)}
        self._write(f"{n}.json", json.dumps(envelope_info).encode("utf-8"))
        self._write(f"{n}.eml", envelope.original_content)
        print(f"mail {n}: from <{envelope.mail_from}> to "
              + ", ".join(f"<{r}>" for r in envelope.rcpt_tos)
              + f", {len(envelope.original_content)} bytes", flush=True)
        return "250 Message accepted for delivery"


def make_authenticator(user, password):
    expected = LoginPassword(user.encode("utf-8"), password.encode("utf-8"))

    def authenticate(server, session, envelope, mechanism, auth_data):
        if mechanism in ("LOGIN", "PLAIN") and auth_data == expected:
            return AuthResult(success=True, auth_data=auth_data)
        # Not handled: the server then answers 535 itself.
        return AuthResult(success=False, handled=False)

    return authenticate


def main():
    parser = argparse.ArgumentParser(description="SMTP server that stores every mail")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--maildir", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--auth", metavar="USER:PASSWORD")
    parser.add_argument("--ready-file")
    args = parser.parse_args()

    os.makedirs(args.maildir, exist_ok=True)
    smtp_options = {}
    if args.auth is not None:
        user, sep, password = args.auth.partition(":")
        if not sep:
            parser.error("--auth needs USER:PASSWORD")
        # Plain AUTH is intended here: the link is loopback or TLS ends just in front, so
        # the warnings about it, repeated for every connection, are noise.
        warnings.filterwarnings("ignore", message="Requiring AUTH while not requiring TLS")
        warnings.filterwarnings("ignore", message="Session.login_data is deprecated")
        logging.getLogger("mail.log").setLevel(logging.ERROR)
        smtp_options = dict(authenticator=make_authenticator(user, password),
                            auth_required=True, auth_require_tls=False)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())

    controller = Controller(StoringHandler(args.maildir), hostname=args.host, port=args.port,
                            **smtp_options)
    controller.start()
    print(f"listening on {args.host}:{args.port}", flush=True)
    if args.ready_file:
        tmp = args.ready_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(f"{args.port}\n")
        os.replace(tmp, args.ready_file)

    while not stop.wait(1.0):
        pass
    controller.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
