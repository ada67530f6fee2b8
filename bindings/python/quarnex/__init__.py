"""Python binding of libquarnex: shrink LLM API request bodies.

    import quarnex
    result = quarnex.compress({"model": "gpt-4o", "messages": [...]}, preset="safe")
    print(result.input_tokens_before, "->", result.input_tokens_after)
    send(result.body)                                    # the compressed body as a dict
    quarnex.count_tokens("Hello, world!", model="gpt-4o")  # 4

The shared object is found through $QUARNEX_LIBRARY, next to this package (where
``pip install ./bindings/python`` puts it), or in the source tree's build directory;
it is loaded and checked on the first call.
"""

from ._api import compress, count_tokens, count_tokens_exact, presets
from ._types import (Compress, CompressOutput, ContractMismatch, EncodingError, InternalError,
                     LibraryNotFound, Provider, QuarnexError, StageReport, UnknownPreset)


def _read_version() -> str:
    try:
        from ._version import __version__ as version  # written into the installed package
        return version
    except ImportError:  # running from the source tree
        from pathlib import Path
        return (Path(__file__).resolve().parents[3] / "VERSION").read_text(encoding="utf-8").strip()


__version__ = _read_version()

__all__ = [
    "compress", "count_tokens", "count_tokens_exact", "presets", "Compress", "CompressOutput",
    "ContractMismatch", "EncodingError", "InternalError", "LibraryNotFound", "Provider",
    "QuarnexError", "StageReport", "UnknownPreset", "__version__",
]
