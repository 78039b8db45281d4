"""Runs the commands a document shows and checks that they print what it shows.

The convention (written down for developers in docs/design.md):

- A fenced block tagged ```console is run. A line that starts with "$ " is a
  command; a command line that ends with a backslash goes on with the next
  line. The lines after a command, up to the next command or the end of the
  block, are its expected output: standard output and standard error as one
  stream, compared line by line with trailing blanks removed.
- In the expected output a line that is exactly "..." stands for any number of
  lines, none included, and "..." inside a line for any text within that line.
- Every command must exit with status 0. A document that shows a refusal shows
  its status too: `$ resmac-calc erlang-b 10 abc; echo "exit status $?"`.
- The commands of one document run in order in one scratch directory, so a
  later block sees the files an earlier one wrote. The directory holds a copy
  of examples/, and `build` leads to the build tree; build/apps is first on
  PATH and build/python on PYTHONPATH.
- A block tagged sh, bash, shell, python or toml carries a marker on the line
  before its opening fence: `<!-- doc-test: file PATH -->` when it shows (a
  contiguous part of) the repository's file PATH, which the test compares, or
  `<!-- doc-test: not run: REASON -->` for a command that cannot run here (a
  cluster of the reader's, a benchmark of minutes). Other blocks are not
  commands and are not run.
- Relative links to files (`[x](docs/studies.md)`) must lead to a file, and
  README.md must link to every document in docs/.

Usage: run_doc.py DOCUMENT (with RESMAC_SOURCE_DIR and RESMAC_BINARY_DIR set).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

MARKED_LANGUAGES = {"sh", "bash", "shell", "python", "toml"}
MARKER = re.compile(r"<!--\s*doc-test:\s*(file\s+(?P<file>\S+)|not run:\s*(?P<reason>.+?))\s*-->")
FENCE = re.compile(r"^(?P<indent> *)(?P<fence>```+|~~~+)\s*(?P<info>[^`]*)$")
LINK = re.compile(r"\]\((?P<target>[^)#\s]+)(#[^)]*)?\)")
COMMAND_TIMEOUT_SECONDS = 600


@dataclass
class Command:
    line: int
    text: str
    expected: list[str] = field(default_factory=list)


@dataclass
class Block:
    line: int
    language: str
    marker: re.Match | None
    body: list[str]


def blocks_of(lines):
    """The fenced blocks of a document, with the marker on the line before each."""
    blocks, index = [], 0
    while index < len(lines):
        opening = FENCE.match(lines[index])
        if not opening:
            index += 1
            continue
        fence = opening["fence"]
        language = opening["info"].split()[0] if opening["info"].strip() else ""
        previous = lines[index - 1].strip() if index > 0 else ""
        marker = MARKER.fullmatch(previous)
        end = index + 1
        while end < len(lines) and lines[end].strip() != fence:
            end += 1
        if end == len(lines):
            raise DocError(index + 1, f"the block opened here has no closing {fence}")
        indent = opening["indent"]
        body = [line[len(indent):] if line.startswith(indent) else line for line in lines[index + 1:end]]
        blocks.append(Block(index + 1, language, marker, body))
        index = end + 1
    return blocks


class DocError(Exception):
    def __init__(self, line, message):
        super().__init__(message)
        self.line = line


def commands_of(block):
    """The commands of a console block, each with its expected output."""
    commands, body, index = [], block.body, 0
    while index < len(body):
        line = body[index]
        number = block.line + 1 + index
        if line.startswith("$ "):
            text = line[2:]
            while text.endswith("\\") and index + 1 < len(body):
                index += 1
                text = text + "\n" + body[index]
            commands.append(Command(number, text))
        elif commands:
            commands[-1].expected.append(line)
        elif line.strip():
            raise DocError(number, "a console block must start with a command ($ ...)")
        index += 1
    return commands


def pattern_of(expected):
    """A regular expression for the whole expected output."""
    parts = []
    for line in expected:
        if line.rstrip() == "...":
            parts.append(r"(?:[^\n]*\n)*?")
        else:
            pieces = line.rstrip().split("...")
            parts.append("[^\n]*".join(re.escape(piece) for piece in pieces) + r"\n")
    return re.compile("".join(parts))


def normalised(text):
    lines = [line.rstrip() for line in text.split("\n")]
    while lines and not lines[-1]:
        lines.pop()
    return "".join(line + "\n" for line in lines)


def matches(expected, actual):
    while expected and not expected[-1].strip():
        expected = expected[:-1]
    return pattern_of(expected).fullmatch(normalised(actual)) is not None


def scratch_directory(source_dir, binary_dir):
    scratch = Path(tempfile.mkdtemp(prefix="resmac-doc-"))
    shutil.copytree(source_dir / "examples", scratch / "examples",
                    ignore=shutil.ignore_patterns("*.sqlite*", "*.png"))
    (scratch / "build").symlink_to(binary_dir)
    return scratch


def environment(binary_dir):
    env = dict(os.environ)
    env["PATH"] = f"{binary_dir / 'apps'}{os.pathsep}{env.get('PATH', '/usr/bin:/bin')}"
    env["PYTHONPATH"] = str(binary_dir / "python")
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    env["MPLBACKEND"] = "Agg"
    env.pop("COLUMNS", None)
    return env


def run(command, scratch, env):
    return subprocess.run(["bash", "-c", command.text], cwd=scratch, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          errors="replace", timeout=COMMAND_TIMEOUT_SECONDS)


def check_file_block(block, source_dir):
    path = source_dir / block.marker["file"]
    if not path.is_file():
        return f"the marker names {block.marker['file']}, which is not a file of the repository"
    shown = "".join(line + "\n" for line in block.body)
    if shown not in path.read_text():
        return f"the block is not a part of {block.marker['file']} as it stands"
    return None


def check_links(document, lines, source_dir):
    faults = []
    for number, line in enumerate(lines, 1):
        for link in LINK.finditer(line):
            target = link["target"]
            if "://" in target or target.startswith("mailto:"):
                continue
            if not (document.parent / target).exists():
                faults.append(f"{document.name}:{number}: the link {target} leads to no file")
    if document.resolve() == (source_dir / "README.md").resolve():
        text = "\n".join(lines)
        for page in sorted((source_dir / "docs").glob("*.md")):
            if f"(docs/{page.name})" not in text:
                faults.append(f"README.md: no link to docs/{page.name}")
    return faults


def check(document, source_dir, binary_dir):
    lines = document.read_text().split("\n")
    faults = check_links(document, lines, source_dir)
    scratch = scratch_directory(source_dir, binary_dir)
    env = environment(binary_dir)
    ran = 0
    try:
        for block in blocks_of(lines):
            where = f"{document.name}:{block.line}"
            if block.language == "console":
                for command in commands_of(block):
                    try:
                        result = run(command, scratch, env)
                    except subprocess.TimeoutExpired:
                        faults.append(f"{document.name}:{command.line}: `{command.text}` did not end within "
                                      f"{COMMAND_TIMEOUT_SECONDS} s")
                        continue
                    ran += 1
                    if result.returncode != 0:
                        faults.append(f"{document.name}:{command.line}: `{command.text}` exited with "
                                      f"status {result.returncode}; it printed:\n{result.stdout}")
                    elif not matches(command.expected, result.stdout):
                        shown = "\n".join(command.expected)
                        faults.append(f"{document.name}:{command.line}: `{command.text}` printed:\n"
                                      f"{result.stdout}\nwhere the document shows:\n{shown}")
            elif block.language in MARKED_LANGUAGES:
                if block.marker is None:
                    faults.append(f"{where}: a {block.language} block needs a marker on the line before it: "
                                  "<!-- doc-test: file PATH --> or <!-- doc-test: not run: REASON -->")
                elif block.marker["file"]:
                    fault = check_file_block(block, source_dir)
                    if fault:
                        faults.append(f"{where}: {fault}")
    except DocError as error:
        faults.append(f"{document.name}:{error.line}: {error}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return ran, faults


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: run_doc.py DOCUMENT")
    source_dir = Path(os.environ["RESMAC_SOURCE_DIR"])
    binary_dir = Path(os.environ["RESMAC_BINARY_DIR"])
    document = Path(sys.argv[1])
    ran, faults = check(document, source_dir, binary_dir)
    for fault in faults:
        print(fault, end="\n\n")
    print(f"{document.name}: {ran} commands run, {len(faults)} faults")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
