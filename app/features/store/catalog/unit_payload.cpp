/*
 * Converts between a unit's JSON row and the three texts of its dialog. The check record and the
 * upsert payload both come from fields(), so what is checked and what is sent stay the same apart
 * from the product count.
 */
#include "features/store/catalog/unit_payload.h"

#include <QRegularExpression>

namespace unit_payload {

namespace {

QString textOf(const Json &row, const char *key) {
    return QString::fromStdString(json_util::asText(json_util::get(row, key)).value_or(""));
}

Json fields(const std::optional<Json> &row, const UnitTexts &texts) {
    Json p = Json::object();
    if (row) p["id"] = json_util::get(*row, "id");
    p["name"] = texts.symbol.trimmed().toStdString();
    p["full_name"] = texts.formalName.trimmed().toStdString();
    p["decimal_places"] = readWholeNumber(texts.decimalPlaces);
    return p;
}

} // namespace

UnitTexts textsOf(const std::optional<Json> &row) {
    if (!row) return {{}, {}, QStringLiteral("0")};
    const QString decimals = textOf(*row, "decimal_places");
    return {textOf(*row, "name"), textOf(*row, "full_name"), decimals.isEmpty() ? QStringLiteral("0") : decimals};
}

int64_t readWholeNumber(const QString &text) {
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    if (!whole.match(t).hasMatch()) return 0;
    bool ok = false;
    // The pattern sets no length limit, so a number beyond 64 bits does get here; ok is then false
    // and the result is 0.
    const qlonglong n = t.toLongLong(&ok);
    return ok ? n : 0;
}

Json checkRecord(const std::optional<Json> &row, const UnitTexts &texts) { return fields(row, texts); }

Json upsertPayload(const std::optional<Json> &row, const UnitTexts &texts) {
    Json p = fields(row, texts);
    // An edit leaves this key out rather than send 0 for a unit that may already have products.
    if (!row) p["product_count"] = 0;
    return p;
}

bool savable(const UnitTexts &texts) { return !texts.symbol.trimmed().isEmpty() && !texts.formalName.trimmed().isEmpty(); }

} // namespace unit_payload
