// The push route's "product.description.beautify" request: answered at once with the
// description tidied, nothing stored and nothing recorded as a change.
#include "support/fake_marketplace/fake_marketplace.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>

// Rewrites a description line by line. Non-breaking space entities become plain spaces and br tags
// become newlines before the split, so both count when runs of whitespace are squeezed and blank
// lines dropped. A line that opens with a listed block tag is kept as it is, and other lines are
// capitalised and wrapped in a p element. For example "rice", a br tag and "  good   value" give
// two paragraphs, "Rice" and "Good value". Blank input gives an empty string.
std::string FakeMarketplace::tidyDescription(const std::string &description) {
    static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blank(QStringLiteral("\\s+"));
    static const QRegularExpression block(QStringLiteral("^<(p|ul|ol|li|h[1-6]|div|table|blockquote)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString text = QString::fromStdString(description);
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(lineBreak, QStringLiteral("\n"));
    QStringList paragraphs;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.replace(blank, QStringLiteral(" ")).trimmed();
        if (line.isEmpty()) continue;
        if (block.match(line).hasMatch()) {
            paragraphs << line;
            continue;
        }
        // The line is not empty here, so index 0 exists. A line that opens with an inline tag
        // keeps its case, as "<" has no upper case.
        line[0] = line[0].toUpper();
        paragraphs << QStringLiteral("<p>") + line + QStringLiteral("</p>");
    }
    return paragraphs.join(QLatin1Char('\n')).toStdString();
}

// Wraps the handler of a route already in routes_, so the push route has to be registered first;
// otherwise the loop matches nothing and the op is not answered here.
void FakeMarketplace::registerBeautifyRoutes() {
    const std::vector<std::string> pushRoute = {"api", "desktop", "stores", "{store}", "sync", "push"};
    for (Route &route : routes_) {
        if (route.method != "POST" || route.segments != pushRoute) continue;
        // The original handler is moved out before the slot is overwritten, and the new lambda
        // then owns it for the requests it passes on.
        Handler inner = std::move(route.handler);
        route.handler = [this, inner = std::move(inner)](const Request &req, const Params &params) -> Script {
            const Json body = req.json();
            const auto id = json_util::asIntLoose(Json(params.at("store")));
            const auto token = bearer(req);
            const bool beautify = json_util::asText(json_util::get(body, "op")).value_or("") ==
                                  "product.description.beautify";
            // Another op, or a request every store route turns away (401 / 404).
            const bool mine = id && hasStore(*id) && token && tokenValid(*token) &&
                              std::find(seller_.storeIds.begin(), seller_.storeIds.end(), *id) != seller_.storeIds.end();
            if (!beautify || !mine) return inner(req, params);
            // A preset reply wins over beautifyAnswersEmpty. Both lookups with at() rely on the
            // hasStore check above.
            if (const auto &instead = stores_.at(*id).beautifyReply) return *instead;
            const Json payload = json_util::get(body, "payload");
            Json data = Json::object();
            data["html"] = stores_.at(*id).beautifyAnswersEmpty
                               ? std::string()
                               : tidyDescription(json_util::asText(json_util::get(payload, "description")).value_or(""));
            return ok(data);
        };
    }
}
