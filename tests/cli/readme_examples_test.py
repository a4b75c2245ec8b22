#!/usr/bin/env python3
"""The README's examples of the command-line tool, run as written.

Every ```sh block from the section "The command-line tool" on is run, line by
line, in one fresh folder, in the order the README gives them (the first one
makes the demo library and the example MIDI file there), with this build's
tarrow-midi first on PATH. A line that fails fails the test. Where an example
plays to a sound device (`| aplay`), which a test machine has none of, the
stand-in aplay on PATH reads what it would play.

    readme_examples_test.py PATH/TO/README.md PATH/TO/tarrow-midi
Exit 0: passed; 1: failed.
"""
import os
import re
import subprocess
import sys
import tempfile


def examples(readme):
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    start = text.index("## The command-line tool")
    lines = []
    for block in re.findall(r"^```sh\n(.*?)^```", text[start:], re.S | re.M):
        for line in block.splitlines():
            if line.strip() and not line.lstrip().startswith("#"):
                lines.append(line)
    return lines


def main():
    readme, tool = sys.argv[1], os.path.abspath(sys.argv[2])
    lines = examples(readme)
    if not lines:
        print("the README has no examples of the command-line tool")
        return 1
    with tempfile.TemporaryDirectory(prefix="tarrow-readme-") as work:
        tools = os.path.join(work, ".bin")
        os.mkdir(tools)
        os.symlink(tool, os.path.join(tools, "tarrow-midi"))
        aplay = os.path.join(tools, "aplay")
        with open(aplay, "w") as f:
            f.write("#!/bin/sh\ncat >/dev/null\n")
        os.chmod(aplay, 0o755)
        env = dict(os.environ, PATH=tools + os.pathsep + os.environ.get("PATH", ""))
        env.pop("TARROW_SOUNDFONT", None)  # the README's examples hear the default SoundFonts
        failed = 0
        for line in lines:
            done = subprocess.run(["bash", "-o", "pipefail", "-c", line], cwd=work, env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  text=True, errors="replace")
            if done.returncode != 0:
                failed += 1
                print("failed (exit %d): %s\n%s" % (done.returncode, line, done.stderr))
        print("%d of %d examples ran as written" % (len(lines) - failed, len(lines)))
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
