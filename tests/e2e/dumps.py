# What the end-to-end scripts read back from a run: the dumps and debug logs in its directory,
# and the display tree of a dump. e2e_run.sh puts this folder on PYTHONPATH.
#   import dumps; dumps.work = sys.argv[1]
#   from dumps import load, log, texts, named
#   sys.exit(dumps.check(sys.argv[2:], globals()))   # each expression must hold
import json
import os

work = "."  # the run's directory


def load(name):
    with open(os.path.join(work, name)) as f:
        return json.load(f)


def log(name):
    with open(os.path.join(work, name + ".log")) as f:
        return f.read().splitlines()


def walk(node):
    yield node
    for c in node.get("children", []):
        yield from walk(c)


def texts(dump):
    return [n.get("text") for n in walk(dump["display"]) if n.get("kind") == "text"]


def named(dump, name):
    return [n for n in walk(dump["display"]) if n.get("name") == name]


def check(expressions, names):
    """1 when an expression (evaluated among names) fails or raises, each one said; else 0."""
    failed = False
    for expr in expressions:
        try:
            ok = eval(expr, names)
        except Exception as e:
            ok = False
            print("error in", expr, ":", repr(e))
        if not ok:
            print("FAILED:", expr)
            failed = True
    return 1 if failed else 0
