"""Another program holding a port, as a system service or a stray server
does: binds ADDR PORT ("::" for every address, IPv4 too), even while a last
connection there waits out its close, says "holding" and holds it until its
stdin closes. Started by qvpeers.squat."""
import socket
import sys

addr, port = sys.argv[1], int(sys.argv[2])
s = socket.socket(socket.AF_INET6 if ":" in addr else socket.AF_INET)
if ":" in addr:
    s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind((addr, port))
s.listen()
print("holding", flush=True)
sys.stdin.read()
