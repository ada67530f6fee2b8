"""``compress``: the one operation of the quarnex library."""

from __future__ import annotations

from typing import Optional, Union

from . import _native, _wire
from ._types import CompressOutput, InternalError, Provider


def compress(body: Union[str, bytes], provider: Union[Provider, str, None] = None,
             preset: Optional[str] = None) -> CompressOutput:
    """Compress an LLM API request body given as a JSON string.

    ``provider`` is the target API shape (a Provider or "openai", "anthropic", "google"),
    or None to auto-detect it from the body. ``preset`` names a workload preset
    ("aggressive", "agent", "code", "rag", "safe", ...; letter case ignored); when None
    the configuration comes from QUARNEX_PRESET or the configuration file, the same
    defaults the ``quarnex`` command-line tool uses.

    Raises Compress (with ``detail``) or UnknownPreset (with ``name``), both
    QuarnexError; InternalError for an unexpected failure inside the library.
    """
    data = body.encode("utf-8") if isinstance(body, str) else bytes(body)
    chosen = None if provider is None else Provider.parse(provider)
    code, payload = _native.native().call_compress(
        data, _wire.encode_optional_provider(chosen), _wire.encode_optional_string(preset))
    if code == _native.CODE_SUCCESS:
        return _wire.decode_compress_output(payload)
    if code == _native.CODE_ERROR:
        raise _wire.decode_error(payload)
    raise InternalError(payload.decode("utf-8", "replace"))
