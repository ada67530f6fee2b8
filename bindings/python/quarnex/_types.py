"""The records, enumeration and exceptions of the quarnex interface.

Plain values: immutable dataclasses and exception classes, safe to share between threads.
"""

from __future__ import annotations

import enum
import json
from dataclasses import dataclass
from typing import Any, Optional, Tuple


class Provider(enum.IntEnum):
    """Target LLM API shape. ``None`` on the call lets the engine auto-detect from the body."""

    OPENAI = 1
    ANTHROPIC = 2
    GOOGLE = 3

    @classmethod
    def parse(cls, value: "Provider | str") -> "Provider":
        """A Provider from itself or from a name such as ``"openai"`` (any case)."""
        if isinstance(value, Provider):
            return value
        if not isinstance(value, str):
            raise TypeError(f"provider must be a Provider, a str or None, not {type(value).__name__}")
        try:
            return cls[value.strip().upper()]
        except KeyError:
            raise ValueError(f"unknown provider {value!r}; expected openai, anthropic or google") from None


@dataclass(frozen=True)
class StageReport:
    """One stage's contribution to the request.

    ``tokens_before - tokens_after`` of the applied stages, summed, attributes the total
    input reduction.
    """

    name: str  #: Stage identifier, e.g. ``toolout``, ``retrieve``, ``dedup``, ``output``.
    applied: bool  #: Whether the stage's result was kept (false when gated, a no-op, or failed).
    tokens_before: int  #: Content tokens the stage saw before running.
    tokens_after: int  #: Content tokens after the stage ran.
    note: Optional[str]  #: Optional human-readable note (e.g. why a stage was skipped or gated).


@dataclass(frozen=True)
class CompressOutput:
    """The result of compressing one request body."""

    request_json: str  #: The compressed, provider-shaped request body, ready to send.
    provider: str  #: The provider compressed for, after any auto-detection.
    model: Optional[str]  #: The ``model`` field from the request, if present.
    tokenizer_label: str  #: Human-readable tokenizer used for the counts (e.g. ``cl100k_base``).
    tokenizer_exact: bool  #: Whether the counts are exact (the provider's real tokenizer).
    input_tokens_before: int  #: Input tokens before compression.
    input_tokens_after: int  #: Input tokens after compression.
    frozen_input_tokens: int  #: Tokens in the frozen (cache-controlled) prefix the stages skipped.
    output_shaped: bool  #: Whether output shaping ran on this request.
    stages: Tuple[StageReport, ...]  #: Per-stage breakdown in pipeline order.

    @property
    def body(self) -> Any:
        """The compressed body parsed into Python values (a dict for every API shape)."""
        return json.loads(self.request_json)


class QuarnexError(Exception):
    """The declared error of ``compress``; one subclass per variant."""


class Compress(QuarnexError):
    """The body was not valid JSON, the provider could not be detected, or the engine failed.

    ``detail`` carries the full chain of context messages.
    """

    def __init__(self, detail: str) -> None:
        super().__init__(detail)
        self.detail = detail


class UnknownPreset(QuarnexError):
    """``preset`` named a workload that does not exist; ``name`` is the text as given."""

    def __init__(self, name: str) -> None:
        super().__init__(f"unknown preset {name!r}")
        self.name = name


class EncodingError(QuarnexError):
    """A text argument could not be encoded as UTF-8 (for example a lone surrogate)."""


QuarnexError.Compress = Compress
QuarnexError.UnknownPreset = UnknownPreset


class InternalError(RuntimeError):
    """An unexpected failure inside the library or a malformed argument buffer (code 2)."""


class ContractMismatch(ImportError):
    """The shared library does not implement the interface this binding was written for."""


class LibraryNotFound(ImportError):
    """The shared library is in none of the places the binding looks."""
