#include "features/ai_assistant/application/invoice_review_rows.h"

#include "core/base/parallel_slices.h"
#include "features/ai_assistant/application/similar_product_names.h"
#include "shared/utils/arabic_text_utils.h"

#include <QHash>
#include <QTimeZone>
#include <QVarLengthArray>

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace norvale::invoice_review {

namespace {

// A decimal number typed in a field; 0 when it does not read or is not finite.
double numberOf(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

// A whole number typed in a field; none when the text is not one ("2.5" is not).
std::optional<qint64> wholeOf(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<QString> nonEmpty(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

int clampedInt(double value)
{
    return int(std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

std::optional<QDate> isoDateOf(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const QString trimmed = text->trimmed();
    QDate date = QDate::fromString(trimmed, Qt::ISODate);
    if (!date.isValid()) {
        const QDateTime at = QDateTime::fromString(trimmed, Qt::ISODate);
        if (at.isValid())
            date = at.date();
    }
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

} // namespace

Row::Row(ParsedInvoiceItem line, QString name, QString quantity, QString cost, QString retail, QString wholesale,
         QString vip, QString barcode, QString lowStock, QString unit, QString saleUnit, QString factor)
    : item(std::move(line)), nameCtrl(std::move(name)), qtyCtrl(std::move(quantity)), costCtrl(std::move(cost)),
      retailCtrl(std::move(retail)), wholesaleCtrl(std::move(wholesale)), vipCtrl(std::move(vip)),
      barcodeCtrl(std::move(barcode)), lowStockCtrl(std::move(lowStock)), unitCtrl(std::move(unit)),
      saleUnitCtrl(std::move(saleUnit)), factorCtrl(std::move(factor))
{
}

bool Row::convReady() const
{
    return convOn && isNewProductRow() && !unitCtrl.trimmed().isEmpty() && !saleUnitCtrl.trimmed().isEmpty()
           && numberOf(factorCtrl) > 0;
}

bool Row::variantsReady() const
{
    if (!variantsOn || !isNewProductRow())
        return false;
    for (const VariantRow &v : variants) {
        const std::optional<qint64> quantity = wholeOf(v.qtyCtrl);
        if (!v.nameCtrl.trimmed().isEmpty() && quantity && *quantity > 0)
            return true;
    }
    return false;
}

QString _numStr(double x)
{
    if (!std::isfinite(x) || x == 0)
        return u"0"_s;
    // The shortest digits that read back as x, written out without an exponent: a whole
    // number comes without a decimal point.
    char buffer[400];
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
    if (written.ec != std::errc())
        return QString::number(x, 'g', 17);
    return QString::fromLatin1(buffer, written.ptr - buffer);
}

QString _intStr(double x)
{
    if (!std::isfinite(x))
        return u"0"_s;
    const double rounded = std::round(x);
    return rounded == 0 ? u"0"_s : QString::number(rounded, 'f', 0);
}

QString _norm(QStringView text)
{
    return productNameKey(text);
}

namespace {

// The separators of the words of a name: every Unicode blank and * ( ) ، , - / \.
bool separates(QChar c)
{
    switch (c.unicode()) {
    case u'*': case u'(': case u')': case u'\u060C': case u',': case u'-': case u'/': case u'\\':
        return true;
    default:
        return c.isSpace();
    }
}

// The words of a name key, in order, repeats included: one letter dropped, digits kept.
template<typename Visit>
void forEachWord(QStringView key, Visit visit)
{
    qsizetype start = -1;
    for (qsizetype i = 0; i <= key.size(); ++i) {
        const bool end = i == key.size() || separates(key.at(i));
        if (!end) {
            if (start < 0)
                start = i;
            continue;
        }
        if (start < 0)
            continue;
        const QStringView word = key.mid(start, i - start);
        start = -1;
        bool digits = true;
        for (const QChar c : word)
            digits = digits && c.isDigit();
        if (word.size() >= 2 || digits)
            visit(word);
    }
}

} // namespace

QSet<QString> _tokens(QStringView text)
{
    QSet<QString> words;
    forEachWord(_norm(text), [&words](QStringView word) { words.insert(word.toString()); });
    return words;
}

InvoiceReview::InvoiceReview(const ParsedInvoice &invoice, QString primary, std::optional<double> shopRate,
                             QString key)
    : invoiceCurrency(invoice.currency && !invoice.currency->isEmpty() ? *invoice.currency : primary),
      primaryCurrency(std::move(primary)), saveKey(std::move(key))
{
    const double rate = shopRate && *shopRate > 0 ? *shopRate : kDefaultRate;
    rateCtrl = _numStr(rate);
    const bool foreignUsd = _isForeignUsd();
    rows.reserve(invoice.items.size());
    for (const ParsedInvoiceItem &line : invoice.items) {
        // The suggestion uses the rate the review opened with; later edits of the rate keep it.
        const double retail = foreignUsd ? std::round(line.unitCost * rate * 1.3) : line.suggestedRetail;
        // A quantity that is not whole stays as read: the owner picks a smaller unit, never a
        // rounded stock.
        Row row(line, line.name, _numStr(line.quantity), _numStr(line.unitCost), _numStr(retail), {}, {}, {}, {},
                line.unit.value_or(QString()), {}, {});
        row.partNumberCtrl = line.partNumber.value_or(QString());
        row.alternateNumbers = line.alternateNumbers;
        row.fitment = line.fitment;
        row.expiry = isoDateOf(line.expiryDate);
        row.batchCtrl = line.batchNumber.value_or(QString());
        row.modelCtrl = line.model.value_or(QString());
        row.materialCtrl = line.material.value_or(QString());
        rows.append(std::move(row));
    }
}

void InvoiceReview::_applyMatching(const QList<Product> &products)
{
    if (m_matched)
        return;
    m_matched = true;

    // What the rows ask: their name keys and their words, each word numbered.
    QHash<QString, qsizetype> rowNames;
    QHash<QString, int> wordIds;
    std::vector<QList<int>> rowWords(size_t(rows.size()));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QString key = _norm(rows.at(r).item.name);
        rowNames.insert(key, r);
        for (const QString &word : _tokens(rows.at(r).item.name)) {
            const auto found = wordIds.constFind(word);
            const int id = found != wordIds.cend() ? *found : int(wordIds.size());
            if (found == wordIds.cend())
                wordIds.insert(word, id);
            rowWords[size_t(r)].append(id);
        }
    }

    // One pass over the catalogue, on several threads: each product's name key, its number of
    // distinct words, and which of the rows' words it carries. Then, in catalogue order, the first
    // product of each name key the rows ask for, and for each word the products that carry it, so
    // a line without an exact name is compared only with the products that share a word with it.
    const qsizetype n = products.size();
    std::vector<QString> keys(static_cast<size_t>(n));
    std::vector<int> wordCount(static_cast<size_t>(n), 0);
    std::vector<QVarLengthArray<int, 4>> carried(static_cast<size_t>(n));
    const Product *in = products.constData();
    forEachSlice(size_t(n), [&](size_t begin, size_t end) {
        QSet<QStringView> seen;
        for (size_t i = begin; i < end; ++i) {
            keys[i] = productNameKey(in[i].name);
            seen.clear();
            forEachWord(keys[i], [&](QStringView word) {
                if (seen.contains(word))
                    return;
                seen.insert(word);
                const auto id = wordIds.constFind(word.toString());
                if (id != wordIds.cend())
                    carried[i].append(*id);
            });
            wordCount[i] = int(seen.size());
        }
    }, 8192);

    std::vector<qsizetype> exact(size_t(rows.size()), -1);
    std::vector<std::vector<qsizetype>> byWord(size_t(wordIds.size()));
    for (qsizetype i = 0; i < n; ++i) {
        if (!rowNames.isEmpty()) {
            const auto row = rowNames.constFind(keys[size_t(i)]);
            if (row != rowNames.cend() && exact[size_t(*row)] < 0)
                exact[size_t(*row)] = i;
        }
        for (const int id : carried[size_t(i)])
            byWord[size_t(id)].push_back(i);
    }

    std::vector<int> shared(static_cast<size_t>(n), 0);
    std::vector<qsizetype> touched;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        Row &row = rows[r];
        // Rows of one name key share the first product of that key.
        const qsizetype first = exact[size_t(rowNames.value(_norm(row.item.name)))];
        if (first >= 0) {
            row.product = products.at(first);
            row.fuzzy = false;
            row.linked = true;
            continue;
        }
        const QList<int> &words = rowWords[size_t(r)];
        if (words.isEmpty())
            continue;
        // Words in common, counted per product in one array kept across rows: a common word is
        // carried by tens of thousands of products.
        touched.clear();
        for (const int id : words) {
            for (const qsizetype i : byWord[size_t(id)]) {
                if (shared[size_t(i)]++ == 0)
                    touched.push_back(i);
            }
        }
        qsizetype best = -1;
        double bestScore = 0;
        for (const qsizetype i : touched) {
            const int common = shared[size_t(i)];
            shared[size_t(i)] = 0;
            const double score = double(common) / double(words.size() + wordCount[size_t(i)] - common);
            // The first of equal scores in catalogue order wins.
            if (score > bestScore || (score == bestScore && best >= 0 && i < best)) {
                best = i;
                bestScore = score;
            }
        }
        if (best >= 0 && bestScore >= kFuzzyThreshold) {
            // Proposed only: a similar name is often another size of the same thing, so the row
            // stays a new product until the owner links it.
            row.product = products.at(best);
            row.fuzzy = true;
            row.linked = false;
        }
    }
    for (Row &row : rows) {
        if (!row.product)
            _prefillConversion(row);
    }
}

void InvoiceReview::_prefillConversion(Row &row) const
{
    const ParsedInvoiceItem &line = row.item;
    if (!line.unitsPerPack || *line.unitsPerPack <= 1 || row.convOn)
        return;
    const double packs = line.packCount ? *line.packCount : line.quantity / *line.unitsPerPack;
    if (!(packs > 0))
        return;
    row.convOn = true;
    row.convDetected = true;
    row.unitCtrl = line.purchaseUnit && !line.purchaseUnit->isEmpty() ? *line.purchaseUnit : u"كرتون"_s;
    row.saleUnitCtrl = line.unit && !line.unit->isEmpty() ? *line.unit : u"قطعة"_s;
    row.factorCtrl = _numStr(*line.unitsPerPack);
    row.qtyCtrl = _intStr(packs);
    row.costCtrl = _numStr(*line.unitsPerPack * line.unitCost);
    if (!row.retailEdited)
        row.retailCtrl = _numStr(std::round(_toPrimary(line.unitCost) * 1.3));
}

double InvoiceReview::_rate() const
{
    return numberOf(rateCtrl);
}

bool InvoiceReview::_isForeignUsd() const
{
    return invoiceCurrency == u"USD"_s && primaryCurrency == u"IQD"_s;
}

double InvoiceReview::_toPrimary(double amount) const
{
    if (invoiceCurrency == primaryCurrency)
        return amount;
    const double rate = _rate();
    if (!(rate > 0))
        return amount;
    if (invoiceCurrency == u"USD"_s && primaryCurrency == u"IQD"_s)
        return amount * rate;
    if (invoiceCurrency == u"IQD"_s && primaryCurrency == u"USD"_s)
        return amount / rate;
    return amount;
}

InvoiceSaveRow InvoiceReview::toSaveRow(const Row &row) const
{
    const bool conv = row.convReady();
    const bool vars = row.variantsReady();
    double f = 1;
    if (conv) {
        f = numberOf(row.factorCtrl);
        if (!(f > 0))
            f = 1;
    }
    const double c = numberOf(row.costCtrl);
    const bool foreignUsd = _isForeignUsd();

    InvoiceSaveRow save;
    if (!row.isNewProductRow())
        save.matchedProduct = row.product;
    save.name = row.nameCtrl.trimmed();
    save.barcode = row.barcodeCtrl.trimmed();
    save.unit = (conv ? row.saleUnitCtrl : row.unitCtrl).trimmed();
    const std::optional<qint64> whole = wholeOf(row.qtyCtrl);
    save.quantity = clampedInt(std::round(double(whole.value_or(0)) * f));
    save.unitCost = _toPrimary(c) / f;
    save.retailPrice = numberOf(row.retailCtrl);
    save.wholesalePrice = numberOf(row.wholesaleCtrl);
    save.vipPrice = numberOf(row.vipCtrl);
    if (const std::optional<qint64> alert = wholeOf(row.lowStockCtrl))
        save.lowStockThreshold = clampedInt(double(*alert));
    if (foreignUsd) {
        save.purchaseCurrency = u"USD"_s;
        save.unitCostInPurchaseCurrency = c / f;
        save.exchangeRate = _rate();
    }
    if (conv) {
        save.purchaseUnit = row.unitCtrl.trimmed();
        save.saleUnit = row.saleUnitCtrl.trimmed();
        save.conversionFactor = f;
    }
    if (vars) {
        save.variantLabel = row.variantLabelCtrl.trimmed();
        for (const VariantRow &v : row.variants) {
            const std::optional<qint64> quantity = wholeOf(v.qtyCtrl);
            const QString value = v.nameCtrl.trimmed();
            if (value.isEmpty() || !quantity || *quantity <= 0)
                continue;
            save.variants.append(InvoiceVariant{value, clampedInt(double(*quantity)), v.attributes});
        }
    }
    save.partNumber = nonEmpty(row.partNumberCtrl);
    save.alternateNumbers = row.alternateNumbers;
    save.fitment = row.fitment;
    if (row.expiry)
        save.expiryDate = Timestamp::fromDateTime(QDateTime(*row.expiry, QTime(0, 0), QTimeZone(10800)));
    save.batchNumber = nonEmpty(row.batchCtrl);
    save.trackSerial = row.trackSerial;
    save.defaultWarrantyMonths = row.warrantyMonths;
    save.model = nonEmpty(row.modelCtrl);
    save.material = nonEmpty(row.materialCtrl);
    if (row.isNewProductRow())
        save.imageBytes = row.imageBytes;
    return save;
}

QList<InvoiceSaveRow> InvoiceReview::selectedSaveRows() const
{
    QList<InvoiceSaveRow> out;
    for (const Row &row : rows) {
        if (row.selected)
            out.append(toSaveRow(row));
    }
    return out;
}

double InvoiceReview::linesValue() const
{
    double sum = 0;
    for (const Row &row : rows)
        sum += numberOf(row.qtyCtrl) * numberOf(row.costCtrl);
    return sum;
}

} // namespace norvale::invoice_review
