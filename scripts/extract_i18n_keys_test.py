#!/usr/bin/env python3
"""Tests of extract_i18n_keys.py: which calls make keys, how literals read, and
the check against a key list in a temporary tree."""

import contextlib
import io
import os
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import extract_i18n_keys as extract  # noqa: E402


class Keys(unittest.TestCase):
    def keys(self, text):
        return extract.keys_of_text(text)

    def test_calls(self):
        text = r'''
            auto a = i18n::tr("Open");
            auto b = tr_ctx("scroll speed", "Slow");
            auto c = i18n::plural(count, "{n} page", "{n} pages");
            constexpr std::string_view kLabels[] = {tr_noop("Rotate"), tr_noop_ctx("key", "Esc")};
            app.set_status("Saved");
        '''
        self.assertEqual(self.keys(text), {
            ("", "Open"), ("scroll speed", "Slow"), ("@plural", "{n} page|{n} pages"),
            ("", "Rotate"), ("key", "Esc"), ("", "Saved")})

    def test_literals(self):
        text = r'''
            tr("Portable mode is off: {folder} "
               "can't be written.");
            tr("Save as\u2026");
            tr("Save as\xE2\x80\xA6 again");
            tr("Line\none\ttab \"quoted\" back\\slash");
            tr(u8"Grüße");
            tr(R"(raw "text")");
        '''
        self.assertEqual(self.keys(text), {
            ("", "Portable mode is off: {folder} can't be written."), ("", "Save as\u2026"),
            ("", "Save as\u2026 again"), ("", 'Line\none\ttab "quoted" back\\slash'), ("", "Grüße"),
            ("", 'raw "text"')})

    def test_passed_over(self):
        text = r'''
            // tr("in a comment")
            /* tr("in a block
                  comment") */
            std::string_view tr(std::string_view english);
            tr(english);
            tr(fmt::format("{}", x));
            tr("a" + suffix);
            str("not a call of tr");
            my_tr("nor this");
            tr_ctx(context, "Slow");
            plural(2, one, "other");
            const char* s = "tr(\"inside a string\")";
        '''
        self.assertEqual(self.keys(text), set())


class Check(unittest.TestCase):
    def test_check_follows_the_code(self):
        with tempfile.TemporaryDirectory() as root:
            src = os.path.join(root, "libs/app-ui/src")
            tests = os.path.join(root, "libs/app-ui/tests")
            os.makedirs(src)
            os.makedirs(tests)
            Path(src, "a.cpp").write_text('tr("Open"); tr_ctx("k", "Tab\\there");\n')
            Path(tests, "a_test.cpp").write_text('tr("Only in a test");\n')
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                self.assertEqual(extract.main(["x", "--check", root]), 1)
                self.assertEqual(extract.main(["x", root]), 0)
                self.assertEqual(extract.main(["x", "--check", root]), 0)
            listed = Path(root, extract.KEY_LIST).read_text().splitlines()
            self.assertEqual([l for l in listed if not l.startswith("#")], ["\tOpen", "k\tTab\\there"])
            Path(src, "b.cpp").write_text('tr("Close");\n')
            with contextlib.redirect_stdout(out):
                self.assertEqual(extract.main(["x", "--check", root]), 1)
            self.assertIn("+\tClose", out.getvalue())


if __name__ == "__main__":
    unittest.main()
