"""Python binding of libquarnex: shrink LLM API request bodies.

    import quarnex
    result = quarnex.compress(body_json, preset="safe")
    print(result.input_tokens_before, "->", result.input_tokens_after)

The shared object is found through $QUARNEX_LIBRARY, next to this package, or in the
source tree's build directory; it is loaded and checked on the first call.
"""

from ._api import compress
from ._types import (Compress, CompressOutput, ContractMismatch, InternalError, Provider,
                     QuarnexError, StageReport, UnknownPreset)

__all__ = [
    "compress", "Compress", "CompressOutput", "ContractMismatch", "InternalError",
    "Provider", "QuarnexError", "StageReport", "UnknownPreset",
]
