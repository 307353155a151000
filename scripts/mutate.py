"""The mutation campaign: each mutant of tests/mutants/mutants.tsv applied
alone to a scratch copy of the tree, rebuilt with the ci preset and run
against the whole suite. See ARCHITECTURE.md ("Mutation campaign").

The working tree is never written: the tracked (and untracked, not ignored)
files are copied into $MUTATE_DIR/tree, a file at a time and only when its
bytes differ, so the scratch build stays incremental between runs.
"""
import os
import shutil
import shlex
import signal
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TABLE = ROOT / "tests" / "mutants" / "mutants.tsv"


@dataclass
class Mutant:
    line: int
    id: str
    area: str
    file: str
    before: str
    after: str
    fault: str
    equivalent: str


def fail(message):
    sys.stderr.write(f"mutate: {message}\n")
    sys.exit(2)


def read_table():
    mutants = []
    seen = set()
    for number, raw in enumerate(TABLE.read_text(encoding="utf-8").split("\n"), 1):
        if not raw or raw.startswith("#"):
            continue
        fields = raw.split("\t")
        if len(fields) == 6:
            fields.append("")
        if len(fields) != 7:
            fail(f"{TABLE.name}:{number}: {len(fields)} tab-separated fields, expected 6 or 7")
        mutant = Mutant(number, *fields)
        if not mutant.id or not mutant.file or not mutant.before or not mutant.fault:
            fail(f"{TABLE.name}:{number}: id, file, before-text and fault must not be empty")
        if mutant.before == mutant.after:
            fail(f"{TABLE.name}:{number}: before and after are the same text")
        if mutant.id in seen:
            fail(f"{TABLE.name}:{number}: id {mutant.id} used twice")
        seen.add(mutant.id)
        mutants.append(mutant)
    return mutants


def tree_files():
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            cwd=ROOT, check=True, capture_output=True).stdout
    return [name for name in listed.decode().split("\0") if name and (ROOT / name).is_file()]


def sync_tree(tree):
    """Copies the tree's files into the scratch copy, leaving files whose
    bytes are unchanged untouched (so Ninja does not rebuild them)."""
    files = tree_files()
    for name in files:
        source = (ROOT / name).read_bytes()
        target = tree / name
        if target.is_file() and target.read_bytes() == source:
            continue
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(source)
        os.chmod(target, (ROOT / name).stat().st_mode & 0o777)
    manifest = tree / ".mutate-files"
    if manifest.is_file():
        for gone in set(manifest.read_text().split("\n")) - set(files):
            if gone and (tree / gone).is_file():
                (tree / gone).unlink()
    manifest.write_text("\n".join(files))


def cmake_regex_literal(text):
    return "".join("\\" + c if c in ".[]()*+?^$|\\" else c for c in text)


def run_logged(command, cwd, log, env=None):
    with open(log, "wb") as out:
        return subprocess.run(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT, env=env).returncode


def failed_tests(log):
    """The names CTest lists as failed, for the report line."""
    names = []
    listing = False
    for line in Path(log).read_text(errors="replace").split("\n"):
        if line.startswith("The following tests FAILED"):
            listing = True
        elif listing and " - " in line:
            names.append(line.split(" - ", 1)[1].split(" (")[0].strip())
    return names


def main(argv):
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    mutants = read_table()
    if argv[:1] == ["--list"]:
        for mutant in mutants:
            print(f"{mutant.id}\t{mutant.file}")
        return 0
    if argv[:1] in (["-h"], ["--help"]):
        print("usage: scripts/mutate.sh [--list | --check | ID...]")
        return 0
    if argv[:1] == ["--check"]:
        # Only whether each mutant still applies to the working tree, without
        # building anything: for after a merge or a refactoring.
        stale = 0
        for mutant in mutants:
            path = ROOT / mutant.file
            found = path.read_text(encoding="utf-8").count(mutant.before) if path.is_file() else 0
            if found != 1:
                stale += 1
                print(f"stale      {mutant.id:28} {mutant.file} (before-text occurs {found} times)")
        print(f"{len(mutants) - stale} of {len(mutants)} mutants apply")
        return 1 if stale else 0
    if argv:
        known = {mutant.id: mutant for mutant in mutants}
        unknown = [name for name in argv if name not in known]
        if unknown:
            fail("no mutant named " + ", ".join(unknown))
        mutants = [known[name] for name in argv]

    scratch = Path(os.environ.get("MUTATE_DIR") or Path(os.environ.get("TMPDIR") or "/tmp") / "hook_chain_mutate")
    jobs = os.environ.get("MUTATE_JOBS", "2")
    timeout = os.environ.get("MUTATE_TEST_TIMEOUT", "120")
    tree = scratch / "tree"
    logs = scratch / "logs"
    tree.mkdir(parents=True, exist_ok=True)
    logs.mkdir(parents=True, exist_ok=True)
    env = dict(os.environ)
    # A compiler cache, where there is one, makes each mutant's rebuild cheaper.
    if shutil.which("ccache"):
        env.setdefault("CMAKE_CXX_COMPILER_LAUNCHER", "ccache")
        env.setdefault("CMAKE_C_COMPILER_LAUNCHER", "ccache")

    sync_tree(tree)
    build = ["cmake", "--build", "--preset", "ci", "-j", jobs]
    # Extra CTest arguments, e.g. "-L tool" while working on one area: a
    # mutant that survives such a narrowed run may still be killed by the rest.
    narrowed = shlex.split(os.environ.get("MUTATE_CTEST_ARGS", ""))
    test = ["ctest", "--preset", "ci", "-j", jobs, "--timeout", timeout, *narrowed, "--stop-on-failure"]
    configure = ["cmake", "--preset", "ci", "-DHOOK_CHAIN_JUNIT_SCHEMA=" + env.get("HOOK_CHAIN_JUNIT_SCHEMA", "")]
    print(f"scratch tree {tree}; building and running the suite unchanged first", flush=True)
    if narrowed:
        print(f"warning: the suite is narrowed by MUTATE_CTEST_ARGS ({' '.join(narrowed)}): "
              "a survivor may still be killed by the tests left out", flush=True)
    if run_logged(configure, tree, logs / "baseline.configure.log", env) != 0 or \
            run_logged(build, tree, logs / "baseline.build.log", env) != 0:
        fail(f"the unchanged tree does not build; see {logs}/baseline.*.log")
    if run_logged(test, tree, logs / "baseline.test.log", env) != 0:
        # Without --stop-on-failure, to know every test that fails unchanged.
        run_logged(test[:-1], tree, logs / "baseline.test.log", env)
        broken = failed_tests(logs / "baseline.test.log")
        if not broken:
            fail(f"the suite fails without any mutant; see {logs}/baseline.test.log")
        # A test that fails unchanged (an environment it does not fit) can
        # tell nothing about a mutant; the others still can.
        print(f"warning: {len(broken)} test(s) fail without any mutant and are left out of every mutant's run "
              f"(see {logs}/baseline.test.log): {', '.join(broken)}", flush=True)
        test += ["-E", "^(" + "|".join(cmake_regex_literal(name) for name in broken) + ")$"]

    results = []
    for mutant in mutants:
        path = tree / mutant.file
        original = path.read_bytes() if path.is_file() else None
        text = original.decode("utf-8") if original is not None else ""
        started = time.monotonic()
        detail = ""
        if text.count(mutant.before) != 1:
            state = "stale"
            detail = f"before-text occurs {text.count(mutant.before)} times"
        else:
            try:
                path.write_text(text.replace(mutant.before, mutant.after), encoding="utf-8")
                if run_logged(build, tree, logs / f"{mutant.id}.build.log", env) != 0:
                    state = "broken"
                    detail = f"does not compile; see {logs}/{mutant.id}.build.log"
                elif run_logged(test, tree, logs / f"{mutant.id}.test.log", env) != 0:
                    state = "killed"
                    detail = "by " + (", ".join(failed_tests(logs / f"{mutant.id}.test.log")) or "?")
                else:
                    state = "survived"
            finally:
                # Written anew (a fresh modification time), so the next build
                # recompiles it from the restored bytes.
                path.write_bytes(original)
        if state == "survived" and mutant.equivalent:
            state = "equivalent"
        results.append((mutant, state))
        print(f"{state:10} {mutant.id:28} {mutant.file} ({time.monotonic() - started:.0f} s) {detail}".rstrip(),
              flush=True)

    # A mutant that no longer applies, or does not compile, is a fault of the
    # table, not a result: it counts neither as killed nor as survived.
    print("\narea        killed  survived  equivalent  stale  broken  score")
    areas = sorted({mutant.area for mutant, _ in results})
    for area in areas + ["all"]:
        states = [state for mutant, state in results if area in ("all", mutant.area)]
        count = {name: states.count(name) for name in ("killed", "survived", "equivalent", "stale", "broken")}
        judged = count["killed"] + count["survived"]
        score = f"{count['killed']}/{judged}" if judged else "-"
        print(f"{area:10} {count['killed']:7} {count['survived']:9} {count['equivalent']:11} "
              f"{count['stale']:6} {count['broken']:7}  {score}")
    bad = [mutant.id for mutant, state in results if state in ("survived", "stale", "broken")]
    if bad:
        print("\nnot killed: " + " ".join(bad))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
