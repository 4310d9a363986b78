#!/usr/bin/env python3
"""Checks that the lint finds what it is there to find. ./run lint runs it first."""
import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import lint  # noqa: E402


def complaints(path, text):
    """What the lint says of a snippet, less the thread rule that its lines would need at namespace scope: the
    snippets stand for statements, and ThreadRules tests that rule."""
    return [complaint for _, complaint in lint.check_library_file(path, text) if lint.THREAD_RULE not in complaint]


class Layering(unittest.TestCase):
    def test_a_header_that_includes_upward_fails(self):
        found = complaints("include/kodb/foundation/strings/ko_string.h", "#include <kodb/database/ids/object_id.h>\n")
        self.assertEqual(found, ["a header of foundation includes upward, from database"])

    def test_a_private_header_that_includes_upward_fails(self):
        self.assertTrue(complaints("src/geometry/linear/matrix_cache.h", '#include "runtime/classes/rx_class.h"\n'))

    def test_a_room_within_a_room_belongs_to_its_folder(self):
        path = "src/entities/polylines/lightweight/polyline_imp.h"
        self.assertEqual(complaints(path, '#include "entities/polylines/old_style/vertex_list.h"\n'), [])
        found = complaints(path, '#include "text/entities/mtext_imp.h"\n')
        self.assertEqual(found, ["a header of entities includes upward, from text"])

    def test_including_the_own_folder_or_lower_ones_passes(self):
        text = "#include <kodb/platform/files/file.h>\n#include <kodb/database/objects/object.h>\n"
        self.assertEqual(complaints("include/kodb/database/core/database.h", text), [])

    def test_a_source_that_includes_upward_fails_unless_listed(self):
        path, text = "src/foundation/basics/fatal.cpp", "#include <kodb/runtime/host/host.h>\n"
        found = [complaint for _, complaint in lint.check_library_file(path, text, {}, {})]
        self.assertEqual(found, ["a source of foundation includes upward, from runtime"])
        self.assertEqual(list(lint.check_library_file(path, text, {}, {path: 1})), [])
        found = [complaint for _, complaint in lint.check_library_file(path, "", {}, {path: 1})]
        self.assertEqual(found, [f"{lint.UPWARD_INCLUDE_EXCEPTIONS.name} allows 1 upward includes here but 0 remain: "
                                 "lower it"])

    def test_a_public_header_names_no_private_one(self):
        found = complaints("include/kodb/geometry/linear/point.h", '#include "geometry/linear/point_imp.h"\n')
        self.assertEqual(found, ["a public header includes the private geometry/linear/point_imp.h"])

    def test_a_file_outside_every_folder_fails(self):
        self.assertEqual(complaints("src/misc/helpers.h", ""), ["lies in no known folder"])


class Portability(unittest.TestCase):
    def test_case_is_folded_by_the_shared_routines(self):
        for text in ["c = static_cast<char16_t>(c - u'A' + u'a');\n", "c = c - 'a' + 'A';\n",
                     "if (std::towlower(a) != std::towlower(b))\n", "return toupper(c);\n"]:
            self.assertEqual(complaints("src/symbols/views/example.cpp", text),
                             ["fold case with foundation/strings/ascii_case.h"], text)
        # The platform layer lies below the shared routines; ranges that only classify fold nothing.
        self.assertEqual(complaints("src/platform/modules/module.cpp", "c = c - u'A' + u'a';\n"), [])
        self.assertEqual(complaints("src/text/markup/reader.cpp", "return c >= u'A' && c <= u'Z';\n"), [])

    def test_system_headers_stay_in_the_platform_layer(self):
        self.assertEqual(complaints("src/platform/files/file.cpp", "#include <unistd.h>\n"), [])
        # File streams and descriptors open files behind the file layer, where no fault can be injected.
        for header in ["unistd.h", "sys/stat.h", "filesystem", "dlfcn.h", "windows.h", "fstream", "fcntl.h"]:
            found = complaints("src/storage/files/stream.cpp", f"#include <{header}>\n")
            self.assertEqual(found, [f"<{header}> belongs behind the platform layer"], header)

    def test_the_environment_and_files_are_reached_through_the_platform_layer(self):
        text = 'const char* home = std::getenv("HOME");\nstd::FILE* f = fopen(name, "r");\n'
        self.assertEqual(complaints("src/symbols/views/example.cpp", text),
                         ["getenv belongs behind the platform layer", "fopen belongs behind the platform layer"])
        text = 'std::FILE* f = std::fopen(name, "r");\nf = std::freopen(name, "w", f);\n(void)setenv("A", "1", 1);\n'
        self.assertEqual(complaints("src/symbols/views/example.cpp", text),
                         ["fopen belongs behind the platform layer", "freopen belongs behind the platform layer",
                          "setenv belongs behind the platform layer"])
        self.assertEqual(complaints("src/platform/system/machine.cpp", text), [])
        self.assertEqual(complaints("src/symbols/views/example.cpp", '// std::getenv("HOME")\n'), [])

    def test_the_modules_reach_files_only_through_the_library(self):
        def found(text):
            return [complaint for _, complaint in lint.check_module_file("modules/modeler/storage/storage.cpp", text)]
        opener = "opens files behind the file layer: use the file routines the library registers"
        text = ('#include <fstream>\nstd::ofstream file(name);\nstd::FILE* f = fopen(name, "r");\n'
                'StlAPI_Writer writer;\nOSD_OpenStream(stream, name, mode);\nconst char* home = getenv("HOME");\n')
        self.assertEqual(found(text), ["<fstream> belongs behind the platform layer", f"std::ofstream {opener}",
                                       "fopen belongs behind the platform layer", f"std::FILE {opener}",
                                       f"StlAPI_Writer {opener}", f"OSD_OpenStream {opener}",
                                       "getenv belongs behind the platform layer"])
        # Streams in memory, the kernel's headers and the library's routines are the module's own business.
        text = ('#include <sstream>\n#include <BRepMesh_IncrementalMesh.hxx>\n#include <zlib.h>\n'
                '#include "entities/modeler_base/modeler_files.h"\nstd::ostringstream out;\n'
                'ModelerFile* file = files->open(path, 1);\n// no std::ifstream here\n')
        self.assertEqual(found(text), [])

    def test_third_party_headers_are_allowed_everywhere(self):
        self.assertEqual(complaints("src/formats/zsf/reader.cpp", "#include <zlib.h>\n#include <lzo/lzo1y.h>\n"), [])

    def test_types_without_a_fixed_width_fail(self):
        for text in ["long count = 0;\n", "wchar_t c;\n", "unsigned long long x;\n"]:
            self.assertTrue(complaints("src/geometry/linear/vector.cpp", text), text)

    def test_comments_literals_and_marked_lines_are_not_code(self):
        text = ('// a long time\nconst char* s = "long";\n/* wchar_t */\n'
                f"int f(long x); {lint.THIRD_PARTY_MARK}\n")
        self.assertEqual(complaints("src/geometry/linear/vector.cpp", text), [])


class TypedOpens(unittest.TestCase):
    PATH = "src/objects/groups/group.cpp"

    def found(self, body, allowed=None):
        text = "void f(KoDbObjectId id)\n{\n" + body + "}\n"
        return [complaint for _, complaint in lint.check_library_file(self.PATH, text, allowed or {})]

    def test_an_untyped_open_followed_by_a_cast_fails(self):
        for cast in ["KoDbDictionary::cast(object)->has(u\"A\");", "static_cast<KoDbDictionary*>(object)->has(u\"A\");",
                     "auto* named = KoDbDictionary::cast(object);\nif (!named) return;"]:
            body = f"KoDbObject* object = nullptr;\nif (kodbOpenKoDbObject(object, id, KoDb::kForRead) != eOk) return;\n{cast}\n"
            self.assertEqual(self.found(body), ["object is opened without a class and then cast to KoDbDictionary: "
                                                "open it as a KoDbDictionary"], cast)
        forced = "KoDbObject* object = nullptr;\n(void)kodbForceOpenObjectOnLockedLayer(object, id, kForWrite);\n" \
                 "KoDbEntity::cast(object)->erase();\n"
        self.assertTrue(self.found(forced))
        # A cast dereferenced in an if's condition tests nothing.
        dereferenced = "KoDbObject* object = nullptr;\n(void)kodbOpenKoDbObject(object, id, kForRead);\n" \
                       "if (auto* it = KoDbDictionary::cast(object)->newIterator())\n    delete it;\n"
        self.assertTrue(self.found(dereferenced))

    def test_typed_opens_dispatches_and_other_variables_pass(self):
        for body in [
            "KoDbDictionary* named = nullptr;\n(void)kodbOpenKoDbObject(named, id, kForRead);\nnamed->has(u\"A\");\n",
            "KoDbObject* object = nullptr;\n(void)kodbOpenKoDbObject(object, id, kForRead, KoDbDictionary::desc());\n"
            "static_cast<KoDbDictionary*>(object)->has(u\"A\");\n",
            "KoDbObject* object = nullptr;\n(void)kodbOpenKoDbObject(object, id, kForRead);\n"
            "if (auto* entity = KoDbEntity::cast(object))\n    entity->draw();\nelse if (KoDbLayout::cast(object)) {}\n",
            "KoDbObject* object = nullptr;\n(void)kodbOpenKoDbObject(object, id, kForRead);\n"
            "KoDbObject* other = nullptr;\nKoDbEntity::cast(other)->draw();\n",
            "KoDbObject* object = nullptr;\n// kodbOpenKoDbObject(object, id, kForRead);\n"
            "KoDbEntity::cast(object)->draw();\n",
        ]:
            self.assertEqual(self.found(body), [], body)

    def test_the_exceptions_only_shrink(self):
        body = "KoDbObject* object = nullptr;\n(void)kodbOpenKoDbObject(object, id, kForRead);\n" \
               "KoDbEntity::cast(object)->draw();\n"
        self.assertEqual(self.found(body, {self.PATH: 1}), [])
        self.assertEqual(len(self.found(body + body.replace("object", "second"), {self.PATH: 1})), 2)
        self.assertEqual(self.found("", {self.PATH: 1}),
                         [f"{lint.UNTYPED_OPEN_EXCEPTIONS.name} allows 1 untyped opens here but 0 remain: lower it"])


class ThreadRules(unittest.TestCase):
    PATH = "src/objects/groups/group.cpp"

    def found(self, text, companion=""):
        return [complaint for _, complaint in lint.check_library_file(self.PATH, text, {}, {}, companion)]

    def test_state_that_lives_as_long_as_the_process_needs_a_rule(self):
        for text in ["std::int32_t gCount = 0;\n", "KoRxClass* gClasses[4] = {};\n", "std::mutex gLock;\n",
                     "thread_local std::u16string tName;\n", "static std::map<int, std::vector<int>> gCache{};\n",
                     "void f()\n{\n    static bool asked = false;\n}\n",
                     "void f()\n{\n    static thread_local std::u16string shortened;\n}\n",
                     "void f()\n{\n    static auto* const kept = new std::vector<int>;\n}\n",
                     "class A\n{\n    static inline std::atomic<int> sCount{0};\n};\n",
                     "void* KoDbImpLock::m_pCurProc = nullptr;\n"]:
            self.assertEqual(len(self.found(text)), 1, text)
            self.assertIn(f"state its '{lint.THREAD_RULE}' above it", self.found(text)[0])

    def test_constants_functions_and_locals_pass(self):
        for text in ["const std::int32_t kCount = 4;\n", "constexpr double kTolerance = 1e-10;\n",
                     "inline constexpr const char16_t* kName = u\"A\";\n", "static const std::u16string kEmpty;\n",
                     "int f(std::int32_t x);\n", "KoRxClass* KoRxObject::desc();\n",
                     "KoDbHandle& KoDbHandle::operator=(const char16_t* text) noexcept\n",
                     "void f()\n{\n    static constexpr int kLimit = 3;\n    int count = 0;\n}\n",
                     "void f()\n{\n    static std::int32_t* const control = [] { return nullptr; }();\n}\n",
                     "class A\n{\n    static A* make();\n    static void clear();\n};\n",
                     "// std::int32_t gCount = 0;\nconst char* s = \"int gOther = 0;\";\n"]:
            self.assertEqual(self.found(text), [], text)

    def test_a_rule_covers_what_follows_it_in_the_file_or_the_whole_source_from_its_header(self):
        text = "int gFirst = 0;\n// Thread rule: set at start-up.\nint gSecond = 0;\nint gThird = 0;\n"
        self.assertEqual(len(self.found(text)), 1)
        self.assertEqual(self.found(text, companion="// Thread rule: the text engine's, one thread at a time.\n"), [])


class Arguments(unittest.TestCase):
    def setUp(self):
        self.start = Path.cwd()
        os.chdir(Path(lint.__file__).resolve().parent.parent)

    def tearDown(self):
        os.chdir(self.start)

    def test_a_source_in_a_room_has_the_public_header_of_its_folder_for_companion(self):
        self.assertIn(lint.THREAD_RULE, lint.companion_text("src/database/core/locks/lock.cpp"))
        self.assertEqual(lint.companion_text("src/database/core/locks/no_such_file.cpp"), "")

    def test_a_folder_of_the_library_names_its_files_in_every_tree(self):
        paths = lint.named_paths(["formats/ztx"])
        for expected in ["src/formats/ztx/ztx_reader.cpp", "include/kodb/formats/ztx/ztx_file.h"]:
            self.assertIn(expected, paths)
        self.assertTrue(any(path.startswith("tests/formats/ztx/") for path in paths))
        self.assertFalse(any(path.startswith("src/formats/zsf/") for path in paths))

    def test_a_directory_and_a_file_name_themselves_and_an_unknown_name_nothing(self):
        self.assertIn("src/formats/ztx/ztx_reader.cpp", lint.named_paths(["src/formats/ztx"]))
        self.assertEqual(lint.named_paths(["scripts/lint.py"]), ["scripts/lint.py"])
        self.assertEqual(lint.named_paths(["no_such_folder"]), [])


if __name__ == "__main__":
    unittest.main()
