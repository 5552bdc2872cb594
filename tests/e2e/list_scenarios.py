"""Prints the CTest scenarios of the scripted-caller tests, one per line:
every test class of every test_*.py here (module.Class), or one entry per
test of the classes named in PER_TEST, so that long ones run in parallel.

It reads the files without importing them, so a file whose imports fail is
still listed and fails its run; one that cannot be parsed is listed whole
for the same reason."""

import ast
import pathlib
import sys

# Classes whose tests are long enough to be worth a CTest entry each.
PER_TEST = {"test_caller_runs.IdentitySettings", "test_bad_input.NoiseAtEveryPrompt"}

TEST_CASE_BASES = {"TestCase", "DoorCase"}


def base_names(node):
    names = []
    for base in node.bases:
        if isinstance(base, ast.Name):
            names.append(base.id)
        elif isinstance(base, ast.Attribute):
            names.append(base.attr)
    return names


def scenarios(path):
    module = path.stem
    try:
        tree = ast.parse(path.read_text(), str(path))
    except SyntaxError:
        return [module]
    classes = {n.name: n for n in tree.body if isinstance(n, ast.ClassDef)}

    def tests_of(name, seen=()):
        node = classes.get(name)
        if node is None or name in seen:
            return []
        own = [f.name for f in node.body
               if isinstance(f, (ast.FunctionDef, ast.AsyncFunctionDef)) and f.name.startswith("test")]
        inherited = [t for b in base_names(node) for t in tests_of(b, seen + (name,))]
        return own + [t for t in inherited if t not in own]

    def is_test_case(name, seen=()):
        node = classes.get(name)
        if node is None or name in seen:
            return False
        return any(b in TEST_CASE_BASES or is_test_case(b, seen + (name,)) for b in base_names(node))

    found = []
    for name in classes:
        if not is_test_case(name):
            continue
        tests = tests_of(name)
        if not tests:
            continue
        if "%s.%s" % (module, name) in PER_TEST:
            found += ["%s.%s.%s" % (module, name, t) for t in tests]
        else:
            found.append("%s.%s" % (module, name))
    return found


def main():
    here = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent)
    for path in sorted(here.glob("test_*.py")):
        for scenario in scenarios(path):
            print(scenario)


if __name__ == "__main__":
    main()
