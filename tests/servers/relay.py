"""Byte relaying shared by the proxy test servers."""
import socket
import threading


def pipe(src, dst):
    """Copies src to dst until src ends, then shuts both down."""
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
    except OSError:
        pass
    finally:
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def bridge(a, b):
    """Relays both ways between a and b until both directions end, then closes them."""
    t = threading.Thread(target=pipe, args=(a, b), daemon=True)
    t.start()
    pipe(b, a)
    t.join()
    a.close()
    b.close()
