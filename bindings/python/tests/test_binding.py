"""Tests of the Python binding against the real libquarnex.so: the byte-level edge cases
of the call boundary, the typed results and errors, and buffer ownership."""

import ctypes
import json
import shutil
import subprocess
import unittest

import quarnex
from quarnex import _native, _wire

CHAT = json.dumps({
    "model": "gpt-4o",
    "messages": [
        {"role": "system", "content": "You answer questions about geography."},
        {"role": "user", "content": "What is the capital of France?"},
    ],
})

PROVIDER_PREFIX = "Failed to convert arg 'provider':\n"


def fnv1a_folded16(text: str) -> int:
    h = 0xCBF29CE484222325
    for b in text.encode():
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return (h ^ (h >> 16) ^ (h >> 32) ^ (h >> 48)) & 0xFFFF


class RawBoundaryTest(unittest.TestCase):
    """quarnex_ffi_compress driven with hand-made argument bytes."""

    def setUp(self):
        self.native = _native.native()

    def call(self, provider, preset, body=CHAT.encode()):
        return self.native.call_compress(body, bytes(provider), bytes(preset))

    def test_malformed_provider_buffers(self):
        cases = [
            ("variant 4", [1, 0, 0, 0, 4], "Invalid Provider enum value: 4"),
            ("tag 2", [2], "unexpected tag byte for Option"),
            ("short", [1, 0, 0], "not enough bytes remaining in buffer (2 < 4)"),
            ("junk", [0, 0], "junk data left in buffer after lifting (count: 1)"),
        ]
        for name, provider, description in cases:
            with self.subTest(name):
                code, payload = self.call(provider, [0])
                self.assertEqual(code, _native.CODE_UNEXPECTED)
                self.assertEqual(payload.decode(), PROVIDER_PREFIX + description)

    def test_presets_by_bytes(self):
        lower = self.call([1, 0, 0, 0, 1], [1, 0, 0, 0, 4, *b"safe"])
        upper = self.call([1, 0, 0, 0, 1], [1, 0, 0, 0, 4, *b"SAFE"])
        self.assertEqual(lower[0], _native.CODE_SUCCESS, lower[1])
        self.assertEqual(lower, upper)

        code, payload = self.call([0], [1, 0, 0, 0, 3, *b"foo"])
        self.assertEqual(code, _native.CODE_ERROR)
        self.assertEqual(payload, bytes([0, 0, 0, 2, 0, 0, 0, 3]) + b"foo")

    def test_empty_body(self):
        code, payload = self.call([1, 0, 0, 0, 1], [1, 0, 0, 0, 4, *b"safe"], body=b"")
        self.assertEqual(code, _native.CODE_ERROR)
        error = _wire.decode_error(payload)
        self.assertIsInstance(error, quarnex.Compress)
        self.assertTrue(error.detail.startswith("request body is not valid JSON: "), error.detail)

    def test_absent_model_is_one_tag_byte(self):
        body = json.dumps({"messages": [{"role": "system", "content": "hi"},
                                        {"role": "user", "content": "hello"}]}).encode()
        code, payload = self.call([1, 0, 0, 0, 1], [1, 0, 0, 0, 4, *b"safe"], body=body)
        self.assertEqual(code, _native.CODE_SUCCESS, payload)
        json_len = int.from_bytes(payload[0:4], "big")
        at = 4 + json_len
        provider_len = int.from_bytes(payload[at:at + 4], "big")
        self.assertEqual(payload[at + 4:at + 4 + provider_len], b"openai")
        self.assertEqual(payload[at + 4 + provider_len], 0)  # model: absent
        self.assertIsNone(_wire.decode_compress_output(payload).model)

    def test_alloc_zero_then_free(self):
        status = _native.CallStatus()
        buf = self.native.alloc(0, ctypes.byref(status))
        self.assertEqual(status.code, 0)
        self.assertEqual((buf.capacity, buf.length), (0, 0))
        self.assertTrue(bool(buf.data), "size 0 must give a non-null data pointer")
        self.native.free(buf, ctypes.byref(status))
        self.assertEqual(status.code, 0)


class BufferOwnershipTest(unittest.TestCase):
    """Every buffer the library hands out is freed exactly once, on every path."""

    def test_every_returned_buffer_is_freed_once(self):
        native = _native.Native(_native.native().path)
        handed_out, freed = [], []
        real_alloc, real_compress, real_free = native.alloc, native.compress, native.free

        def address(buf):
            return ctypes.cast(buf.data, ctypes.c_void_p).value

        def alloc(size, status):
            buf = real_alloc(size, status)
            handed_out.append(address(buf))
            return buf

        def compress(a, b, c, status):
            for taken in (a, b, c):  # taken over by the library
                handed_out.remove(address(taken))
            buf = real_compress(a, b, c, status)
            if buf.data:
                handed_out.append(address(buf))
            code = ctypes.cast(status, ctypes.POINTER(_native.CallStatus)).contents
            if code.error_buf.data:
                handed_out.append(address(code.error_buf))
            return buf

        def free(buf, status):
            freed.append(address(buf))
            real_free(buf, status)

        native.alloc, native.compress, native.free = alloc, compress, free
        cases = [
            ("success", [0], [1, 0, 0, 0, 4, *b"safe"], _native.CODE_SUCCESS),
            ("declared error", [0], [1, 0, 0, 0, 3, *b"foo"], _native.CODE_ERROR),
            ("unexpected error", [1, 0, 0, 0, 4], [0], _native.CODE_UNEXPECTED),
        ]
        for name, provider, preset, want in cases:
            with self.subTest(name):
                handed_out.clear()
                freed.clear()
                code, _ = native.call_compress(CHAT.encode(), bytes(provider), bytes(preset))
                self.assertEqual(code, want)
                self.assertEqual(sorted(handed_out), sorted(freed))
                self.assertEqual(len(set(freed)), len(freed))


class CompressApiTest(unittest.TestCase):
    def test_typed_result(self):
        result = quarnex.compress(CHAT, preset="safe")
        self.assertIsInstance(result, quarnex.CompressOutput)
        self.assertEqual(result.provider, "openai")
        self.assertEqual(result.model, "gpt-4o")
        self.assertEqual(json.loads(result.request_json)["model"], "gpt-4o")
        self.assertTrue(all(isinstance(s, quarnex.StageReport) for s in result.stages))
        self.assertEqual(result, quarnex.compress(CHAT.encode(), "OpenAI", "Safe"))

    def test_errors(self):
        with self.assertRaises(quarnex.UnknownPreset) as caught:
            quarnex.compress(CHAT, preset="foo")
        self.assertEqual(caught.exception.name, "foo")
        self.assertIsInstance(caught.exception, quarnex.QuarnexError)

        for body in ["", "{", b"\xff\xfe", "[" * 500 + "]" * 500]:
            with self.subTest(body=body[:8]):
                with self.assertRaises(quarnex.QuarnexError.Compress) as caught:
                    quarnex.compress(body, provider="openai", preset="safe")
                self.assertTrue(caught.exception.detail.startswith("request body is not valid JSON"))

        with self.assertRaises(ValueError):
            quarnex.compress(CHAT, provider="mistral")


class ContractTest(unittest.TestCase):
    def test_checksum_derivation(self):
        self.assertEqual(fnv1a_folded16(_native.CHECKSUM_DECLARATION), _native.CHECKSUM_COMPRESS)

    def test_only_boundary_functions_are_exported(self):
        nm = shutil.which("nm")
        if nm is None:
            self.skipTest("nm is not installed")
        out = subprocess.run([nm, "-D", "--defined-only", str(_native.native().path)],
                             check=True, capture_output=True, text=True).stdout
        names = [line.split()[-1] for line in out.splitlines() if line.strip()]
        foreign = [n for n in names if not n.startswith("quarnex_ffi_")]
        self.assertEqual(foreign, [])
        futures = [n for n in names if n.startswith("quarnex_ffi_future_")]
        self.assertEqual(len(futures), 48)


if __name__ == "__main__":
    unittest.main()
