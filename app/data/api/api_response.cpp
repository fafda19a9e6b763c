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

ApiResponse ApiResponse::parse(int httpStatus, const QByteArray &contentType, const QByteArray &body) {
    ApiResponse r;
    r.statusCode = httpStatus;

    // 1. Text by content type, then JSON; anything but an object counts as {}.
    const std::optional<std::string> text = bodyText(contentType, body);
    Json decoded = text ? json_util::parseLenient(*text) : Json(nullptr);
    if (!text || decoded.is_discarded()) {
        r.message = "Invalid server response (" + std::to_string(httpStatus) + ").";
        return r;
    }
    r.envelope = decoded.is_object();
    Json envelope = decoded.is_object() ? std::move(decoded) : Json::object();

    // 2. Only true or exactly "ok".
    const Json &status = json_util::get(envelope, "status");
    const bool statusGood =
        (status.is_boolean() && status.get<bool>()) || (status.is_string() && status.get<std::string>() == "ok");

    // 3. Message as text.
    r.message = json_util::asText(json_util::get(envelope, "message")).value_or("");

    // 4. Data: an object, or any other non-null value wrapped under "value".
    const Json &data = json_util::get(envelope, "data");
    if (data.is_object()) r.data = data;
    else if (!data.is_null()) r.data = Json{{"value", data}};

    // 5. Errors only as an object.
    const Json &errors = json_util::get(envelope, "errors");
    if (errors.is_object()) r.errors = errors;

    // 6, 7, 8, 9.
    r.ok = statusGood && httpStatus >= 200 && httpStatus <= 299;
    if (r.message.empty())
        r.message = r.ok ? "OK" : "Request failed (" + std::to_string(httpStatus) + ")";
    if (r.ok && !r.data) r.data = envelope;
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
