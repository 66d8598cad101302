#!/usr/bin/env python3
"""Checks that every document template in the given folder opens: the archive
is whole (every entry's checksum), OpenDocument files start with an
uncompressed "mimetype" entry, every XML part is well-formed with the root
element its format expects, and spreadsheets name their sheet in the
template's language, every entry is a regular file in Unix terms, and
every master page of an OpenDocument file names a page layout that its styles
define."""
import stat
import sys
import zipfile
from pathlib import Path
from xml.dom import minidom

EXPECTED = {
    "docx.docx": ("word/document.xml", "w:document", None),
    "pptx.pptx": ("ppt/presentation.xml", "p:presentation", None),
    "odt.odt": ("content.xml", "office:document-content", "application/vnd.oasis.opendocument.text"),
    "odp.odp": ("content.xml", "office:document-content", "application/vnd.oasis.opendocument.presentation"),
}
SHEETS = {"en": "Sheet1", "nl": "Blad1", "fr": "Feuille1"}
for lang, sheet in SHEETS.items():
    EXPECTED[f"xlsx-{lang}.xlsx"] = ("xl/workbook.xml", "workbook", None)
    EXPECTED[f"ods-{lang}.ods"] = ("content.xml", "office:document-content",
                                   "application/vnd.oasis.opendocument.spreadsheet")

problems = []


def check(path, main_part, root, media_type):
    with zipfile.ZipFile(path) as archive:
        bad = archive.testzip()
        if bad:
            problems.append(f"{path.name}: damaged entry {bad}")
        infos = archive.infolist()
        names = [i.filename for i in infos]
        if media_type:
            first = infos[0]
            if first.filename != "mimetype" or first.compress_type != zipfile.ZIP_STORED or first.extra:
                problems.append(f"{path.name}: mimetype is not the first, stored entry")
            elif archive.read("mimetype").decode() != media_type:
                problems.append(f"{path.name}: wrong mimetype")
            if "META-INF/manifest.xml" not in names:
                problems.append(f"{path.name}: no manifest")
        elif "[Content_Types].xml" not in names or "_rels/.rels" not in names:
            problems.append(f"{path.name}: not an Office Open XML package")
        for info in infos:
            if info.create_system != 3 or not stat.S_ISREG(info.external_attr >> 16):
                problems.append(f"{path.name}: {info.filename} is not marked as a regular file")
        documents = {}
        for name in names:
            if name.endswith(".xml") or name.endswith(".rels"):
                try:
                    documents[name] = minidom.parseString(archive.read(name))
                except Exception as error:  # any parse failure is a broken part
                    problems.append(f"{path.name}: {name} is not well-formed: {error}")
        document = documents.get(main_part)
        if document is None or document.documentElement.tagName != root:
            problems.append(f"{path.name}: {main_part} lacks the root element {root}")
            return
        styles = documents.get("styles.xml")
        if media_type and styles is not None:
            layouts = {e.getAttribute("style:name") for e in styles.getElementsByTagName("style:page-layout")}
            for master in styles.getElementsByTagName("style:master-page"):
                if master.getAttribute("style:page-layout-name") not in layouts:
                    problems.append(f"{path.name}: master page {master.getAttribute('style:name')} has no page layout")
        lang = path.stem.rpartition("-")[2]
        if lang in SHEETS:
            tag, attribute = ("sheet", "name") if path.suffix == ".xlsx" else ("table:table", "table:name")
            names = [e.getAttribute(attribute) for e in document.getElementsByTagName(tag)]
            if names != [SHEETS[lang]]:
                problems.append(f"{path.name}: sheets {names}, expected {[SHEETS[lang]]}")


folder = Path(sys.argv[1])
for file_name, (main_part, root, media_type) in sorted(EXPECTED.items()):
    path = folder / file_name
    if not path.is_file():
        problems.append(f"{file_name}: missing")
        continue
    try:
        check(path, main_part, root, media_type)
    except zipfile.BadZipFile as error:
        problems.append(f"{file_name}: {error}")

for problem in problems:
    print(problem)
print(f"{len(EXPECTED)} templates checked, {len(problems)} problems")
sys.exit(1 if problems else 0)
