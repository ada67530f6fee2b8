"""``pip install ./bindings/python`` offline: the in-tree backend builds a wheel that
bundles the native library, and the installed package works from any directory with
no environment variable set."""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

PACKAGE = Path(__file__).resolve().parents[1]


def pip_available() -> bool:
    return subprocess.run([sys.executable, "-m", "pip", "--version"], capture_output=True).returncode == 0


@unittest.skipUnless(pip_available(), "pip is not installed")
class PipInstallTest(unittest.TestCase):
    def test_offline_install_bundles_the_library(self):
        with tempfile.TemporaryDirectory() as work:
            target = Path(work) / "site"
            subprocess.run(
                [sys.executable, "-m", "pip", "install", "--quiet", "--no-build-isolation", "--no-index",
                 "--disable-pip-version-check", "--target", str(target), str(PACKAGE)],
                check=True, capture_output=True, text=True)
            self.assertTrue((target / "quarnex" / "libquarnex.so").is_file())
            script = (
                "import json, quarnex\n"
                "r = quarnex.compress({'model': 'gpt-4o', 'messages': ["
                "{'role': 'system', 'content': 'Be brief.'}, {'role': 'user', 'content': 'Hi'}]}, preset='safe')\n"
                "print(quarnex.__version__, r.body['model'], quarnex.count_tokens('Hello, world!', model='gpt-4o'))\n"
                "print(quarnex._native.native().path)\n")
            env = {k: v for k, v in os.environ.items() if k not in ("QUARNEX_LIBRARY", "PYTHONPATH")}
            env["PYTHONPATH"] = str(target)
            out = subprocess.run([sys.executable, "-c", script], cwd=work, env=env, check=True,
                                 capture_output=True, text=True).stdout.splitlines()
            version = (PACKAGE.parents[1] / "VERSION").read_text().strip()
            self.assertEqual(out[0], f"{version} gpt-4o 4")
            self.assertEqual(Path(out[1]), target / "quarnex" / "libquarnex.so")


if __name__ == "__main__":
    unittest.main()
