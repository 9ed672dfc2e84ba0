#!/usr/bin/env python3
"""The texts that the program's code passes through Translate, TranslateText,
TranslateFormat and their variants, and the [dialogs] entries a language file
lacks for them.

    lang-dialogs.py missing LNI FOLDER...   prints the missing entries in .lni form
                                           (the Polish text as a comment above each);
                                           exit status 1 when there are any
    lang-dialogs.py texts FOLDER...         prints every text found, one a line

Texts are found where the call's argument is a string literal (adjacent
literals joined) or a named constant defined with one in the same file."""
import os
import re
import sys

TRANSLATE = re.compile(r'\bTranslate(?:Text|Format|PChar|FormatPChar|Known)?\s*\(\s*')
LITERAL = re.compile(r'(?:QStringLiteral|QLatin1String|QString::fromUtf8|QString)?\s*\(?\s*((?:u8?|L)?"(?:[^"\\\n]|\\.)*"\s*)+')
STRING = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
NAME = re.compile(r'([A-Za-z_]\w*)\s*[,)]')
POLISH = str.maketrans('ĄąĆćĘęŁłŃńÓóŚśŹźŻż', 'AaCcEeLlNnOoSsZzZz')


def unescape(literal):
    out, i = [], 0
    while i < len(literal):
        c = literal[i]
        if c == '\\' and i + 1 < len(literal):
            n = literal[i + 1]
            out.append({'n': '\n', 't': '\t', '"': '"', '\\': '\\', "'": "'"}.get(n, '\\' + n))
            i += 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def literal_text(source, pos):
    """The text of the string literal(s) at pos, or None."""
    m = LITERAL.match(source, pos)
    if not m or '"' not in m.group(0):
        return None
    return ''.join(unescape(s) for s in STRING.findall(m.group(0)))


def constants(source):
    found = {}
    for m in re.finditer(r'\b([A-Za-z_]\w*)\s*(?:=|\{|\()\s*(?=QStringLiteral|QLatin1String|")', source):
        text = literal_text(source, m.end())
        if text is not None:
            found.setdefault(m.group(1), text)
    return found


def texts_of(source):
    consts = None
    for m in TRANSLATE.finditer(source):
        text = literal_text(source, m.end())
        if text is None:
            name = NAME.match(source, m.end())
            if not name:
                continue
            if consts is None:
                consts = constants(source)
            text = consts.get(name.group(1))
        if text:
            yield text


def sources(folders):
    for folder in folders:
        for root, _, files in os.walk(folder):
            for f in sorted(files):
                if f.endswith(('.cpp', '.h')):
                    yield os.path.join(root, f)


def key_of(text):
    """The [dialogs] key: Polish letters folded, "#" as %23, edge blanks as "#"."""
    key = text.translate(POLISH).replace('#', '%23')
    lead = len(key) - len(key.lstrip(' '))
    trail = len(key) - len(key.rstrip(' '))
    return '#' * lead + key.strip(' ') + '#' * trail


def usable(text):
    # A key ends at the first "=", holds no line break, does not read as a
    # section or a comment, and has a letter.
    return ('=' not in text and '\n' not in text and not text.lstrip(' ').startswith(('[', ';'))
            and re.search(r'[^\W\d_]', text) is not None)


def all_texts(folders):
    seen = {}
    for path in sources(folders):
        with open(path, encoding='utf-8') as f:
            for text in texts_of(f.read()):
                if usable(text):
                    seen.setdefault(key_of(text).lower(), text)
    return seen


def dialog_keys(lni):
    keys, section = set(), None
    with open(lni, encoding='utf-8-sig') as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith(';'):
                continue
            if line.startswith('[') and line.endswith(']'):
                section = line[1:-1].lower()
            elif section == 'dialogs' and '=' in line:
                key, value = line.split('=', 1)
                if value:
                    keys.add(key.lower())
    return keys


def main(argv):
    if len(argv) >= 3 and argv[1] == 'texts':
        for text in sorted(all_texts(argv[2:]).values()):
            print(text)
        return 0
    if len(argv) >= 4 and argv[1] == 'missing':
        known = dialog_keys(argv[2])
        missing = {k: t for k, t in all_texts(argv[3:]).items() if k not in known}
        if missing:
            print('[dialogs]')
        for key, text in sorted(missing.items()):
            print('; ' + text)
            print(key_of(text) + '=')
        return 1 if missing else 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
