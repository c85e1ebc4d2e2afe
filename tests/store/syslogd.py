# A syslog receiver for the tests' own servers, which log only to syslog, on machines without one:
#   python3 syslogd.py SOCKET-PATH LOG-FILE
import os
import socket
import sys

path, out = sys.argv[1], sys.argv[2]
try:
    os.unlink(path)
except FileNotFoundError:
    pass
receiver = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
receiver.bind(path)
os.chmod(path, 0o666)
with open(out, "ab", buffering=0) as log:
    while True:
        log.write(receiver.recv(65536).rstrip(b"\0\n") + b"\n")
