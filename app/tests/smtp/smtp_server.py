"""A mail server on loopback for the tests: real SMTP with AUTH LOGIN.

    smtp_server.py <folder> <account> <password> [<certificate> <key>]

Listens on 127.0.0.1 on a free port and prints "PORT <n>" once it listens. Only the
given account and password log in. With a certificate and its key (PEM files) it offers
STARTTLS and takes AUTH only once the connection is encrypted; without, it offers no
encryption and takes AUTH in clear. Every message accepted is written to the folder as
<n>.eml (the message as delivered) and <n>.json (the envelope and the parsed message,
each attachment decoded into <n>.part<k>); the JSON file is written last, under its own
name only when complete. Each login tried, right or wrong, adds a line to the file
"logins" of the folder.
"""
import asyncio
import email
import email.header
import email.policy
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Server(SMTP):
    # Lines of the feedback's HTML text are not folded; let them through.
    line_length_limit = 1 << 20


def decoded(value):
    if value is None:
        return None
    return str(email.header.make_header(email.header.decode_header(str(value))))


class Handler:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        stem = os.path.join(self.folder, str(self.count))
        raw = envelope.original_content
        with open(stem + ".eml", "wb") as f:
            f.write(raw)
        message = email.message_from_bytes(raw, policy=email.policy.compat32)
        parts = []
        for k, part in enumerate(message.walk()):
            if part.is_multipart():
                continue
            path = "%s.part%d" % (stem, k)
            with open(path, "wb") as f:
                f.write(part.get_payload(decode=True) or b"")
            filename = part.get_param("filename", header="content-disposition")
            parts.append({"content_type": part.get_content_type(),
                          "filename": decoded(filename.rstrip(";")) if filename else None,
                          "file": path})
        summary = {"mail_from": envelope.mail_from,
                   "rcpt_tos": envelope.rcpt_tos,
                   "to": decoded(message["To"]),
                   "from": decoded(message["From"]),
                   "subject": decoded(message["Subject"]),
                   "bcc": decoded(message["Bcc"]),
                   "parts": parts}
        with open(stem + ".json.tmp", "w", encoding="utf-8") as f:
            json.dump(summary, f, ensure_ascii=False)
        os.rename(stem + ".json.tmp", stem + ".json")
        return "250 2.0.0 Message accepted"


def main():
    folder, account, password = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()

    def authenticate(server, session, envelope, mechanism, auth_data):
        with open(os.path.join(folder, "logins"), "a") as f:
            f.write("%s\n" % mechanism)
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == account
              and auth_data.password == password)
        return AuthResult(success=ok, handled=False)

    tls = None
    if len(sys.argv) > 5:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(sys.argv[4], sys.argv[5])

    handler = Handler(folder)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        lambda: Server(handler, hostname="localhost", data_size_limit=256 << 20,
                       tls_context=tls, auth_require_tls=tls is not None,
                       authenticator=authenticate),
        host="127.0.0.1", port=0))
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    loop.run_forever()


if __name__ == "__main__":
    main()
