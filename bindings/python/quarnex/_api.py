"""The operations of the quarnex library: ``compress``, ``count_tokens`` and
``presets``."""

from __future__ import annotations

import json
from typing import Any, Mapping, Optional, Tuple, Union

from . import _native, _wire
from ._types import CompressOutput, EncodingError, InternalError, Provider


def _utf8(value: str, what: str) -> bytes:
    try:
        return value.encode("utf-8")
    except UnicodeEncodeError as e:
        raise EncodingError(f"{what} cannot be encoded as UTF-8: {e.reason} at index {e.start}") from e


def _body_bytes(body: Any) -> bytes:
    if isinstance(body, str):
        return _utf8(body, "body")
    if isinstance(body, (bytes, bytearray, memoryview)):
        return bytes(body)
    if isinstance(body, Mapping):
        try:
            text = json.dumps(body, ensure_ascii=False, separators=(",", ":"), allow_nan=False)
        except (TypeError, ValueError) as e:
            raise TypeError(f"body is not JSON-serialisable: {e}") from e
        return _utf8(text, "body")
    raise TypeError(f"body must be a str, bytes or dict (a JSON request body), not {type(body).__name__}")


def _optional_text(value: Any, what: str) -> Optional[str]:
    if value is None or isinstance(value, str):
        return value
    raise TypeError(f"{what} must be a str or None, not {type(value).__name__}")


def compress(body: Union[str, bytes, Mapping[str, Any]], provider: Union[Provider, str, None] = None,
             preset: Optional[str] = None) -> CompressOutput:
    """Compress an LLM API request body given as a JSON string, UTF-8 bytes or a dict.

    ``provider`` is the target API shape (a Provider or "openai", "anthropic", "google"),
    or None to auto-detect it from the body. ``preset`` names a workload preset
    ("aggressive", "agent", "code", "rag", "safe", ...; letter case ignored; see
    ``presets()``); when None the configuration comes from QUARNEX_PRESET or the
    configuration file, the same defaults the ``quarnex`` command-line tool uses.
    ``result.body`` is the compressed body as a dict, ``result.request_json`` as text.

    Raises TypeError for arguments of the wrong type, ValueError for an unknown
    provider name, EncodingError for text that is not encodable as UTF-8, Compress
    (with ``detail``) or UnknownPreset (with ``name``), all but the first two
    QuarnexError; InternalError for an unexpected failure inside the library;
    LibraryNotFound or ContractMismatch when the native library cannot be used.
    """
    data = _body_bytes(body)
    chosen = None if provider is None else Provider.parse(provider)
    preset_text = _optional_text(preset, "preset")
    preset_bytes = None if preset_text is None else _utf8(preset_text, "preset")
    code, payload = _native.native().call_compress(
        data, _wire.encode_optional_provider(chosen), _wire.encode_optional_bytes(preset_bytes))
    if code == _native.CODE_SUCCESS:
        return _wire.decode_compress_output(payload)
    if code == _native.CODE_ERROR:
        raise _wire.decode_error(payload)
    raise InternalError(payload.decode("utf-8", "replace"))


def count_tokens(text: str, model: Optional[str] = None, provider: Union[Provider, str, None] = None) -> int:
    """The number of tokens of ``text`` for ``model``, counted the way ``compress`` counts:
    exactly for OpenAI models whose tokenizer is known ("gpt-4o", "gpt-4.1", "o3", ...),
    estimated otherwise (see ``count_tokens_exact``). The provider follows from the model
    when not given: "claude..." is Anthropic, "gemini..." and "gemma..." Google."""
    return _count(text, model, provider)[0]


def count_tokens_exact(text: str, model: Optional[str] = None,
                       provider: Union[Provider, str, None] = None) -> Tuple[int, bool]:
    """``(count, exact)``: ``count_tokens`` and whether the count is exact."""
    return _count(text, model, provider)


def _count(text: Any, model: Any, provider: Any) -> Tuple[int, bool]:
    if not isinstance(text, str):
        raise TypeError(f"text must be a str, not {type(text).__name__}")
    model_text = _optional_text(model, "model")
    chosen = None if provider is None else Provider.parse(provider)
    code, count, exact = _native.native().call_count_tokens(
        _utf8(text, "text"), None if model_text is None else _utf8(model_text, "model"),
        None if chosen is None else chosen.name.lower().encode())
    if code != _native.CODE_SUCCESS:
        raise InternalError(f"token counting failed (status {code})")
    return count, exact


def presets() -> Tuple[str, ...]:
    """The preset names ``compress`` accepts, in the order they are listed to users."""
    return _native.native().presets
