"""What the checks that run jotwell-log beside another tool (lnav, a
ClickHouse server) share: their way to fail or be skipped, running a
program, finding the tool, a fresh work folder and the shop's logs.

A check that cannot run here prints "SKIPPED: " and the reason and exits
with SKIP, which CTest takes for a skip (SKIP_RETURN_CODE).
"""
import glob
import os
import shutil
import subprocess
import sys

SKIP = 77


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(SKIP)


def fail(text):
    print("FAILED: " + text)
    sys.exit(1)


def run(cmd, **kw):
    """cmd's standard output; a failure when it exits with anything but 0."""
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        fail("%s exited with %d:\n%s%s" % (" ".join(cmd), r.returncode, r.stdout, r.stderr))
    return r.stdout


def tool(variable, default, extra_path=None):
    """The program the environment variable names, else default, looked up
    on the path (and in extra_path); None when there is none."""
    path = os.environ.get("PATH", "")
    if extra_path:
        path += os.pathsep + extra_path
    return shutil.which(os.environ.get(variable, default), path=path)


def fresh_work(work, *folders):
    """work emptied, with the folders under it; its absolute path."""
    work = os.path.abspath(work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for folder in folders:
        os.makedirs(os.path.join(work, folder))
    return work


def shop_logs(shop, folder, pattern):
    """The logs the shop writes in folder, of the names pattern matches, by name."""
    run([shop, folder], env=dict(os.environ, VX_TRACE_NAME="shop"))
    return sorted(glob.glob(os.path.join(folder, pattern)))
