/*
 * Builds xlsx files in memory for the import tests, by two routes. Ordinary sheets go through the
 * application's own sheet writer, while the ones to be refused are zipped by hand from raw XML
 * parts, which lets them be malformed or oversized. Failures while building are reported as test
 * expectations, and the helper carries on and returns whatever bytes it has.
 */
#pragma once

#include "features/products/application/parsed_row.h"
#include "shared/services/xlsx_sheet_writer.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QVariant>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <gtest/gtest.h>

namespace norvale::test {

// Workbooks for the import's tests: the template's headers over the given rows (a text is a
// text cell, a number a number cell, an invalid value no cell), and workbooks the reader must
// refuse.
struct ImportWorkbooks {
    // Pass other headers to test a sheet that departs from the template. Rows may be shorter or
    // longer than the headers; nothing is padded or cut.
    static QByteArray rows(const QList<QVariantList> &rows, const QStringList &headers = ProductImport::headerTexts())
    {
        using namespace Qt::StringLiterals;
        XlsxSheetWriter writer(u"المنتجات"_s);
        for (int c = 0; c < headers.size(); ++c)
            writer.writeText(0, c, headers[c]);
        // Data starts on the sheet's second row, below the headers. A row of {"a", QVariant(), 5}
        // gives text in A2, nothing in B2 and the number 5 in C2.
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < rows[r].size(); ++c) {
                const QVariant &value = rows[r][c];
                // The type decides and not the content, so a QString holding "12" stays a text
                // cell, and an empty QString still counts as text and not as a missing cell.
                if (value.typeId() == QMetaType::QString)
                    writer.writeText(r + 1, c, value.toString());
                else if (value.isValid())
                    writer.writeNumber(r + 1, c, value.toDouble());
            }
        }
        const auto bytes = writer.finish();
        EXPECT_TRUE(bytes.has_value());
        return bytes.value_or(QByteArray());
    }

    // Zips the entries in the order given. emptyEntries adds that many files without content, and
    // inflatedSpaces pads the entry whose name ends in sheet1.xml.
    static QByteArray archive(const QList<std::pair<QString, QByteArray>> &entries, int emptyEntries = 0,
                              qint64 inflatedSpaces = 0)
    {
        using namespace Qt::StringLiterals;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QuaZip zip(&buffer);
        EXPECT_TRUE(zip.open(QuaZip::mdCreate));
        for (const auto &[name, data] : entries) {
            // Scoped to one pass of the loop, because QuaZip can have only one entry open at a
            // time and the destructor closes this one.
            QuaZipFile file(&zip);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED, Z_BEST_SPEED));
            file.write(data);
            // The padding follows the sheet's own data and the closing tag is written here, so a
            // padded sheet must be passed with its worksheet element still open. Whole chunks of 1
            // MiB are written, so a size in between is rounded up.
            if (name.endsWith(u"sheet1.xml"_s) && inflatedSpaces > 0) {
                const QByteArray chunk(1 << 20, ' ');
                for (qint64 written = 0; written < inflatedSpaces; written += chunk.size())
                    file.write(chunk);
                file.write("</worksheet>");
            }
        }
        for (int i = 0; i < emptyEntries; ++i) {
            QuaZipFile file(&zip);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly, QuaZipNewInfo(u"x/%1"_s.arg(i)), nullptr, 0, 0));
        }
        // Closing writes the zip's central directory; without it the bytes would not be a readable
        // archive.
        zip.close();
        return bytes;
    }

    // The five parts of a minimal workbook. The root relationship leads to the workbook, whose
    // rId1 leads to the sheet and rId2 to the shared strings, so these ids and paths must stay in
    // step.
    static QList<std::pair<QString, QByteArray>> parts(const QByteArray &sharedStrings, const QByteArray &sheet)
    {
        using namespace Qt::StringLiterals;
        return {
            {u"_rels/.rels"_s,
             R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
            {u"xl/workbook.xml"_s,
             R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
            {u"xl/_rels/workbook.xml.rels"_s,
             R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"},
            {u"xl/sharedStrings.xml"_s, sharedStrings},
            {u"xl/worksheets/sheet1.xml"_s, sheet},
        };
    }

    // The count comes on top of the five regular parts, so 100 gives an archive of 105 entries.
    static QByteArray manyEntries(int count) { return archive(parts("<sst/>", "<worksheet/>"), count); }
    // The only shared string is an entity declared in the document's own DTD. The sheet is empty,
    // so the shared strings are the sole thing to object to.
    static QByteArray withEntity()
    {
        return archive(parts(R"(<?xml version="1.0"?><!DOCTYPE sst [<!ENTITY a "aaaa">]><sst><si><t>&a;</t></si></sst>)",
                             "<worksheet/>"));
    }
    // The cell asks for shared string 5 while the table has one entry, index 0.
    static QByteArray sharedStringOutOfRange()
    {
        return archive(parts("<sst><si><t>a</t></si></sst>",
                             R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>5</v></c></row></sheetData></worksheet>)"));
    }
    // A sheet past the reader's inflation limit, written at the fastest compression.
    static QByteArray inflatesFar()
    {
        // 210 chunks of 1 MiB come to 220,200,960 bytes once unpacked, yet the archive stays small
        // because repeated spaces compress well. The worksheet tag is left open for archive() to
        // close.
        return archive(parts("<sst/>", "<worksheet>"), 0, 210LL * 1024 * 1024);
    }
};

} // namespace norvale::test
