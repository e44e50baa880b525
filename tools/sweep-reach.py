#!/usr/bin/env python3
"""Lists, per numeric field of the schema, the lines of the player's code that read it (a use of
XmlId::<field> in a getter call or a case label) and which of them a run executed. The run is the
numbers sweep in a tree built with clang's source-based coverage (not part of test.sh):

    CC=clang-14 CXX=clang++-14 cmake -S . -B build/cov -G Ninja -DCMAKE_BUILD_TYPE=Debug \\
        -DQJ_BUILD_TESTS=ON -DQJ_UNITY=ON -DCMAKE_CXX_FLAGS_DEBUG=-O1 -DCMAKE_C_FLAGS_DEBUG=-O1 \\
        -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \\
        -DCMAKE_C_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \\
        -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=lld -fprofile-instr-generate"
    cmake --build build/cov --target qjplayer_tests
    LLVM_PROFILE_FILE=/tmp/prof/%p.profraw tests/support/run-with-xvfb.sh \\
        build/cov/tests/qjplayer/qjplayer_tests --gtest_filter='GL/GLNumberSweep.*'
    llvm-profdata-14 merge -o /tmp/prof/all.profdata /tmp/prof/*.profraw
    tools/sweep-reach.py build/cov /tmp/prof/all.profdata

With --pairs OUT it only reads the sources and writes the sites (functions) that read two or more
numeric fields of one table, a line each: the site, then those fields. The numbers sweep puts such
fields at the same end of their range together (the build writes the list for it), since a sum of
two of them leaves the range only when both stand near an end.

    tools/sweep-reach.py --pairs sweeppairs.txt
"""
import collections
import glob
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NUMERIC = r'Int|Float|Point|Rect|IntList|FloatList|PointList|RectList'
READERS = ['src/qjplayer', 'src/qjcommon', 'src/graphicslib', 'src/mmedialib']


def numeric_fields():
    """Each numeric field of the schema with the table headers that declare it."""
    tables = collections.defaultdict(set)
    for header in sorted(glob.glob(os.path.join(ROOT, 'src/qjtables/*.h'))):
        for field in re.findall(r'Field\(XmlId::(\w+), eValue(?:' + NUMERIC + r')\b', open(header).read()):
            tables[field].add(os.path.basename(header))
    return tables


def reads(fields):
    """Each reading of a numeric field: path, line number, field, and the line of the opening brace of
    the function around it (the house style opens a function's body in the first column)."""
    for folder in READERS:
        for path in sorted(glob.glob(os.path.join(ROOT, folder, '**/*.cpp'), recursive=True)):
            function = 0
            for number, line in enumerate(open(path, errors='replace'), 1):
                if line.startswith('{'):
                    function = number
                if line.strip().startswith('//'):
                    continue
                for field in re.findall(r'XmlId::(\w+)', line):
                    if field in fields and ('Get' in line or 'case ' in line) and \
                            not re.search(r'\bSet\w*\(XmlId::' + field + r'\b', line):
                        yield path, number, field, function


def write_pairs(out):
    """The functions that read two or more numeric fields of one table, each set of fields once."""
    fields = numeric_fields()
    functions = collections.defaultdict(set)
    for path, _, field, function in reads(fields):
        for table in fields[field]:
            functions[(path, function, table)].add(field)
    seen = set()
    with open(out, 'w') as listing:
        for (path, function, table), found in sorted(functions.items()):
            key = (table, tuple(sorted(found)))
            if len(found) < 2 or key in seen:
                continue
            seen.add(key)
            listing.write(f'{os.path.relpath(path, ROOT)}:{function} {" ".join(key[1])}\n')


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--pairs':
        write_pairs(sys.argv[2])
        return
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    binary = os.path.join(sys.argv[1], 'tests/qjplayer/qjplayer_tests')
    fields = numeric_fields()
    sites = collections.defaultdict(list)
    for path, number, field, _ in reads(fields):
        sites[field].append((path, number))
    counts = {}
    for path in sorted({path for found in sites.values() for path, _ in found}):
        shown = subprocess.run(['llvm-cov-14', 'show', binary, '-instr-profile=' + sys.argv[2], path],
                               capture_output=True, text=True).stdout
        for line in shown.splitlines():
            match = re.match(r'\s*(\d+)\|\s*([\d.]+[kMG]?)?\|', line)
            if match:
                counts[(path, int(match.group(1)))] = match.group(2)
        # Clang's coverage gives a constructor's member initializers no region of their own: such
        # a line runs whenever the body below it does, so it takes the next counted line's count.
        numbers = sorted(number for counted, number in counts if counted == path)
        for number in reversed(numbers):
            if counts[(path, number)] is None and (path, number + 1) in counts:
                counts[(path, number)] = counts[(path, number + 1)]
    unreached = 0
    for field in sorted(fields):
        found = sites.get(field, [])
        missed = [site for site in found if counts.get(site) in (None, '0')]
        names = ', '.join(f'{os.path.relpath(path, ROOT)}:{number}' for path, number in missed)
        print(f'{field}: {len(found) - len(missed)}/{len(found)} reading sites executed' +
              (f'; not: {names}' if missed else ''))
        unreached += bool(found) and len(missed) == len(found)
    print(f'fields with no reading site executed: {unreached}')


if __name__ == '__main__':
    main()
