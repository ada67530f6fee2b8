"""The byte format of the quarnex call boundary: big-endian integers, length-prefixed
UTF-8 strings, tag-byte optionals. Pure functions; thread-safe."""

from __future__ import annotations

import struct
from typing import Optional

from ._types import Compress, CompressOutput, Provider, StageReport, UnknownPreset

_INT32_MAX = 2**31 - 1


class WireError(ValueError):
    """A buffer that does not hold what it should."""


def encode_optional_provider(provider: Optional[Provider]) -> bytes:
    if provider is None:
        return b"\x00"
    return b"\x01" + struct.pack(">i", int(provider))


def encode_optional_string(text: Optional[str]) -> bytes:
    return encode_optional_bytes(None if text is None else text.encode("utf-8"))


def encode_optional_bytes(data: Optional[bytes]) -> bytes:
    """An optional string whose UTF-8 bytes are already encoded."""
    if data is None:
        return b"\x00"
    if len(data) > _INT32_MAX:
        raise ValueError("string too long to pass to quarnex")
    return b"\x01" + struct.pack(">i", len(data)) + data


class _Reader:
    def __init__(self, data: bytes) -> None:
        self._data = data
        self._pos = 0

    def _take(self, n: int) -> bytes:
        if n < 0 or self._pos + n > len(self._data):
            raise WireError(f"truncated buffer: need {n} bytes at offset {self._pos}")
        chunk = self._data[self._pos:self._pos + n]
        self._pos += n
        return chunk

    def i32(self) -> int:
        return struct.unpack(">i", self._take(4))[0]

    def u64(self) -> int:
        return struct.unpack(">Q", self._take(8))[0]

    def boolean(self) -> bool:
        b = self._take(1)[0]
        if b > 1:
            raise WireError(f"invalid boolean byte {b}")
        return b == 1

    def string(self) -> str:
        return self._take(self.i32()).decode("utf-8")

    def optional_string(self) -> Optional[str]:
        tag = self._take(1)[0]
        if tag == 0:
            return None
        if tag == 1:
            return self.string()
        raise WireError(f"unexpected tag byte {tag} for an optional value")

    def finish(self) -> None:
        if self._pos != len(self._data):
            raise WireError(f"{len(self._data) - self._pos} bytes left after the value")


def decode_compress_output(data: bytes) -> CompressOutput:
    r = _Reader(data)
    request_json = r.string()
    provider = r.string()
    model = r.optional_string()
    tokenizer_label = r.string()
    tokenizer_exact = r.boolean()
    before, after, frozen = r.u64(), r.u64(), r.u64()
    output_shaped = r.boolean()
    count = r.i32()
    if count < 0:
        raise WireError(f"negative stage count {count}")
    stages = tuple(
        StageReport(r.string(), r.boolean(), r.u64(), r.u64(), r.optional_string())
        for _ in range(count)
    )
    r.finish()
    return CompressOutput(request_json, provider, model, tokenizer_label, tokenizer_exact,
                          before, after, frozen, output_shaped, stages)


def decode_error(data: bytes) -> Exception:
    """The QuarnexError subclass instance a code-1 buffer holds."""
    r = _Reader(data)
    variant = r.i32()
    if variant == 1:
        error: Exception = Compress(r.string())
    elif variant == 2:
        error = UnknownPreset(r.string())
    else:
        raise WireError(f"unknown QuarnexError variant {variant}")
    r.finish()
    return error
