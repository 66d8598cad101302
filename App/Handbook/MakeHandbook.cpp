// Turns a handbook text into a PDF: "# " and "## " start headings, "---page"
// starts a new page, every other line is a paragraph. Run at build time.
//   make-handbook <text> <pdf>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>

// Builds the PDF in two passes: it reads the whole input as UTF-8 and lays each line into a
// QTextDocument through one cursor, then prints that document to an A4 PDF with 20 mm margins. A
// wrong argument count exits with 2 and an unreadable input with 1. The QGuiApplication is needed
// because Qt's fonts and text layout need a GUI application object.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-handbook <text> <pdf>\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n');

    QTextDocument document;
    QFont base(QStringLiteral("DejaVu Sans"));
    base.setPointSizeF(11);
    base.setStyleStrategy(QFont::PreferNoShaping);
    document.setDefaultFont(base);
    QTextCursor cursor(&document);
    bool first = true;
    bool breakBefore = false;
    for (const QString& raw : lines) {
        // Trimming drops indentation, and a blank line adds nothing. The space between paragraphs
        // comes only from block margins.
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        // A page marker only sets a flag, which applies to the next non-empty line. Several
        // markers in a row still give a single break.
        if (line == QLatin1String("---page")) {
            breakBefore = true;
            continue;
        }
        QTextBlockFormat block;
        QTextCharFormat chars;
        QString text = line;
        if (line.startsWith(QLatin1String("## "))) {
            // The marker and its space are cut off, so "## Setup" shows as "Setup".
            text = line.mid(3);
            chars.setFontPointSize(14);
            chars.setFontWeight(QFont::DemiBold);
            block.setTopMargin(12);
            block.setBottomMargin(4);
        } else if (line.startsWith(QLatin1String("# "))) {
            text = line.mid(2);
            chars.setFontPointSize(20);
            chars.setFontWeight(QFont::Bold);
            chars.setForeground(QColor(20, 140, 126));
            block.setTopMargin(18);
            block.setBottomMargin(8);
        } else {
            chars.setFontPointSize(11);
            block.setBottomMargin(6);
            block.setLineHeight(125, QTextBlockFormat::ProportionalHeight);
        }
        // Without shaping Qt never joins "fi" into one glyph, so the PDF's
        // text can be searched and read back as written.
        chars.setFontStyleStrategy(QFont::PreferNoShaping);
        if (breakBefore) block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        breakBefore = false;
        // A new document already holds one empty block. The first line formats that block instead
        // of adding another, so the PDF does not open with an empty paragraph.
        if (first) {
            cursor.setBlockFormat(block);
            cursor.setBlockCharFormat(chars);
            first = false;
        } else {
            cursor.insertBlock(block, chars);
        }
        // The char format is passed again, so the text itself takes the heading's size, weight and
        // colour.
        cursor.insertText(text, chars);
    }

    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    writer.setTitle(QStringLiteral("Pellomar Kit"));
    writer.setCreator(QStringLiteral("Pellomar Kit"));
    document.print(&writer);
    return 0;
}
