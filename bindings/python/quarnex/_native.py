"""Loading libquarnex.so and calling its C functions through ctypes.

The library is located once per process (see ``library_path``), and checked against the
contract version and compress checksum this binding was written for. Every buffer the
library returns is copied into Python bytes and freed at once, on every path. The
``Native`` object is immutable after loading and may be used from any thread; the C
functions are thread-safe.
"""

from __future__ import annotations

import ctypes
import os
import threading
from pathlib import Path
from typing import List, Optional, Tuple

from ._types import ContractMismatch, InternalError, LibraryNotFound

CONTRACT_VERSION = 30
#: 64-bit FNV-1a of CHECKSUM_DECLARATION, folded to 16 bits by XOR of its four 16-bit lanes.
CHECKSUM_COMPRESS = 41868
CHECKSUM_DECLARATION = (
    "quarnex_ffi::compress(input: string, provider: optional<Provider>, "
    "preset: optional<string>) -> CompressOutput throws QuarnexError"
)

CODE_SUCCESS = 0
CODE_ERROR = 1
CODE_UNEXPECTED = 2

_LIBRARY_NAME = "libquarnex.so"


class ForeignBuffer(ctypes.Structure):
    _fields_ = [
        ("capacity", ctypes.c_uint64),
        ("length", ctypes.c_uint64),
        ("data", ctypes.POINTER(ctypes.c_uint8)),
    ]


class BorrowedBytes(ctypes.Structure):
    _fields_ = [("length", ctypes.c_int32), ("data", ctypes.POINTER(ctypes.c_uint8))]


class CallStatus(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int8), ("error_buf", ForeignBuffer)]


def _candidates() -> List[Path]:
    """Where the shared object is looked for, in order: next to this package (where an
    installed wheel puts it), then the build directory of the source tree this package
    sits in."""
    here = Path(__file__).resolve().parent
    candidates = [here / _LIBRARY_NAME]
    if len(here.parents) > 2:
        candidates.append(here.parents[2] / "build" / "quarnex-ffi" / _LIBRARY_NAME)
    return candidates


def library_path() -> Path:
    """The shared object to load: $QUARNEX_LIBRARY when set, else the first candidate
    that exists. Raises LibraryNotFound naming every place searched."""
    env = os.environ.get("QUARNEX_LIBRARY")
    if env:
        if Path(env).is_file():
            return Path(env)
        raise LibraryNotFound(f"library not found (searched: QUARNEX_LIBRARY={env})")
    candidates = _candidates()
    for candidate in candidates:
        if candidate.is_file():
            return candidate
    searched = ", ".join(str(c) for c in candidates)
    raise LibraryNotFound(
        f"library not found (searched: {searched}); install the package with pip, "
        f"build the library (build/quarnex-ffi/{_LIBRARY_NAME}) or set QUARNEX_LIBRARY")


def _bytes_of(buf: ForeignBuffer) -> bytes:
    if buf.length == 0:
        return b""
    return ctypes.string_at(buf.data, buf.length)


class Native:
    """The loaded library's functions with their C signatures."""

    def __init__(self, path: Path) -> None:
        lib = ctypes.CDLL(str(path))
        status_p = ctypes.POINTER(CallStatus)
        lib.quarnex_ffi_contract_version.argtypes = []
        lib.quarnex_ffi_contract_version.restype = ctypes.c_uint32
        lib.quarnex_ffi_checksum_compress.argtypes = []
        lib.quarnex_ffi_checksum_compress.restype = ctypes.c_uint16
        version = lib.quarnex_ffi_contract_version()
        if version != CONTRACT_VERSION:
            raise ContractMismatch(
                f"{path}: contract version {version}, this binding needs {CONTRACT_VERSION}")
        checksum = lib.quarnex_ffi_checksum_compress()
        if checksum != CHECKSUM_COMPRESS:
            raise ContractMismatch(
                f"{path}: compress checksum {checksum}, this binding needs {CHECKSUM_COMPRESS}")

        self.compress = lib.quarnex_ffi_compress
        self.compress.argtypes = [ForeignBuffer, ForeignBuffer, ForeignBuffer, status_p]
        self.compress.restype = ForeignBuffer
        self.alloc = lib.quarnex_ffi_buffer_alloc
        self.alloc.argtypes = [ctypes.c_uint64, status_p]
        self.alloc.restype = ForeignBuffer
        self.from_bytes = lib.quarnex_ffi_buffer_from_bytes
        self.from_bytes.argtypes = [BorrowedBytes, status_p]
        self.from_bytes.restype = ForeignBuffer
        self.free = lib.quarnex_ffi_buffer_free
        self.free.argtypes = [ForeignBuffer, status_p]
        self.free.restype = None
        self.count_tokens = lib.quarnex_ffi_count_tokens
        self.count_tokens.argtypes = [ctypes.c_char_p, ctypes.c_uint64, ctypes.c_char_p, ctypes.c_char_p,
                                      ctypes.POINTER(ctypes.c_uint64), ctypes.POINTER(ctypes.c_int)]
        self.count_tokens.restype = ctypes.c_int
        lib.quarnex_ffi_version.argtypes = []
        lib.quarnex_ffi_version.restype = ctypes.c_char_p
        self.version = lib.quarnex_ffi_version().decode()
        lib.quarnex_ffi_preset_names.argtypes = []
        lib.quarnex_ffi_preset_names.restype = ctypes.c_char_p
        self.presets = tuple(lib.quarnex_ffi_preset_names().decode().split(","))
        self.path = path

    def release(self, buf: ForeignBuffer) -> None:
        if buf.data:
            status = CallStatus()
            self.free(buf, ctypes.byref(status))
            if status.code != CODE_SUCCESS:
                raise InternalError(self._take_error(status).decode("utf-8", "replace"))

    def _take_error(self, status: CallStatus) -> bytes:
        payload = _bytes_of(status.error_buf)
        self.release(status.error_buf)
        return payload

    def _raise_unexpected(self, status: CallStatus) -> None:
        raise InternalError(self._take_error(status).decode("utf-8", "replace"))

    def buffer_with(self, data: bytes) -> ForeignBuffer:
        """A library-owned buffer holding a copy of `data`."""
        status = CallStatus()
        buf = self.alloc(len(data), ctypes.byref(status))
        if status.code != CODE_SUCCESS:
            self._raise_unexpected(status)
        if data:
            ctypes.memmove(buf.data, data, len(data))
        return buf

    def call_count_tokens(self, text: bytes, model: Optional[bytes],
                          provider: Optional[bytes]) -> Tuple[int, int, bool]:
        """Calls quarnex_ffi_count_tokens; returns (code, count, exact)."""
        count = ctypes.c_uint64(0)
        exact = ctypes.c_int(0)
        code = self.count_tokens(text, len(text), model, provider, ctypes.byref(count), ctypes.byref(exact))
        return code, count.value, bool(exact.value)

    def call_compress(self, body: bytes, provider: bytes,
                      preset: bytes) -> Tuple[int, bytes]:
        """Calls quarnex_ffi_compress with raw argument bytes.

        Returns (code, payload): the encoded CompressOutput for code 0, the encoded
        QuarnexError for code 1, the UTF-8 message for code 2.
        """
        args = []
        try:
            for data in (body, provider, preset):
                args.append(self.buffer_with(data))
        except BaseException:
            for buf in args:
                self.release(buf)
            raise
        status = CallStatus()
        result = self.compress(args[0], args[1], args[2], ctypes.byref(status))
        try:
            if status.code != CODE_SUCCESS:
                return status.code, self._take_error(status)
            return CODE_SUCCESS, _bytes_of(result)
        finally:
            self.release(result)


_lock = threading.Lock()
_native: Optional[Native] = None


def native() -> Native:
    """The process's loaded library, loaded and checked on first use."""
    global _native
    with _lock:
        if _native is None:
            _native = Native(library_path())
        return _native
