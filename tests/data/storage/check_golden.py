#!/usr/bin/env python3
"""Checks the golden storage data of this folder without the program's code.

Key derivation (RIPEMD-128, written out below), the cipher's chaining (AES
from the Python `cryptography` package), the block CRC, and the container
layout are implemented here from their description alone; zlib and bzip2
payloads go through Python's own modules, PPM payloads through an external
variant G decoder given with --ppm-decoder (a program that reads a payload
file named on its command line and writes the plain bytes to stdout).

    python3 check_golden.py [--ppm-decoder PATH]

Prints one line per checked item and exits non-zero on any mismatch.
"""
import argparse
import bz2
import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import zlib

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

HERE = os.path.dirname(os.path.abspath(__file__))
CONFIG_PASSWORD = "5E3F90B2C7A14D68E0B9F2A6D1C3E857"
failures = []


def check(name, ok):
    print(("ok    " if ok else "FAIL  ") + name)
    if not ok:
        failures.append(name)


# --- RIPEMD-128 -------------------------------------------------------------

def _rol(x, n):
    return ((x << n) | (x >> (32 - n))) & 0xFFFFFFFF


_R = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
      7, 4, 13, 1, 10, 6, 15, 3, 12, 0, 9, 5, 2, 14, 11, 8,
      3, 10, 14, 4, 9, 15, 8, 1, 2, 7, 0, 6, 13, 11, 5, 12,
      1, 9, 11, 10, 0, 8, 12, 4, 13, 3, 7, 15, 14, 5, 6, 2]
_RP = [5, 14, 7, 0, 9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12,
       6, 11, 3, 7, 0, 13, 5, 10, 14, 15, 8, 12, 4, 9, 1, 2,
       15, 5, 1, 3, 7, 14, 6, 9, 11, 8, 12, 2, 10, 0, 4, 13,
       8, 6, 4, 1, 3, 11, 15, 0, 5, 12, 2, 13, 9, 7, 10, 14]
_S = [11, 14, 15, 12, 5, 8, 7, 9, 11, 13, 14, 15, 6, 7, 9, 8,
      7, 6, 8, 13, 11, 9, 7, 15, 7, 12, 15, 9, 11, 7, 13, 12,
      11, 13, 6, 7, 14, 9, 13, 15, 14, 8, 13, 6, 5, 12, 7, 5,
      11, 12, 14, 15, 14, 15, 9, 8, 9, 14, 5, 6, 8, 6, 5, 12]
_SP = [8, 9, 9, 11, 13, 15, 15, 5, 7, 7, 8, 11, 14, 14, 12, 6,
       9, 13, 15, 7, 12, 8, 9, 11, 7, 7, 12, 7, 6, 15, 13, 11,
       9, 7, 15, 11, 8, 6, 6, 14, 12, 13, 5, 14, 13, 13, 7, 5,
       15, 5, 8, 11, 14, 14, 6, 14, 6, 9, 12, 9, 12, 5, 15, 8]
_F = [lambda x, y, z: x ^ y ^ z,
      lambda x, y, z: (x & y) | (~x & z),
      lambda x, y, z: (x | ~y) ^ z,
      lambda x, y, z: (x & z) | (y & ~z)]
_K = [0, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC]
_KP = [0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0]


def ripemd128(data):
    h = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476]
    msg = data + b"\x80" + b"\x00" * ((55 - len(data)) % 64) + struct.pack("<Q", 8 * len(data))
    for off in range(0, len(msg), 64):
        x = struct.unpack("<16I", msg[off:off + 64])
        a, b, c, d = h
        ap, bp, cp, dp = h
        for j in range(64):
            r = j // 16
            t = _rol((a + _F[r](b, c, d) + x[_R[j]] + _K[r]) & 0xFFFFFFFF, _S[j])
            a, d, c, b = d, c, b, t
            t = _rol((ap + _F[3 - r](bp, cp, dp) + x[_RP[j]] + _KP[r]) & 0xFFFFFFFF, _SP[j])
            ap, dp, cp, bp = dp, cp, bp, t
        h = [(h[1] + c + dp) & 0xFFFFFFFF, (h[2] + d + ap) & 0xFFFFFFFF,
             (h[3] + a + bp) & 0xFFFFFFFF, (h[0] + b + cp) & 0xFFFFFFFF]
    return struct.pack("<4I", *h)


# --- cipher -----------------------------------------------------------------

def key_and_iv(password):
    key = ripemd128(password.encode("cp1250"))
    iv = _aes(key, b"\xff" * 16)
    return key, iv


def _aes(key, block):
    e = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    return e.update(block) + e.finalize()


def _aes_inv(key, block):
    d = Cipher(algorithms.AES(key), modes.ECB()).decryptor()
    return d.update(block) + d.finalize()


def _xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def encode(password, plain):
    key, f = key_and_iv(password)
    out = bytearray()
    whole = len(plain) // 16 * 16
    for i in range(0, whole, 16):
        y = _aes(key, _xor(plain[i:i + 16], f))
        f = _xor(f, y)  # exclusive-or, not replaced as in CBC
        out += y
    if len(plain) > whole:
        out += _xor(plain[whole:], _aes(key, f))
    return bytes(out)


def decode(password, coded):
    key, f = key_and_iv(password)
    out = bytearray()
    whole = len(coded) // 16 * 16
    for i in range(0, whole, 16):
        y = coded[i:i + 16]
        out += _xor(_aes_inv(key, y), f)
        f = _xor(f, y)
    if len(coded) > whole:
        out += _xor(coded[whole:], _aes(key, f))
    return bytes(out)


# --- block CRC and container ------------------------------------------------

_TABLE = []
for _n in range(256):
    _c = _n
    for _ in range(8):
        _c = (_c >> 1) ^ 0xEDB88320 if _c & 1 else _c >> 1
    _TABLE.append(_c)


def block_crc(data):
    crc = 0
    for b in data:
        crc = _TABLE[(crc ^ b) & 0xFF] ^ (crc >> 8)
    return crc


def ppm_decode(decoder, payload):
    with tempfile.NamedTemporaryFile(delete=False) as f:
        f.write(payload)
    try:
        run = subprocess.run([decoder, f.name], capture_output=True)
    finally:
        os.unlink(f.name)
    if run.returncode != 0:
        raise ValueError("PPM decoder failed: " + run.stderr.decode(errors="replace"))
    return run.stdout


def read_container(stored, password, decoder):
    if len(stored) < 128 or stored[:4] != b"AACS":
        return stored
    block_size, crc32, num_blocks = struct.unpack_from("<iiI", stored, 4)
    level, _crc_mode, enc = stored[20], stored[21], stored[22]
    custom = struct.unpack_from("<i", stored, 23)[0]
    if enc:
        if block_crc(decode(password, stored[28:128])) != crc32 & 0xFFFFFFFF:
            raise ValueError("invalid password")
    plain = bytearray()
    pos = 128 + custom
    for _ in range(num_blocks):
        packed, true_size, crc, nxt = struct.unpack_from("<4I", stored, pos)
        payload = stored[pos + 16:pos + 16 + packed]
        if enc:
            payload = decode(password, payload)
        if level in (1, 2, 5):
            data = zlib.decompress(payload)
        elif level in (7, 8, 9):
            data = bz2.decompress(payload)
        elif level in (3, 4, 6):
            if not decoder:
                raise ValueError("no PPM decoder given")
            data = ppm_decode(decoder, payload)
        else:
            raise ValueError("level %d has no coder" % level)
        if len(data) != true_size or block_crc(data) != crc:
            raise ValueError("block does not match its header")
        plain += data
        pos = nxt
    return bytes(plain)


# --- the 1 MiB input ---------------------------------------------------------

def mixed_block(text):
    """text.txt repeated to 1 MiB; where the top byte of i * 2654435761 (mod
    2^32) is 0, byte i is replaced by (i * 7) mod 256."""
    out = bytearray((text * (2 ** 20 // len(text) + 1))[:2 ** 20])
    for i in range(len(out)):
        if ((i * 2654435761) & 0xFFFFFFFF) >> 24 == 0:
            out[i] = (i * 7) & 0xFF
    return bytes(out)


def inputs():
    text = open(os.path.join(HERE, "inputs", "text.txt"), "rb").read()
    return {"one-byte": b"a", "short": b"abracadabra",
            "text": text, "binary": open(os.path.join(HERE, "inputs", "binary.bin"), "rb").read(),
            "mixed-1mib": mixed_block(text)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ppm-decoder")
    args = ap.parse_args()

    check("RIPEMD-128 of 'abc'", ripemd128(b"abc").hex() == "c14a12199c66e4ba84636b0f69144c77")
    check("RIPEMD-128 of ''", ripemd128(b"").hex() == "cdf26213a150dc3ecb610f18f6b38b46")

    for line in open(os.path.join(HERE, "cipher-vectors.txt")):
        f = line.split()
        if not f or f[0].startswith("#"):
            continue
        if f[0] == "key":
            check("key of the configuration password", key_and_iv(CONFIG_PASSWORD)[0].hex() == f[1])
        elif f[0] == "iv":
            check("IV of the configuration password", key_and_iv(CONFIG_PASSWORD)[1].hex() == f[1])
        else:
            plain, coded = bytes.fromhex(f[1]), bytes.fromhex(f[2])
            check("cipher, %s bytes" % f[0], int(f[0]) == len(plain)
                  and encode(CONFIG_PASSWORD, plain) == coded and decode(CONFIG_PASSWORD, coded) == plain)

    data = inputs()
    for line in open(os.path.join(HERE, "ppm-sha256.txt")):
        f = line.split()
        if not f or f[0].startswith("#"):
            continue
        name, level, size, digest = f[0], f[1], int(f[2]), f[3]
        path = os.path.join(HERE, "ppm", "%s-%s.ppm" % (name, level))
        if os.path.exists(path):
            payload = open(path, "rb").read()
            check("payload file %s %s" % (name, level),
                  len(payload) == size and hashlib.sha256(payload).hexdigest() == digest)
            if args.ppm_decoder:
                check("independent decoding of %s %s" % (name, level),
                      ppm_decode(args.ppm_decoder, payload) == data[name])

    for line in open(os.path.join(HERE, "containers.txt")):
        f = line.split()
        if not f or f[0].startswith("#"):
            continue
        name, plain_name = f[0], f[1]
        password = CONFIG_PASSWORD if name.endswith("-password") else ""
        stored = open(os.path.join(HERE, "containers", name + ".ecl"), "rb").read()
        plain = data[plain_name]
        try:
            ok = read_container(stored, password, args.ppm_decoder) == plain
        except ValueError as e:
            print("      " + str(e))
            ok = False
        check("container %s" % name, ok)

    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
