#!/usr/bin/python3
# Checks the installed Debian copyright file against the project's LICENSE: machine-readable
# (read strictly by python3-debian's parser of that format), every file under the one licence,
# with LICENSE's year, holder and text.
# usage: check-copyright.py COPYRIGHT LICENSE
# Run by Debian's python3, which python3-debian installs into; another python3 earlier on the
# PATH may lack it.
import re
import sys

from debian.copyright import Copyright, Error

copyright_path, license_path = sys.argv[1:]
with open(license_path, encoding="utf-8") as file:
    license_text = file.read()
holder = re.search(r"^Copyright \(c\) (.+)$", license_text, re.MULTILINE).group(1)
permission = license_text[license_text.index("Permission is hereby granted") :].rstrip("\n")

try:
    with open(copyright_path, encoding="utf-8") as file:
        parsed = Copyright(file, strict=True)
except Error as error:
    sys.exit(f"FAIL: {copyright_path} is not machine-readable: {error}")

failures = []
# The parser only warns about a format it does not know.
if parsed.header.format != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
    failures.append(f"Format is {parsed.header.format!r}")
if parsed.header.upstream_name != "Meshalon":
    failures.append(f"Upstream-Name is {parsed.header.upstream_name!r}")
paragraphs = list(parsed.all_files_paragraphs())
if [p.files for p in paragraphs] != [("*",)]:
    failures.append(f"Files paragraphs cover {[p.files for p in paragraphs]}, not one for *")
for paragraph in paragraphs:
    # Expat is this format's name for the licence SPDX calls MIT.
    if paragraph.license.synopsis != "Expat":
        failures.append(f"License is {paragraph.license.synopsis!r}, not Expat")
    if paragraph.license.text != permission:
        failures.append("the licence text differs from LICENSE's")
    if paragraph.copyright != holder:
        failures.append(f"Copyright is {paragraph.copyright!r}, LICENSE says {holder!r}")

for failure in failures:
    print(f"FAIL: {failure}", file=sys.stderr)
if failures:
    sys.exit(1)
print(f"{copyright_path}: machine-readable, Expat (MIT), {holder}")
