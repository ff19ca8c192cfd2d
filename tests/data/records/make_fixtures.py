#!/usr/bin/env python3
"""Builds the computer list fixtures byte by byte, independently of the C++ code.

Run from this folder: python3 make_fixtures.py. The outputs are committed; the
tests compare the console's files with them byte for byte.

Record layout (1116 bytes, little-endian):
  0 IpAddress (len + 20)   21 ComputerName (len + 50)   72 PortText (len + 10)
  83 Comment (len + 255)   339 filler   340 Reserved1 int32 = 0
  344 Password (len + 255) 600 Reserved2 (len + 255)  856 Reserved3 (len + 255)
  1112 Reserved4 byte = 1  1113..1115 filler
"""
import hashlib

SIZE = 1116
PASS_PHRASE = b"<RHtUVQcD~{M;pg0TM|<kxpdzPaEMM1ZA7>|^V0Fh.HVJWDB)t2|h_WdQ~&ZUm_1"
FIELDS = {"ip": (0, 20), "name": (21, 50), "port": (72, 10), "comment": (83, 255),
          "password": (344, 255), "res2": (600, 255), "res3": (856, 255)}


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for b in data:
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) & 0xFF])
    return bytes(out)


def encipher_fixed(noisy, first_byte):
    """The enciphered form for a given noisy text and random first byte."""
    key = hashlib.md5(PASS_PHRASE).digest()
    return rc4(key, bytes([first_byte]) + noisy).hex().upper().encode()


def record(ip=b"", name=b"", port=b"", comment=b"", password=b"", fill=0, res1=0, res4=1):
    """A record as the console writes it when fill is 0; other fill values put
    garbage in every byte the reader must ignore."""
    r = bytearray([fill]) * SIZE
    for key, value in (("ip", ip), ("name", name), ("port", port), ("comment", comment),
                       ("password", password), ("res2", b""), ("res3", b"")):
        off, cap = FIELDS[key]
        assert len(value) <= cap
        r[off] = len(value)
        r[off + 1:off + 1 + len(value)] = value
    r[340:344] = res1.to_bytes(4, "little")
    r[1112] = res4
    return bytes(r)


# "Pa55word" with the noise characters 0x01, 0x1F, 0x7F, 0x0B scattered before
# its last character, and the random first byte 0x5A.
SECRET = encipher_fixed(b"\x01Pa\x1f55w\x7for\x0bd", 0x5A)

golden = [
    record(ip=b"192.168.0.10", port=b"2046", comment=b"Accounting, 2nd floor"),
    # Given by name, a Windows-1251 comment, and garbage in every ignored byte
    # (text tails, fillers, Reserved1..4) that reading must not show.
    record(name=b"SRV-FILES", port=b"2046", comment="Бухгалтерия".encode("cp1251"),
           fill=0xAA, res1=0x12345678, res4=7),
    record(ip=b"10.0.0.7", port=b"12345", password=SECRET),
]
GOLDEN = b"".join(golden)

# What the test appends / writes over record 1 (built by the console from these
# texts, with no password).
NEW = record(ip=b"10.1.2.3", port=b"7000", comment=b"New one")

open("pcdata_golden.dt", "wb").write(GOLDEN)
open("pcdata_appended.dt", "wb").write(GOLDEN + NEW)
open("pcdata_edited1.dt", "wb").write(golden[0] + NEW + golden[2])
open("pcdata_deleted1.dt", "wb").write(golden[0] + golden[2])
open("pcdata_deleted0.dt", "wb").write(golden[1] + golden[2])
# Two whole records and a partial tail of 500 bytes.
open("pcdata_partial.dt", "wb").write(golden[0] + golden[2] + b"\x55" * 500)
open("pcdata_partial_appended.dt", "wb").write(golden[0] + golden[2] + NEW)

# A damaged record: every length byte 255, each field's bytes a different
# letter, so a length not cut to its capacity would show the next field's letters.
bad = bytearray(b"#") * SIZE
for letter, (off, cap) in zip(b"abcdefg", FIELDS.values()):
    bad[off] = 0xFF
    bad[off + 1:off + 1 + cap] = bytes([letter]) * cap
open("pcdata_badlen.dt", "wb").write(bytes(bad))
