"""The in-tree build backend of the quarnex Python package (PEP 517), standard library
only, so that ``pip install --no-build-isolation --no-index ./bindings/python`` works
on a machine that reaches no Python index.

The wheel holds the package sources, ``quarnex/_version.py`` (written from the
repository's VERSION file) and the native library ``quarnex/libquarnex.so``, taken from
$QUARNEX_LIBRARY, else from the repository's ``build/quarnex-ffi/``, else built there
with CMake and Ninja. The wheel is tagged for this platform, any CPython 3.
"""

from __future__ import annotations

import base64
import hashlib
import io
import os
import subprocess
import sysconfig
import zipfile
from pathlib import Path

NAME = "quarnex"
SUMMARY = "Python binding of libquarnex: shrink LLM API request bodies"
PACKAGE_DIR = Path(__file__).resolve().parent.parent
REPO = PACKAGE_DIR.parent.parent
LIBRARY = "libquarnex.so"


def _version() -> str:
    return (REPO / "VERSION").read_text(encoding="utf-8").strip()


def _native_library() -> Path:
    env = os.environ.get("QUARNEX_LIBRARY")
    if env:
        path = Path(env)
        if not path.is_file():
            raise RuntimeError(f"QUARNEX_LIBRARY={env} is not a file")
        return path.resolve()
    build_dir = REPO / "build"
    built = build_dir / "quarnex-ffi" / LIBRARY
    if not built.is_file():
        if not (build_dir / "CMakeCache.txt").is_file():  # a build tree of the user's is left as it is
            subprocess.run(["cmake", "-S", str(REPO), "-B", str(build_dir), "-G", "Ninja",
                            "-DCMAKE_BUILD_TYPE=Release", "-DQUARNEX_TESTS=OFF"],
                           check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["ninja", "-C", str(build_dir), "quarnex_ffi"], check=True, stdout=subprocess.DEVNULL)
    return built.resolve()


def _platform_tag() -> str:
    return sysconfig.get_platform().replace("-", "_").replace(".", "_")


def _metadata(version: str) -> str:
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {version}\nSummary: {SUMMARY}\n"
            f"Requires-Python: >=3.8\nLicense: Apache-2.0\n")


def _dist_info(version: str) -> str:
    return f"{NAME}-{version}.dist-info"


def _write_wheel(wheel_directory: str) -> str:
    version = _version()
    tag = f"py3-none-{_platform_tag()}"
    files: dict[str, bytes] = {}
    for source in sorted((PACKAGE_DIR / NAME).glob("*.py")):
        files[f"{NAME}/{source.name}"] = source.read_bytes()
    files[f"{NAME}/_version.py"] = f'__version__ = "{version}"\n'.encode()
    files[f"{NAME}/{LIBRARY}"] = _native_library().read_bytes()
    info = _dist_info(version)
    files[f"{info}/METADATA"] = _metadata(version).encode()
    files[f"{info}/WHEEL"] = (f"Wheel-Version: 1.0\nGenerator: quarnex_build\nRoot-Is-Purelib: false\n"
                              f"Tag: {tag}\n").encode()
    record = io.StringIO()
    for name, data in files.items():
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        record.write(f"{name},sha256={digest},{len(data)}\n")
    record.write(f"{info}/RECORD,,\n")
    files[f"{info}/RECORD"] = record.getvalue().encode()

    wheel_name = f"{NAME}-{version}-{tag}.whl"
    with zipfile.ZipFile(Path(wheel_directory) / wheel_name, "w") as wheel:
        for name, data in files.items():
            mode = 0o755 if name.endswith(".so") else 0o644
            entry = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            entry.external_attr = mode << 16
            # The library (tens of megabytes with debug information) is stored as it is:
            # compressing it would cost more time than the install saves.
            entry.compress_type = zipfile.ZIP_STORED if name.endswith(".so") else zipfile.ZIP_DEFLATED
            wheel.writestr(entry, data)
    return wheel_name


# PEP 517 hooks.

def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    info = Path(metadata_directory) / _dist_info(_version())
    info.mkdir(parents=True, exist_ok=True)
    (info / "METADATA").write_text(_metadata(_version()), encoding="utf-8")
    return info.name


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory)
