#pragma once

// Products and a printer double for the label tests.

#include "features/barcode_printing/application/barcode_printing_controller.h"
#include "features/products/domain/product.h"

#include <QCoroTask>

#include <optional>
#include <stdexcept>

namespace norvale::test {

inline Product labelProduct(const QString &id, const QString &name, std::optional<QString> barcode,
                            std::optional<double> retail = 25000)
{
    Product product;
    product.id = id;
    product.name = name;
    product.barcode = std::move(barcode);
    if (retail)
        product.pricesIqd.insert(QStringLiteral("retail"), *retail);
    return product;
}

// Answers each print with the outcome it is set to (or fails), and keeps what it was given.
class RecordingPrinter : public StatementPrinter {
public:
    enum class Answer { print, cancel, fail };
    Answer answer = Answer::print;
    int calls = 0;
    QByteArray document;
    QString jobName;

    QCoro::Task<Outcome> printPdf(QByteArray bytes, QString job, QPageLayout) override
    {
        ++calls;
        document = std::move(bytes);
        jobName = std::move(job);
        if (answer == Answer::fail)
            throw std::runtime_error("the printer refused the job");
        co_return answer == Answer::print ? Outcome::printed : Outcome::cancelled;
    }
};

} // namespace norvale::test
