"""The documents' test finds what it is there to find: a wrong output, a failed
command, a block without its marker, a copy that drifted from its file."""

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).parent))
import run_doc  # noqa: E402


@pytest.mark.parametrize("expected, actual, same", [
    (["a", "b"], "a\nb\n", True),
    (["a", "b"], "a\nc\n", False),
    (["a"], "a\nb\n", False),
    (["a  "], "a\n\n", True),                 # trailing blanks and empty lines do not count
    (["", "a"], "a\n", False),                # a leading empty line does
    (["a", "...", "d"], "a\nb\nc\nd\n", True),
    (["a", "...", "d"], "a\nd\n", True),
    (["a", "...", "d"], "a\nb\nc\n", False),
    (["in ... s"], "in 0.2 s\n", True),
    (["in ... s"], "in 0.2\ns\n", False),     # "..." inside a line stays in the line
    (["x (a+b) [c]"], "x (a+b) [c]\n", True), # the rest is text, not a pattern
    ([], "", True),
    ([], "something\n", False),
])
def test_expected_output(expected, actual, same):
    assert run_doc.matches(expected, actual) is same


def test_commands_and_continued_lines():
    block = run_doc.Block(1, "console", None, ["$ echo a \\", "  b", "a b", "$ true"])
    commands = run_doc.commands_of(block)
    assert [(c.line, c.text, c.expected) for c in commands] == [
        (2, "echo a \\\n  b", ["a b"]), (5, "true", [])]


@pytest.fixture
def tree(tmp_path):
    source, binary = tmp_path / "source", tmp_path / "build"
    (source / "examples").mkdir(parents=True)
    (source / "examples" / "study.toml").write_text("[base]\nW_0 = 8\nr = 3\n")
    (source / "docs").mkdir()
    (binary / "apps").mkdir(parents=True)
    return source, binary


def faults_of(tree, text):
    source, binary = tree
    page = source / "docs" / "page.md"
    page.write_text(text)
    return run_doc.check(page, source, binary)[1]


@pytest.mark.parametrize("text, fault", [
    ("```console\n$ echo one\none\n```\n", None),
    ("```console\n$ echo one\ntwo\n```\n", "printed"),
    ("```console\n$ false\n```\n", "exited with status 1"),
    ("```console\n$ cat examples/study.toml | head -1\n[base]\n```\n", None),
    ("```console\n$ echo x > f\n```\n\n```console\n$ cat f\nx\n```\n", None),
    ("```sh\nrm -rf /\n```\n", "needs a marker"),
    ("- an item:\n\n  ```toml\n  W_0 = 1\n  ```\n", "needs a marker"),
    ("- an item:\n  <!-- doc-test: file examples/study.toml -->\n  ```toml\n  r = 3\n  ```\n", None),
    ("<!-- doc-test: not run: needs a cluster -->\n```sh\nsbatch x\n```\n", None),
    ("<!-- doc-test: file examples/study.toml -->\n```toml\nW_0 = 8\nr = 3\n```\n", None),
    ("<!-- doc-test: file examples/study.toml -->\n```toml\nW_0 = 9\n```\n", "not a part of"),
    ("see [the studies](studies.md)\n", "leads to no file"),
    ("```console\n$ echo open\n", "no closing"),
])
def test_faults_found(tree, text, fault):
    faults = faults_of(tree, text)
    if fault is None:
        assert faults == []
    else:
        assert len(faults) == 1 and fault in faults[0], faults
