#!/usr/bin/env python3
"""Every file or folder of the repository a README or the format notes (FORMAT.md) name, in
backquotes, as a link or as a bare file name of code, exists.

A name counts as the repository's when it starts with one of the repository's top folders, or
with a folder beside the README, or when it is a bare file name of code (a.cpp, b.h, c.cmake):
then a file of that name must be somewhere in the tree. A header named as code includes it
("engine/error.h") is found under engine/include too. Names holding <, > or * are patterns.
Usage: readme_files.py REPOSITORY"""
import os
import re
import sys

root = sys.argv[1]
skip = {'.git', 'node_modules'}
files, folders, names = set(), set(), set()
for here, dirs, found in os.walk(root):
    dirs[:] = [d for d in dirs if d not in skip and not d.startswith('build')]
    rel = os.path.relpath(here, root)
    if rel != '.':
        folders.add(rel)
    for name in found:
        path = os.path.normpath(os.path.join(rel, name))
        files.add(path)
        names.add(name)
top = {f.split('/')[0] for f in folders}
code = re.compile(r'^[\w.-]+\.(?:cpp|h|c|cmake|sh|py|ts|nsi)$')
quoted = re.compile(r'`([^`\n]+)`|\]\(([^)#\s]+)|([\w./-]+\.(?:cpp|h|cmake))\b')
failures = 0
readmes = sorted(f for f in files if os.path.basename(f) in ('README.md', 'FORMAT.md'))
for readme in readmes:
    base = os.path.dirname(readme)
    beside = {f.split('/')[0] for f in (os.path.relpath(d, base) for d in folders
                                        if d.startswith(base + '/') or base == '')}
    with open(os.path.join(root, readme), encoding='utf-8') as text:
        for number, line in enumerate(text, 1):
            for match in quoted.finditer(line):
                for word in (match.group(1) or match.group(2) or match.group(3)).split():
                    word = word.strip('"\'(),;:').rstrip('.')
                    if not word or any(c in word for c in '<>*$=') or '://' in word:
                        continue
                    first = word.split('/')[0]
                    if '/' in word and (first in top or first in beside):
                        path = word.rstrip('/')
                        tries = [os.path.normpath(path), os.path.normpath(os.path.join(base, path)),
                                 os.path.normpath(os.path.join('engine/include', path))]
                        if any(t in files or t in folders for t in tries):
                            continue
                    elif '/' not in word and code.match(word):
                        if word in names:
                            continue
                    else:
                        continue
                    print(f'{readme}:{number}: names {word}, which the tree does not hold')
                    failures += 1
print(f'{len(readmes)} READMEs read, {failures} names of files that are not there')
sys.exit(1 if failures else 0)
