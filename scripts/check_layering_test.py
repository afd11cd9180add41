#!/usr/bin/env python3
"""Tests of check_layering.py on small trees written to a temporary folder,
read against the repository's own table."""

import contextlib
import io
import shutil
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import check_layering  # noqa: E402

TABLE = Path(__file__).resolve().parent.parent / "libs" / "LAYERS.md"

# A tree that follows the table: each kind of allowed use once.
CLEAN = {
    "libs/log/CMakeLists.txt": "quillet_library(log PUBLIC_DEPS fmt::fmt)\n",
    "libs/log/include/log/log.hpp": "#pragma once\n#include <fmt/format.h>\n",
    "libs/filters/CMakeLists.txt": "quillet_library(filters PUBLIC_DEPS log PRIVATE_DEPS ZLIB::ZLIB)\n",
    "libs/filters/src/filter.cpp": '#include "filters/filter.hpp"\n#include <log/log.hpp>\n#include "../src/x.hpp"\n',
    "libs/cos/CMakeLists.txt": "quillet_library(cos PUBLIC_DEPS filters)\n",
    "libs/content/CMakeLists.txt": "quillet_library(content PUBLIC_DEPS cos)\n",
    "libs/pages/CMakeLists.txt": "quillet_library(pages\n  PUBLIC_DEPS cos  # the document\n  PRIVATE_DEPS log)\n",
    "libs/pages/tests/CMakeLists.txt": "quillet_tests(pages_tests DEPS pages content testsupport LABELS unit)\n",
    "libs/pages/tests/pages_test.cpp": '#include "content/content.hpp"\n#include "testsupport/corpus.hpp"\n',
    "libs/interpreter/CMakeLists.txt": textwrap.dedent("""\
        add_library(quillet_mupdf INTERFACE)
        target_link_libraries(quillet_mupdf INTERFACE ${MUPDF_LIBRARY} m)
        quillet_library(interpreter PUBLIC_DEPS cos PRIVATE_DEPS quillet::mupdf)
        """),
    "libs/interpreter/src/bridge.cpp": "#include <mupdf/fitz.h>\n",
    "libs/render/tests/render_test.cpp": "#include <mupdf/fitz.h>\n",
    "libs/annot/CMakeLists.txt": "quillet_library(annot PUBLIC_DEPS cos)\n",
    "libs/measure/CMakeLists.txt": "quillet_library(measure PUBLIC_DEPS annot)\n",
    "libs/testsupport/CMakeLists.txt": "quillet_library(testsupport PRIVATE_DEPS fmt::fmt)\n",
    "apps/quillet/CMakeLists.txt": textwrap.dedent("""\
        add_library(quillet_app STATIC a.cpp)
        target_link_libraries(quillet_app PUBLIC engine log PRIVATE "textutil")
        add_executable(quillet main.cpp)
        target_link_libraries(quillet PRIVATE quillet_app)
        """),
    "apps/quillet/main.cpp": '#include "engine/session.hpp"\n',
}


class CheckLayering(unittest.TestCase):
    def run_on(self, files: dict[str, str]) -> tuple[int, list[str]]:
        with tempfile.TemporaryDirectory(prefix="quillet-layering") as tmp:
            root = Path(tmp)
            (root / "libs").mkdir()
            shutil.copy(TABLE, root / "libs" / "LAYERS.md")
            for name, text in files.items():
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text)
            out = io.StringIO()
            with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
                status = check_layering.main([str(root)])
        return status, out.getvalue().splitlines()

    def test_tree_that_follows_the_table_passes(self):
        status, lines = self.run_on(CLEAN)
        self.assertEqual(status, 0, "\n".join(lines))
        self.assertRegex(lines[-1], r"^layering: \d+ includes and \d+ links of our libraries follow libs/LAYERS.md$")

    def test_upward_include_and_undeclared_same_floor_link_fail(self):
        tree = dict(CLEAN)
        tree["libs/filters/src/filter.cpp"] = '#include "filters/filter.hpp"\n\n#include "cos/object.hpp"\n'
        tree["libs/pages/CMakeLists.txt"] = "quillet_library(pages\n  PUBLIC_DEPS cos\n  PRIVATE_DEPS log content)\n"
        status, lines = self.run_on(tree)
        self.assertEqual(status, 1)
        self.assertEqual(lines, [
            "libs/filters/src/filter.cpp:3: filters (floor 1) includes cos (floor 2): a library may only use lower "
            "floors",
            "libs/pages/CMakeLists.txt:3: pages (floor 3) links content (floor 3): a library may use one on its own "
            "floor only by a row of 'Same-floor uses' in libs/LAYERS.md",
            "2 uses break the layering in libs/LAYERS.md",
        ])

    def test_each_rule(self):
        cases = [
            ("upward link through target_link_libraries",
             {"libs/cos/CMakeLists.txt": "quillet_library(cos)\ntarget_link_libraries(cos PRIVATE fonts)\n"},
             "libs/cos/CMakeLists.txt:2: cos (floor 2) links fonts (floor 3): a library may only use lower floors"),
            ("same-floor row is one way only",
             {"libs/annot/CMakeLists.txt": "quillet_library(annot PUBLIC_DEPS measure)\n"},
             "libs/annot/CMakeLists.txt:1: annot (floor 7) links measure (floor 7): a library may use one on its own "
             "floor only by a row of 'Same-floor uses' in libs/LAYERS.md"),
            ("the program is above every library",
             {"libs/engine/src/e.cpp": '#include "quillet/app.hpp"\n'},
             "libs/engine/src/e.cpp:1: engine (floor 8) includes quillet (floor 10): a library may only use lower "
             "floors"),
            ("program target named by its CMake target",
             {"libs/engine/CMakeLists.txt": "quillet_library(engine PRIVATE_DEPS quillet_app)\n"},
             "libs/engine/CMakeLists.txt:1: engine (floor 8) links quillet (floor 10): a library may only use lower "
             "floors"),
            ("library code using testsupport",
             {"libs/cos/src/c.cpp": "\n#include <testsupport/corpus.hpp>\n"},
             "libs/cos/src/c.cpp:2: cos (floor 2) includes testsupport: only tests, bench and fuzz may use "
             "testsupport"),
            ("testsupport using a library",
             {"libs/testsupport/CMakeLists.txt": "quillet_library(testsupport PRIVATE_DEPS fmt::fmt log)\n"},
             "libs/testsupport/CMakeLists.txt:1: testsupport links log (floor 0): testsupport uses nothing of ours"),
            ("tests reaching above their floor",
             {"libs/pages/tests/pages_test.cpp": '#include "engine/session.hpp"\n'},
             "libs/pages/tests/pages_test.cpp:1: pages (floor 3) tests include engine (floor 8): tests may use their "
             "library's floor and lower ones, and test-only libraries"),
            ("tests linking above their floor",
             {"libs/pages/tests/CMakeLists.txt": "quillet_tests(pages_tests DEPS pages LABELS unit DEPS render)\n"},
             "libs/pages/tests/CMakeLists.txt:1: pages (floor 3) tests link render (floor 6): tests may use their "
             "library's floor and lower ones, and test-only libraries"),
            ("MuPDF linked outside the bridge",
             {"libs/render/CMakeLists.txt": "quillet_library(render PUBLIC_DEPS interpreter quillet_mupdf)\n"},
             "libs/render/CMakeLists.txt:1: render links quillet_mupdf: only interpreter may link MuPDF"),
            ("MuPDF included outside the bridge",
             {"libs/text/src/t.cpp": "#  include <mupdf/pdf.h>\n"},
             "libs/text/src/t.cpp:1: text includes mupdf/pdf.h: only interpreter may use MuPDF"),
            ("MuPDF in a public header, even the bridge's",
             {"libs/interpreter/include/interpreter/i.hpp": "#pragma once\n#include <mupdf/fitz.h>\n"},
             "libs/interpreter/include/interpreter/i.hpp:2: public header of interpreter includes mupdf/fitz.h: no "
             "public header includes MuPDF"),
            ("MuPDF in tests below the bridge",
             {"libs/cos/tests/c_test.cpp": "#include <mupdf/fitz.h>\n"},
             "libs/cos/tests/c_test.cpp:1: cos tests include mupdf/fitz.h: tests may use MuPDF only at interpreter "
             "(floor 4) and above"),
            ("library folder missing from the table",
             {"libs/widgets/CMakeLists.txt": "quillet_library(widgets)\n"},
             "libs/widgets: library widgets is not in the layering table libs/LAYERS.md"),
            ("commented-out and generator-expression uses are not links",
             {"libs/log/CMakeLists.txt": "# quillet_library(log PUBLIC_DEPS cos)\n"
                                         "quillet_library(log PUBLIC_DEPS $<TARGET_NAME:cos> \"#cos\")\n"},
             None),
        ]
        for what, change, expected in cases:
            with self.subTest(what):
                status, lines = self.run_on({**CLEAN, **change})
                if expected is None:
                    self.assertEqual(status, 0, "\n".join(lines))
                else:
                    self.assertEqual(status, 1, "\n".join(lines))
                    self.assertEqual(lines[:-1], [expected])

    def test_table_errors(self):
        good = TABLE.read_text()
        cases = [
            ("row across floors", good.replace("| measure | annot |", "| measure | cos |"),
             "same-floor row measure -> cos joins floors 7 and 2"),
            ("name twice", good.replace("| 2 | cos |", "| 2 | cos, log |"), "log is listed twice"),
            ("missing section", good.replace("## Same-floor uses", "## Same floor"), "no table under '## Same-floor uses'"),
        ]
        for what, text, expected in cases:
            with self.subTest(what), tempfile.TemporaryDirectory(prefix="quillet-layering") as tmp:
                table = Path(tmp) / "LAYERS.md"
                table.write_text(text)
                err = io.StringIO()
                with contextlib.redirect_stderr(err):
                    status = check_layering.main([tmp, "--table", str(table)])
                self.assertEqual(status, 2)
                self.assertIn(expected, err.getvalue())


if __name__ == "__main__":
    unittest.main()
