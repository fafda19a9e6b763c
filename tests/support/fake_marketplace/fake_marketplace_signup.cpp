// Sign-in tokens of the fake marketplace and the website's registration page.
#include "support/fake_marketplace/fake_marketplace.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QRandomGenerator>
#include <QSaveFile>
#include <algorithm>

namespace {

// Only a hash of each token is kept, so the token file holds nothing a reader could sign in with.
std::string tokenHash(const std::string &token) {
    // The hex text has 64 lower-case characters whatever the token's length, which is the shape
    // isHash looks for when a saved file is read back.
    return QCryptographicHash::hash(QByteArray::fromStdString(token), QCryptographicHash::Sha256).toHex().toStdString();
}

// Upper-case digits fail as well: toHex writes lower case, so an upper-case entry could never
// equal a hash made by tokenHash.
bool isHash(const std::string &s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace

std::string FakeMarketplace::issueToken() {
    QByteArray random(32, Qt::Uninitialized);
    // The 32 bytes are filled as eight 32-bit words; the end pointer lies one past the last word.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(random.data()),
                                         reinterpret_cast<quint32 *>(random.data() + random.size()));
    // The counter is not saved with the hashes, so the random part is what keeps tokens of
    // different runs apart.
    const std::string t = "fake-token-" + std::to_string(++tokenCounter_) + "-" + random.toHex().toStdString();
    tokens_.push_back(tokenHash(t));
    saveTokens();
    return t;
}

bool FakeMarketplace::tokenValid(const std::string &token) const {
    return std::find(tokens_.begin(), tokens_.end(), tokenHash(token)) != tokens_.end();
}

void FakeMarketplace::revokeToken(const std::string &token) {
    const std::string h = tokenHash(token);
    // An unknown token removes nothing, yet the file is still written again.
    tokens_.erase(std::remove(tokens_.begin(), tokens_.end(), h), tokens_.end());
    saveTokens();
}

void FakeMarketplace::revokeAllTokens() {
    tokens_.clear();
    saveTokens();
}

// Merges the hashes in the file with those already held. The file has to be read before saveTokens
// runs, since saving replaces its content with the list in memory.
void FakeMarketplace::persistTokensTo(const QString &path) {
    tokenFile_ = path;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const Json saved = json_util::parseLenient(f.readAll().toStdString());
        for (const Json &h : json_util::get(saved, "token_sha256")) {
            // An entry that is not a string becomes an empty one, which isHash then drops.
            const std::string s = h.is_string() ? h.get<std::string>() : std::string();
            if (isHash(s) && std::find(tokens_.begin(), tokens_.end(), s) == tokens_.end()) tokens_.push_back(s);
        }
    }
    saveTokens();
}

// Until persistTokensTo has set a path, tokens live in memory only.
void FakeMarketplace::saveTokens() const {
    if (tokenFile_.isEmpty()) return;
    QDir().mkpath(QFileInfo(tokenFile_).absolutePath());
    Json out = Json::object();
    out["token_sha256"] = tokens_;
    // QSaveFile replaces the target only at commit, so a write that fails midway leaves the
    // earlier file in place.
    QSaveFile f(tokenFile_);
    if (!f.open(QIODevice::WriteOnly)) return;
    // Set before the text is written, so the hashes never sit in a file with wider permissions.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::string text = out.dump(1);
    f.write(text.data(), static_cast<qint64>(text.size()));
    f.commit();
}

void FakeMarketplace::registerSignupRoutes() {
    // The page the login screen's "Create seller account" button opens.
    handle("GET", "/register", [](const Request &, const Params &) {
        Script s;
        s.contentType = "text/html; charset=utf-8";
        s.body =
            "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Create a seller account</title></head>\n"
            "<body style=\"font-family: sans-serif; max-width: 40em; margin: 3em auto;\">\n"
            "<h1>Create a seller account</h1>\n"
            "<p>This demo marketplace has one seller account and opens no new ones.</p>\n"
            "<p>Sign in from the app with the demo account's phone number or e-mail address.</p>\n"
            "</body></html>\n";
        return s;
    });
}
