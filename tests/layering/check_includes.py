#!/usr/bin/env python3
"""Reads every #include under the source folders of the include table and
fails on one the table does not allow, naming the file and line.

    check_includes.py <source root> <table>

The table (include_layers.txt) says which folder may include which; its
"search:" line gives the include folders of the build, in their order, so
that an include names the file the compiler would take; a "search X:" line
gives the folders the build puts before those for the files under X."""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = ('.h', '.hpp', '.inc', '.c', '.cpp', '.cc', '.S')


class TableError(Exception):
    pass


def read_table(path):
    rules, both_ways, search, local_search = {}, [], [], {}
    with open(path, encoding='utf-8') as table:
        for number, raw in enumerate(table, 1):
            line = raw.split('#', 1)[0].strip()
            if not line:
                continue
            key, sep, rest = line.partition(':')
            if not sep:
                raise TableError(f'{path}:{number}: expected "<folder>: <folders>"')
            key, names = key.strip(), rest.split()
            if key == 'search':
                search = names
            elif key.startswith('search '):
                local_search[key[len('search '):].strip()] = names
            elif key == 'both ways':
                if len(names) != 2:
                    raise TableError(f'{path}:{number}: "both ways:" names two folders')
                both_ways.append((frozenset(names), number))
            elif key in rules:
                raise TableError(f'{path}:{number}: {key} has a line already')
            else:
                rules[key] = (names, number)
    if not search:
        raise TableError(f'{path}: no "search:" line')
    return rules, both_ways, (search, local_search)


def unit_of(path, rules):
    """The table entry a file belongs to: the file itself, else the deepest
    folder, where "X/*" stands for each folder directly under X."""
    if path in rules:
        return path
    parts = path.split('/')
    for depth in range(len(parts) - 1, 0, -1):
        folder = '/'.join(parts[:depth])
        if folder in rules:
            return folder
        wildcard = '/'.join(parts[:depth - 1] + ['*'])
        if depth >= 2 and wildcard in rules:
            return folder
    return None


def rule_for(unit, rules):
    if unit in rules:
        return rules[unit][0]
    wildcard = unit.rsplit('/', 1)[0] + '/*'
    return rules[wildcard][0]


def allows(allowed, target, target_unit):
    for name in allowed:
        if name == target or name == target_unit:
            return True
        if name.endswith('/*') and target_unit.rsplit('/', 1)[0] + '/*' == name:
            return True
    return False


def has_rule(unit, rules):
    return unit in rules or (unit.rsplit('/', 1)[0] + '/*') in rules


def check_both_ways(rules, both_ways, table):
    """Every tie the table allows in both directions is marked as intended."""
    problems = []
    marked = {pair for pair, _ in both_ways}
    units = {key for key in rules if not key.endswith('/*')}
    units |= {name for names, _ in rules.values() for name in names
              if not name.endswith('/*') and has_rule(name, rules)}
    for a in sorted(units):
        for b in rule_for(a, rules):
            if b in units and a < b and allows(rule_for(b, rules), a, a) and frozenset((a, b)) not in marked:
                problems.append(f'{table}: {a} and {b} include each other; mark it "both ways: {a} {b}"')
    for pair, number in both_ways:
        a, b = sorted(pair)
        if not (has_rule(a, rules) and has_rule(b, rules) and allows(rule_for(a, rules), b, b)
                and allows(rule_for(b, rules), a, a)):
            problems.append(f'{table}:{number}: "both ways: {a} {b}" but the lines above do not allow both')
    return problems


def source_files(root, rules):
    tops = sorted({key.split('/', 1)[0] for key in rules})
    for top in tops:
        for folder, dirs, names in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, '/')


def resolve(root, source, spelled, quoted, search):
    everywhere, local = search
    candidates = [os.path.dirname(source)] if quoted else []
    for folder, names in local.items():
        if source.startswith(folder + '/'):
            candidates += names
    candidates += everywhere
    for folder in candidates:
        path = os.path.normpath(os.path.join(folder, spelled)).replace(os.sep, '/')
        if not path.startswith('../') and os.path.isfile(os.path.join(root, path)):
            return path
    return None


def check(root, table):
    rules, both_ways, search = read_table(table)
    problems = check_both_ways(rules, both_ways, table)
    for source in source_files(root, rules):
        unit = unit_of(source, rules)
        if unit is None:
            problems.append(f'{source}: its folder is not in {table}')
            continue
        allowed = rule_for(unit, rules)
        with open(os.path.join(root, source), encoding='utf-8', errors='replace') as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(root, source, match.group(2), match.group(1) == '"', search)
                if target is None:
                    continue  # a system or generated header
                target_unit = unit_of(target, rules) or os.path.dirname(target)
                if target_unit != unit and not allows(allowed, target, target_unit):
                    problems.append(f'{source}:{number}: includes {target} ({target_unit}), '
                                    f'which {unit} may not include ({table})')
    return problems


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root, table = argv[1], argv[2]
    try:
        problems = check(root, table)
    except (OSError, TableError) as error:
        print(f'check_includes: {error}', file=sys.stderr)
        return 2
    for problem in problems:
        print(problem)
    if problems:
        print(f'check_includes: {len(problems)} include(s) against the table', file=sys.stderr)
        return 1
    print('check_includes: every include keeps to the table')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
