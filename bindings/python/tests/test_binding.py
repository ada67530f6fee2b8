"""Tests of the Python binding against the real libquarnex.so: the byte-level edge cases
of the call boundary, the typed results and errors, and buffer ownership."""

import ctypes
import json
import os
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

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


class ArgumentTest(unittest.TestCase):
    """Arguments of the wrong type or encoding never reach the library."""

    def test_wrong_types_raise_type_error(self):
        cases = [
            ("int body", dict(body=12345)),
            ("None body", dict(body=None)),
            ("list body", dict(body=["messages"])),
            ("float body", dict(body=1.5)),
            ("int preset", dict(body=CHAT, preset=5)),
            ("bytes preset", dict(body=CHAT, preset=b"safe")),
            ("int provider", dict(body=CHAT, provider=1)),
            ("unserialisable dict", dict(body={"messages": {1, 2}})),
        ]
        for name, kwargs in cases:
            with self.subTest(name):
                with self.assertRaises(TypeError) as caught:
                    quarnex.compress(**kwargs)
                self.assertIn("must be" if "dict" not in name else "JSON", str(caught.exception))
        for text, model in [(12345, None), (b"bytes", None), ("text", 4)]:
            with self.subTest(text=text, model=model):
                with self.assertRaises(TypeError):
                    quarnex.count_tokens(text, model=model)

    def test_an_int_body_sends_nothing(self):
        calls = []
        native = _native.native()
        real = native.call_compress
        native.call_compress = lambda *args: calls.append(args) or real(*args)
        try:
            with self.assertRaises(TypeError):
                quarnex.compress(12345)
        finally:
            native.call_compress = real
        self.assertEqual(calls, [])

    def test_encoding_failures_raise_the_binding_error(self):
        for name, call in [
            ("body", lambda: quarnex.compress('{"a":"\ud800"}', preset="safe")),
            ("dict body", lambda: quarnex.compress({"a": "\udfff"}, provider="openai", preset="safe")),
            ("preset", lambda: quarnex.compress(CHAT, preset="s\ud800")),
            ("text", lambda: quarnex.count_tokens("x\ud800")),
        ]:
            with self.subTest(name):
                with self.assertRaises(quarnex.EncodingError) as caught:
                    call()
                self.assertIsInstance(caught.exception, quarnex.QuarnexError)
                self.assertIn("UTF-8", str(caught.exception))


class ConvenienceTest(unittest.TestCase):
    def test_dict_in_dict_out(self):
        body = json.loads(CHAT)
        from_dict = quarnex.compress(body, preset="safe")
        from_text = quarnex.compress(CHAT, preset="safe")
        self.assertEqual(from_dict, from_text)
        self.assertIsInstance(from_dict.body, dict)
        self.assertEqual(from_dict.body["model"], "gpt-4o")
        self.assertEqual(from_dict.body, json.loads(from_dict.request_json))

    def test_count_tokens(self):
        self.assertEqual(quarnex.count_tokens("Hello, world!", model="gpt-4o"), 4)
        self.assertEqual(quarnex.count_tokens_exact("Hello, world!", model="gpt-4o"), (4, True))
        self.assertEqual(quarnex.count_tokens_exact("Hello, world!", model="claude-sonnet-4"), (4, False))
        self.assertEqual(quarnex.count_tokens_exact("Hello, world!", model="gpt-4o", provider="google"),
                         (4, False))
        self.assertEqual(quarnex.count_tokens(""), 0)
        # A dated model name resolves to the same encoding as its family.
        long_text = "tokens of a longer text, " * 200
        self.assertEqual(quarnex.count_tokens(long_text, model="gpt-4o"),
                         quarnex.count_tokens(long_text, model="gpt-4o-2024-08-06"))

    def test_version_and_presets(self):
        version_file = Path(__file__).resolve().parents[3] / "VERSION"
        self.assertEqual(quarnex.__version__, version_file.read_text().strip())
        self.assertEqual(_native.native().version, quarnex.__version__)
        self.assertEqual(quarnex.presets()[:2], ("safe", "lossless"))
        self.assertEqual(len(quarnex.presets()), 10)

    def test_missing_library_is_named_with_the_places_searched(self):
        script = ("import quarnex\n"
                  "try:\n    quarnex.compress('{}')\n"
                  "except quarnex.LibraryNotFound as e:\n    print(e)\n")
        env = dict(os.environ, QUARNEX_LIBRARY="/nonexistent/libquarnex.so")
        out = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True,
                             check=True).stdout
        self.assertEqual(out.strip(), "library not found (searched: QUARNEX_LIBRARY=/nonexistent/libquarnex.so)")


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
