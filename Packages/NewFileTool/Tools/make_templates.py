#!/usr/bin/env python3
"""Writes the New file tool's document templates: empty Office Open XML and
OpenDocument files, the spreadsheets once per language (their first sheet is
named in that language).

    make_templates.py OUTPUT_FOLDER

Every file is built from the texts below, so the output is the same on every
build (fixed entry times, fixed order)."""
import stat
import sys
import zipfile
from pathlib import Path

STAMP = (1980, 1, 1, 0, 0, 0)
SHEET_NAMES = {"en": "Sheet1", "nl": "Blad1", "fr": "Feuille1"}
XML = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'

# --- Office Open XML --------------------------------------------------------------
CT = "http://schemas.openxmlformats.org/package/2006/content-types"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
DOC_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
OFFICE_DOC = DOC_REL + "/officeDocument"
W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
S = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
P = "http://schemas.openxmlformats.org/presentationml/2006/main"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
OOXML_TYPE = "application/vnd.openxmlformats-officedocument."


def content_types(overrides):
    parts = "".join(f'<Override PartName="{name}" ContentType="{OOXML_TYPE}{kind}"/>' for name, kind in overrides)
    return (XML + f'<Types xmlns="{CT}">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>' + parts + "</Types>")


def relationships(rels):
    items = "".join(f'<Relationship Id="rId{i}" Type="{kind}" Target="{target}"/>'
                    for i, (kind, target) in enumerate(rels, start=1))
    return XML + f'<Relationships xmlns="{PKG_REL}">{items}</Relationships>'


def docx():
    return [
        ("[Content_Types].xml", content_types([
            ("/word/document.xml", "wordprocessingml.document.main+xml"),
            ("/word/styles.xml", "wordprocessingml.styles+xml")])),
        ("_rels/.rels", relationships([(OFFICE_DOC, "word/document.xml")])),
        ("word/_rels/document.xml.rels", relationships([(DOC_REL + "/styles", "styles.xml")])),
        ("word/document.xml", XML + f'<w:document xmlns:w="{W}"><w:body><w:p/>'
         '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" '
         'w:left="1440" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr></w:body></w:document>'),
        ("word/styles.xml", XML + f'<w:styles xmlns:w="{W}"><w:docDefaults><w:rPrDefault><w:rPr>'
         '<w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:eastAsia="Calibri" w:cs="Calibri"/><w:sz w:val="22"/>'
         '</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" w:lineRule="auto"/>'
         '</w:pPr></w:pPrDefault></w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="Normal">'
         '<w:name w:val="Normal"/><w:qFormat/></w:style></w:styles>'),
    ]


def xlsx(language):
    sheet = SHEET_NAMES[language]
    return [
        ("[Content_Types].xml", content_types([
            ("/xl/workbook.xml", "spreadsheetml.sheet.main+xml"),
            ("/xl/worksheets/sheet1.xml", "spreadsheetml.worksheet+xml"),
            ("/xl/styles.xml", "spreadsheetml.styles+xml")])),
        ("_rels/.rels", relationships([(OFFICE_DOC, "xl/workbook.xml")])),
        ("xl/_rels/workbook.xml.rels", relationships([
            (DOC_REL + "/worksheet", "worksheets/sheet1.xml"), (DOC_REL + "/styles", "styles.xml")])),
        ("xl/workbook.xml", XML + f'<workbook xmlns="{S}" xmlns:r="{DOC_REL}"><bookViews><workbookView/></bookViews>'
         f'<sheets><sheet name="{sheet}" sheetId="1" r:id="rId1"/></sheets></workbook>'),
        ("xl/worksheets/sheet1.xml", XML + f'<worksheet xmlns="{S}"><sheetData/></worksheet>'),
        ("xl/styles.xml", XML + f'<styleSheet xmlns="{S}">'
         '<fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>'
         '<fills count="2"><fill><patternFill patternType="none"/></fill>'
         '<fill><patternFill patternType="gray125"/></fill></fills>'
         '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
         '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
         '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>'
         '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>'),
    ]


PML_NS = f'xmlns:a="{A}" xmlns:r="{DOC_REL}" xmlns:p="{P}"'
EMPTY_TREE = ('<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
              '<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/>'
              '<a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr></p:spTree>')


def theme():
    colours = [("dk1", '<a:sysClr val="windowText" lastClr="000000"/>'), ("lt1", '<a:sysClr val="window" lastClr="FFFFFF"/>'),
               ("dk2", '<a:srgbClr val="44546A"/>'), ("lt2", '<a:srgbClr val="E7E6E6"/>'),
               ("accent1", '<a:srgbClr val="4472C4"/>'), ("accent2", '<a:srgbClr val="ED7D31"/>'),
               ("accent3", '<a:srgbClr val="A5A5A5"/>'), ("accent4", '<a:srgbClr val="FFC000"/>'),
               ("accent5", '<a:srgbClr val="5B9BD5"/>'), ("accent6", '<a:srgbClr val="70AD47"/>'),
               ("hlink", '<a:srgbClr val="0563C1"/>'), ("folHlink", '<a:srgbClr val="954F72"/>')]
    scheme = "".join(f"<a:{name}>{value}</a:{name}>" for name, value in colours)
    fill = '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
    line = f'<a:ln w="6350">{fill}</a:ln>'
    font = '<a:latin typeface="{}"/><a:ea typeface=""/><a:cs typeface=""/>'
    return (XML + f'<a:theme xmlns:a="{A}" name="Office Theme"><a:themeElements>'
            f'<a:clrScheme name="Office">{scheme}</a:clrScheme>'
            f'<a:fontScheme name="Office"><a:majorFont>{font.format("Calibri Light")}</a:majorFont>'
            f'<a:minorFont>{font.format("Calibri")}</a:minorFont></a:fontScheme>'
            f'<a:fmtScheme name="Office"><a:fillStyleLst>{fill * 3}</a:fillStyleLst>'
            f'<a:lnStyleLst>{line * 3}</a:lnStyleLst>'
            f'<a:effectStyleLst>{"<a:effectStyle><a:effectLst/></a:effectStyle>" * 3}</a:effectStyleLst>'
            f'<a:bgFillStyleLst>{fill * 3}</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>')


def pptx():
    rel = DOC_REL + "/"
    return [
        ("[Content_Types].xml", content_types([
            ("/ppt/presentation.xml", "presentationml.presentation.main+xml"),
            ("/ppt/presProps.xml", "presentationml.presProps+xml"),
            ("/ppt/slideMasters/slideMaster1.xml", "presentationml.slideMaster+xml"),
            ("/ppt/slideLayouts/slideLayout1.xml", "presentationml.slideLayout+xml"),
            ("/ppt/slides/slide1.xml", "presentationml.slide+xml"),
            ("/ppt/theme/theme1.xml", "theme+xml")])),
        ("_rels/.rels", relationships([(OFFICE_DOC, "ppt/presentation.xml")])),
        ("ppt/_rels/presentation.xml.rels", relationships([
            (rel + "slideMaster", "slideMasters/slideMaster1.xml"), (rel + "slide", "slides/slide1.xml"),
            (rel + "theme", "theme/theme1.xml"), (rel + "presProps", "presProps.xml")])),
        ("ppt/presentation.xml", XML + f'<p:presentation {PML_NS} saveSubsetFonts="1">'
         '<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>'
         '<p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst>'
         '<p:sldSz cx="12192000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>'),
        ("ppt/presProps.xml", XML + f'<p:presentationPr {PML_NS}/>'),
        ("ppt/slideMasters/_rels/slideMaster1.xml.rels", relationships([
            (rel + "slideLayout", "../slideLayouts/slideLayout1.xml"), (rel + "theme", "../theme/theme1.xml")])),
        ("ppt/slideMasters/slideMaster1.xml", XML + f'<p:sldMaster {PML_NS}><p:cSld>{EMPTY_TREE}</p:cSld>'
         '<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" '
         'accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>'
         '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst></p:sldMaster>'),
        ("ppt/slideLayouts/_rels/slideLayout1.xml.rels", relationships([
            (rel + "slideMaster", "../slideMasters/slideMaster1.xml")])),
        ("ppt/slideLayouts/slideLayout1.xml", XML + f'<p:sldLayout {PML_NS} type="blank" preserve="1">'
         f'<p:cSld name="Blank">{EMPTY_TREE}</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>'),
        ("ppt/slides/_rels/slide1.xml.rels", relationships([(rel + "slideLayout", "../slideLayouts/slideLayout1.xml")])),
        ("ppt/slides/slide1.xml", XML + f'<p:sld {PML_NS}><p:cSld>{EMPTY_TREE}</p:cSld>'
         '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>'),
        ("ppt/theme/theme1.xml", theme()),
    ]


# --- OpenDocument -------------------------------------------------------------------
ODF_NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
          'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
          'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
          'xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" office:version="1.3"')
ODF_XML = '<?xml version="1.0" encoding="UTF-8"?>\n'


def odf(media_type, body, master_pages="", page_layouts=""):
    manifest = (ODF_XML + '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" '
                'manifest:version="1.3">'
                f'<manifest:file-entry manifest:full-path="/" manifest:version="1.3" manifest:media-type="{media_type}"/>'
                '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                '<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>'
                '<manifest:file-entry manifest:full-path="meta.xml" manifest:media-type="text/xml"/>'
                '</manifest:manifest>')
    return [
        ("mimetype", media_type),
        ("META-INF/manifest.xml", manifest),
        ("content.xml", ODF_XML + f'<office:document-content {ODF_NS}><office:automatic-styles/>'
         f'<office:body>{body}</office:body></office:document-content>'),
        ("styles.xml", ODF_XML + f'<office:document-styles {ODF_NS}><office:styles/>'
         f'<office:automatic-styles>{page_layouts}</office:automatic-styles>'
         f'<office:master-styles>{master_pages}</office:master-styles></office:document-styles>'),
        ("meta.xml", ODF_XML + f'<office:document-meta {ODF_NS}><office:meta/></office:document-meta>'),
    ]


def odt():
    return odf("application/vnd.oasis.opendocument.text", "<office:text><text:p/></office:text>")


def ods(language):
    sheet = SHEET_NAMES[language]
    return odf("application/vnd.oasis.opendocument.spreadsheet",
               f'<office:spreadsheet><table:table table:name="{sheet}"><table:table-column/>'
               '<table:table-row><table:table-cell/></table:table-row></table:table></office:spreadsheet>')


def odp():
    return odf("application/vnd.oasis.opendocument.presentation",
               '<office:presentation><draw:page draw:name="page1" draw:master-page-name="Default"/>'
               '</office:presentation>',
               '<style:master-page style:name="Default" style:page-layout-name="PM1"/>',
               # 16:9, the slide size of the PowerPoint template (33.867 cm by 19.05 cm).
               '<style:page-layout style:name="PM1"><style:page-layout-properties fo:margin-top="0cm" '
               'fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width="33.867cm" '
               'fo:page-height="19.05cm" style:print-orientation="landscape"/></style:page-layout>')


# --- writing -------------------------------------------------------------------------
def write_zip(path, entries):
    """The archive of `entries` in their order; an OpenDocument "mimetype"
    entry (always the first) is stored uncompressed, as readers require."""
    tmp = path.with_name(path.name + ".tmp")
    with zipfile.ZipFile(tmp, "w") as archive:
        for name, text in entries:
            info = zipfile.ZipInfo(name, STAMP)
            info.compress_type = zipfile.ZIP_STORED if name == "mimetype" else zipfile.ZIP_DEFLATED
            # A regular file readable by all, in Unix terms, as archivers write it.
            info.create_system = 3
            info.external_attr = (stat.S_IFREG | 0o644) << 16
            archive.writestr(info, text.encode("utf-8"))
    tmp.replace(path)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_templates.py OUTPUT_FOLDER")
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    write_zip(out / "docx.docx", docx())
    write_zip(out / "pptx.pptx", pptx())
    write_zip(out / "odt.odt", odt())
    write_zip(out / "odp.odp", odp())
    for language in SHEET_NAMES:
        write_zip(out / f"xlsx-{language}.xlsx", xlsx(language))
        write_zip(out / f"ods-{language}.ods", ods(language))


if __name__ == "__main__":
    main()
