#include "data/api/api_response.h"

#include <QList>
#include <QString>
#include <QStringDecoder>

namespace {

// The body as UTF-8 text by the reply's content type, or none when it cannot be read.
std::optional<std::string> bodyText(const QByteArray &contentType, const QByteArray &body) {
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mime = parts.value(0).trimmed().toLower();
    QByteArray charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray p = parts[i].trimmed();
        const qsizetype eq = p.indexOf('=');
        if (eq < 0) continue;
        if (p.left(eq).trimmed().toLower() != "charset") continue;
        charset = p.mid(eq + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
            charset = charset.mid(1, charset.size() - 2);
    }
    if (charset.isEmpty()) {
        if (mime == "application/json") charset = "utf-8";
        else return QString::fromLatin1(body).toStdString();
    }
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid()) return std::nullopt;
    const QString text = decoder.decode(body);
    if (decoder.hasError()) return std::nullopt;
    return text.toStdString();
}

std::string textOf(const Json &v) {
    if (v.is_null()) return "null";
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}

} // namespace

ApiResponse ApiResponse::invalid(int httpStatus) {
    ApiResponse r;
    r.statusCode = httpStatus;
    r.message = "Invalid server response (" + std::to_string(httpStatus) + ").";
    return r;
}

ApiResponse ApiResponse::parse(int httpStatus, const QByteArray &contentType, const QByteArray &body) {
    // 1. Text by content type, then JSON; anything but an object counts as {}.
    const std::optional<std::string> text = bodyText(contentType, body);
    Json decoded = text ? json_util::decodeLimited(*text) : Json(Json::value_t::discarded);
    if (decoded.is_discarded()) return invalid(httpStatus);

    ApiResponse r;
    r.statusCode = httpStatus;
    r.envelope = decoded.is_object();
    Json envelope = r.envelope ? std::move(decoded) : Json::object();
    const auto slot = [&envelope](const char *key) -> Json * {
        auto it = envelope.find(key);
        return it == envelope.end() ? nullptr : &*it;
    };

    // 2. Only true or exactly "ok".
    const Json &status = json_util::get(envelope, "status");
    const bool statusGood =
        (status.is_boolean() && status.get<bool>()) || (status.is_string() && status.get<std::string>() == "ok");

    // 3. Message as text.
    r.message = json_util::asText(json_util::get(envelope, "message")).value_or("");

    // 6. (early: it decides whether the envelope is kept whole, step 8)
    r.ok = statusGood && httpStatus >= 200 && httpStatus <= 299;
    Json *data = slot("data");
    Json *errors = slot("errors");
    const bool keepWhole = r.ok && (!data || data->is_null());

    // 4. Data: an object, or any other non-null value wrapped under "value". Values are
    // moved out of the envelope, never copied.
    if (data && data->is_object()) {
        r.data = std::move(*data);
    } else if (data && !data->is_null()) {
        Json wrapped = Json::object();
        wrapped["value"] = std::move(*data);
        r.data = std::move(wrapped);
    }

    // 5. Errors only as an object.
    if (errors && errors->is_object()) r.errors = keepWhole ? *errors : std::move(*errors);

    // 7, 8, 9.
    if (r.message.empty())
        r.message = r.ok ? "OK" : "Request failed (" + std::to_string(httpStatus) + ")";
    if (keepWhole) r.data = std::move(envelope);
    return r;
}

ApiResponse ApiResponse::timedOut() {
    ApiResponse r;
    r.message = kTimeoutMessage;
    return r;
}

std::string ApiResponse::firstError() const {
    if (!errors || errors->empty()) return message;
    const Json &first = errors->begin().value();
    if (first.is_array() && !first.empty()) return textOf(first.front());
    return textOf(first);
}
