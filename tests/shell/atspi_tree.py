#!/usr/bin/python3
# Prints the accessible tree of one running program as a screen reader finds
# it on the accessibility (AT-SPI) bus: a JSON list with a node for every
# object, its path of child indexes from the program's root, its role, name
# and description, and whether it is on screen.
#
# Usage: atspi_tree.py PROCESS-ID
# Runs with Debian's own Python, which has Debian's pyatspi.
import json
import sys
import time

import pyatspi


def find_program(pid, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for program in pyatspi.Registry.getDesktop(0):
            if program is not None and program.get_process_id() == pid:
                return program
        time.sleep(0.2)
    return None


def walk(node, path, nodes):
    nodes.append({
        "path": path,
        "role": node.getRoleName(),
        "name": node.name or "",
        "description": node.description or "",
        "showing": node.getState().contains(pyatspi.STATE_SHOWING),
    })
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            walk(child, path + [index], nodes)


def main():
    pid = int(sys.argv[1])
    program = find_program(pid)
    if program is None:
        sys.exit("no program with process id %d on the accessibility bus" % pid)
    nodes = []
    walk(program, [], nodes)
    json.dump(nodes, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
