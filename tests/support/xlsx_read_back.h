#pragma once

#include "support/test_support.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

namespace norvale::test {

inline QString pythonProgram()
{
    const QByteArray configured = qgetenv("NORVALE_PYTHON");
    if (!configured.isEmpty())
        return QString::fromLocal8Bit(configured);
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// Reads a workbook back with openpyxl, an independent reader of the format: every cell of the
// first sheet with its value (dates in ISO form), its Python type, font and alignment, and the
// cell's number format; the column widths and the sheet names.
inline QJsonObject readWithOpenpyxl(const QByteArray &workbook, const TempDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("read-back.xlsx"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(workbook);
    file.close();

    const QString script = QStringLiteral(R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
cells = []
for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=max(ws.max_column, 1)):
    out = []
    for c in row:
        f = c.font
        out.append({"value": c.value if not hasattr(c.value, "isoformat") else c.value.isoformat(),
                    "type": type(c.value).__name__, "bold": bool(f.b), "italic": bool(f.i),
                    "color": (f.color.rgb if f.color is not None and isinstance(f.color.rgb, str) else None),
                    "h": c.alignment.horizontal, "v": c.alignment.vertical, "format": c.number_format,
                    "dataType": c.data_type})
    cells.append(out)
widths = {}
for d in ws.column_dimensions.values():
    if d.customWidth:
        for index in range(d.min, d.max + 1):
            widths[openpyxl.utils.get_column_letter(index)] = d.width
print(json.dumps({"sheets": wb.sheetnames, "rows": cells, "widths": widths, "maxRow": ws.max_row}))
)");
    QProcess reader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    reader.setProcessEnvironment(env);
    reader.start(pythonProgram(), {QStringLiteral("-c"), script, path});
    EXPECT_TRUE(reader.waitForFinished(60000));
    EXPECT_EQ(reader.exitCode(), 0) << "openpyxl (python3-openpyxl, installed by scripts/setup) could not read it: "
                                    << reader.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

// One cell of a read-back workbook; rows and columns count from 1, as the sheet does.
inline QJsonObject xlsxCell(const QJsonObject &book, int row, int column)
{
    return book[QStringLiteral("rows")].toArray().at(row - 1).toArray().at(column - 1).toObject();
}

} // namespace norvale::test
